// The image bank with many pictures (1000; a few dozen in the smoke run): a search through all
// of them, painting one page of the browser, and setting the browser up again with every picture
// already made.
// Warm: the bank is filled once and every repetition runs in the same process.
#include "BenchHome.h"
#include "library/ImageBrowserCell.h"
#include "library/ImageBrowserView.h"
#include "library/QntImagesBankController.h"

#include "app/common/QntUtils.h"
#include "framework/notations/QntNotation.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Points at the controller on main's stack. It is set before the benchmarks run and cleared before
// that controller is destroyed, so the benchmark functions may dereference it only in between.
QntImagesBankController *g_bank = nullptr;
int g_pictures = 0;

// Writes count PNG files into folder and hands all their paths to the bank in one call. Sizes vary
// with i: picture 70 is 102 by 70 pixels (96 + 70 % 64, 64 + 70 % 32), its background hue (70 *
// 37) % 360 = 70.
void fillBank(const QString &folder, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        QImage image(96 + i % 64, 64 + i % 32, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 37) % 360, 160, 220));
        QPainter painter(&image);
        painter.setBrush(QColor::fromHsv((i * 91) % 360, 200, 120));
        painter.drawEllipse(image.rect().adjusted(10, 10, -10, -10));
        // Painting ends before the image is saved, so the ellipse is in the written file.
        painter.end();
        const QString path = QStringLiteral("%1/picture %2.png").arg(folder).arg(i);
        image.save(path);
        paths.push_back(path);
    }
    g_bank->addImagesFromPaths(paths);
}

void BM_ImageBankSearch(benchmark::State &state)
{
    // Iteration i sets searches[i % 4]. For example, the sixth iteration (i = 5) sets "picture
    // 12", and every fourth one sets the empty string.
    const QStringList searches = {QStringLiteral("7"), QStringLiteral("picture 12"),
                                  QStringLiteral("PICTURE 9"), QString()};
    qsizetype i = 0;
    for (auto _ : state)
        g_bank->searchField()->setText(searches.at(i++ % searches.size()));
    // Clearing after the loop keeps it untimed and leaves an empty search field for the benchmarks
    // that follow on the same bank.
    g_bank->searchField()->clear();
    state.counters["pictures"] = g_pictures;
}

void BM_ImageBankPaintPage(benchmark::State &state)
{
    ImageBrowserView *browser = g_bank->imageBrowser();
    browser->doItemsLayout();
    QImage page(browser->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // The pictures scaled so far are reported as "pictures on page". Any scaled during the loop
    // show up in "scaled/iter": 5 over 100 iterations gives 0.05.
    browser->viewport()->render(&page); // the pictures of this page are scaled once
    const qint64 scaledBefore = browser->cell()->scaledPictureCount();
    for (auto _ : state) {
        browser->viewport()->render(&page);
        benchmark::DoNotOptimize(page.constBits());
    }
    state.counters["pictures on page"] = double(scaledBefore);
    state.counters["scaled/iter"] =
        double(browser->cell()->scaledPictureCount() - scaledBefore) / double(state.iterations());
}

void BM_ImageBankSetUpAgain(benchmark::State &state)
{
    // The count is read before and after the loop, so its difference divided by the iterations
    // gives the pictures made per setup.
    const qint64 madeBefore = QntImagesBankController::thumbnailRenderCount();
    for (auto _ : state)
        g_bank->setupBrowsing();
    state.counters["pictures made/iter"] =
        double(QntImagesBankController::thumbnailRenderCount() - madeBefore)
        / double(state.iterations());
}

BENCHMARK(BM_ImageBankSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageBankPaintPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageBankSetUpAgain)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Offscreen unless the caller chose a platform, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qnt::bench::usePrivateHome();
    QApplication app(argc, argv);
    registerQntDefaults(UserDefaults::standardUserDefaults());
    (void)QntNotation::copyNotationsFromBundleToAppSupportFolder();
    g_pictures = qEnvironmentVariableIsSet("QNT_BENCH_SMOKE") ? 40 : 1000;
    {
        QntImagesBankController bank(QStringLiteral("QntImagesBank"));
        g_bank = &bank;
        bank.showWindow();
        bank.window()->resize(900, 700);
        bank.setupBrowsing();
        // Declared after the bank, the folder and its files are removed first, once the benchmarks
        // have run.
        QTemporaryDir pictures;
        fillBank(pictures.path(), g_pictures);
        QApplication::processEvents();
        fprintf(stderr, "image bank: %d pictures\n", bank.numberOfItemsInImageBrowser());
        // Initialized only after the bank is filled, so filling is never timed.
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_bank = nullptr;
    }
    return 0;
}
