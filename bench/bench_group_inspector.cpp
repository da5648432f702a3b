// One colour-scheme change from the group inspector applied to a selection of 1,000 flow-chart
// elements, and its undo; each is one undo step over the whole selection.
// Warm: every repetition runs in the one process, after the first has paid for the notation,
// the inspector and the drawing's set-up.
#include "inspectors/QntGroupModeInspector.h"

#include "app/common/QntUtils.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/QntElement.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/notations/QntNotation.h"
#include "framework/undo/VRUndoManager.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Benchmarks a colour-scheme change from the group inspector on a selection of copied flow-chart
// elements, and the undo of that change. main gives the process a private home, installs the
// bundled notations and stores the flow-chart notation's path in g_notationPath before any
// benchmark runs. Selection reads that path, builds the drawing, selects every element and points
// inspectors at its document. Each benchmark closes the open undo groups outside the timing, so
// every change is one undo step.
QString g_notationPath;

bool smoke()
{
    return qEnvironmentVariableIsSet("QNT_BENCH_SMOKE");
}

struct Selection {
    // The inspector member is already constructed when this body runs, but it sees the document
    // only once the override below is set.
    explicit Selection(int count)
    {
        document.drawing()->setCurrentNotation(QntNotation::notationWithPath(g_notationPath));
        notation = document.drawing()->currentNotation();
        auto *layer = document.drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
        const VRObjectRef prototype = notation->shapeElementsList().at(0).prototype;
        VRObjectList all;
        for (int i = 0; i < count; ++i) {
            VRObjectRef element = prototype->copy();
            // The copies are marked as not prototypes, so they are placed as ordinary drawing
            // elements.
            element->setIsPrototype(false);
            // Forty columns on a 60 by 50 grid: element 41 lands at (100, 90).
            element->setLocation(QPointF(40 + (i % 40) * 60.0, 40 + (i / 40) * 50.0));
            all.append(element);
        }
        layer->addObjectsFromArray(all);
        layer->exchangeSelectionWithObjectsFromArray(all);
        // Closing the groups keeps the set-up's additions out of the first timed change's undo
        // step.
        document.drawing()->undoManager()->closeOpenGroups();
        VRInspectorBase::setMainDocumentOverride(&document);
        schemes = notation->colorSchemesList();
    }
    // Clears the override so no inspector keeps pointing at this document after it is destroyed.
    ~Selection() { VRInspectorBase::setMainDocumentOverride(nullptr); }

    VRDrawingDocument document;
    QntNotationRef notation;
    QList<QntColorSchemeData> schemes;
    QntGroupModeInspector inspector;
};

void BM_SchemeChangeOnSelection(benchmark::State &state)
{
    Selection s(smoke() ? 50 : int(state.range(0)));
    VRUndoManager *undo = s.document.drawing()->undoManager();
    int k = 0;
    for (auto _ : state) {
        // The index cycles over 1 to size−1 and never picks scheme 0: with four schemes, k = 0, 1,
        // 2, 3 picks 1, 2, 3, 1. This needs at least two schemes.
        s.inspector.colorMatrixAction(s.schemes.at(1 + (k++ % (s.schemes.size() - 1))).schemeId);
        state.PauseTiming();
        undo->closeOpenGroups();
        state.ResumeTiming();
    }
}

void BM_UndoSchemeChangeOnSelection(benchmark::State &state)
{
    Selection s(smoke() ? 50 : int(state.range(0)));
    VRUndoManager *undo = s.document.drawing()->undoManager();
    for (auto _ : state) {
        state.PauseTiming();
        // The same scheme is applied and its group closed outside the timing, so each timed undo
        // reverts exactly that one step.
        s.inspector.colorMatrixAction(s.schemes.at(1).schemeId);
        undo->closeOpenGroups();
        state.ResumeTiming();
        undo->undo();
    }
}

BENCHMARK(BM_SchemeChangeOnSelection)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoSchemeChangeOnSelection)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A private home, so the user's notations and settings are neither read nor changed.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toUtf8());
    QApplication app(argc, argv);
    registerQntDefaults(UserDefaults::standardUserDefaults());
    (void)QntNotation::copyNotationsFromBundleToAppSupportFolder();
    g_notationPath =
        QntNotation::rootNotationsSrcFolderPath() + QStringLiteral("/FlowChart/FlowChart.db");
    // Stops with status 1 before any benchmark runs if the flow-chart notation cannot be loaded
    // from the installed copy.
    if (!QntNotation::notationWithPath(g_notationPath)) {
        std::fprintf(stderr, "no flow-chart notation installed\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
