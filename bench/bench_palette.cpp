// Building the notation palette of the largest built-in notation, every group shown, pictures
// included. Cold: every tool's cached picture is dropped first, so each item is rendered
// off-screen; warm: the tools keep their pictures, as on every later rebuild of a document.
// Both run as repetitions in the one process: the cold case drops the pictures, not the
// process, so the notation database and Qt's set-up are already paid for.
#include "BenchHome.h"
#include "library/QntNotationPalette.h"
#include "library/QntNotationSubGroupItem.h"
#include "library/QntNotationSubgroup.h"

#include "app/common/QntUtils.h"
#include "framework/model/VRDrawing.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/notations/QntNotation.h"
#include "framework/view/VRObjectCreationTool.h"
#include "framework/view/VRToolRegistry.h"
#include "platform/UserDefaults.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

// Path of the notation with the most elements, set once before any benchmark runs; left empty when
// none qualifies, and main then exits with 1.
QString g_largestNotation;
int g_largestCount = 0;

// Sums the sizes of six element lists of the notation, e.g. 40 shapes, 10 texts and nothing else
// give 50; used only to rank notations against each other.
int elementCount(const QntNotation &notation)
{
    return int(notation.shapeElementsList().size() + notation.textElementsList().size()
               + notation.shortArrowElementsList().size() + notation.arrowElementsList().size()
               + notation.separatorElementsList().size() + notation.flowChartElementsList().size());
}

void findLargestNotation()
{
    for (const QVariantMap &entry : QntNotation::notations()) {
        const QString path = entry.value(QStringLiteral("notationPath")).toString();
        const QntNotationRef notation = QntNotation::notationWithPath(path);
        // A notation that cannot be loaded or is not valid is skipped, so it can never be chosen.
        if (!notation || !notation->isValid())
            continue;
        const int count = elementCount(*notation);
        // Strict comparison: on a tie, the notation listed first keeps the place.
        if (count > g_largestCount) {
            g_largestCount = count;
            g_largestNotation = path;
        }
    }
}

void dropCachedPictures()
{
    VRToolRegistry &registry = VRToolRegistry::sharedToolRegistry();
    for (const QString &name : registry.toolNames()) {
        VRDrawingTool *tool = registry.drawingToolWithName(name);
        // Only object-creation tools are cleared; an empty QImage takes away each one's picture,
        // so the next palette build has to render its item again.
        if (tool && tool->isKindOf<VRObjectCreationTool>())
            static_cast<VRObjectCreationTool *>(tool)->setCachedImage(QImage());
    }
}

qint64 buildPalette()
{
    // A fresh document per build, set to the largest notation.
    VRDrawingDocument document;
    document.drawing()->setCurrentNotation(QntNotation::notationWithPath(g_largestNotation));
    // An empty set of hidden group tags leaves every group shown, so every item is built.
    document.drawing()->setHiddenGroupTags({});
    QntNotationPalette palette(&document);
    palette.loadNotationElements();
    qint64 items = 0;
    // The total of items over all subgroups becomes the "items" counter and keeps the build's
    // result in use.
    for (const auto &group : palette.notationSubgroups())
        items += group->children().size();
    return items;
}

void BM_PaletteCold(benchmark::State &state)
{
    qint64 items = 0;
    const qint64 renderedBefore = QntNotationSubGroupItem::renderedImageCount();
    for (auto _ : state) {
        // Dropping the pictures stays outside the timed part, so only the build and its renders
        // are measured.
        state.PauseTiming();
        dropCachedPictures();
        state.ResumeTiming();
        items = buildPalette();
    }
    state.counters["items"] = double(items);
    // Renders counted during the loop per iteration, e.g. 300 renders over 10 iterations give 30.
    state.counters["renders/iter"] =
        double(QntNotationSubGroupItem::renderedImageCount() - renderedBefore)
        / double(state.iterations());
}

void BM_PaletteWarm(benchmark::State &state)
{
    // Untimed first build; after it the loop should need few or no new renders.
    buildPalette(); // fills the tools' caches
    qint64 items = 0;
    const qint64 renderedBefore = QntNotationSubGroupItem::renderedImageCount();
    for (auto _ : state)
        items = buildPalette();
    state.counters["items"] = double(items);
    state.counters["renders/iter"] =
        double(QntNotationSubGroupItem::renderedImageCount() - renderedBefore)
        / double(state.iterations());
}

BENCHMARK(BM_PaletteCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaletteWarm)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is used unless the caller chose one, so the benchmark runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qnt::bench::usePrivateHome();
    QApplication app(argc, argv);
    registerQntDefaults(UserDefaults::standardUserDefaults());
    (void)QntNotation::copyNotationsFromBundleToAppSupportFolder();
    // Runs after the defaults are registered and the bundled notations copied, so the notation
    // list is filled.
    findLargestNotation();
    if (g_largestNotation.isEmpty()) {
        fprintf(stderr, "no notation installed\n");
        return 1;
    }
    fprintf(stderr, "largest notation: %s (%d elements)\n", qPrintable(g_largestNotation),
            g_largestCount);
    // Runs after QApplication has been given the same argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
