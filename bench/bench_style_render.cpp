// Style rendering speed: many shapes on a 1920 × 1080 picture, each drawn by its style, for the
// common looks (fill and stroke, gradient, dashed with shadow, text label), plus style copies
// and file records.
// Warm: every repetition draws in the one process, with the fonts and glyphs of the first.
#include "framework/styles/VRArrowStroke.h"
#include "framework/styles/VRFill.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStyle.h"
#include "framework/styles/VRTextAdornment.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// When QNT_BENCH_SMOKE is set, renderShapes draws 50 shapes instead of its argument.
bool smoke()
{
    return qEnvironmentVariableIsSet("QNT_BENCH_SMOKE");
}

enum class Look { Plain, Gradient, DashedShadow, Text, Arrow };

// Each look starts from a light fill with a dark stroke of width 1.0 and changes it. Arrow instead
// replaces that base with VRStyle::create() and adds only an arrow renderer.
VRStyleRef styleFor(Look look)
{
    auto style = VRStyle::styleWithFillColour(QColor(250, 240, 200), QColor(40, 40, 40), 1.0);
    switch (look) {
    case Look::Gradient:
        style->fill()->setGradient(
            VRGradient::gradientWithStartingColor(Qt::white, QColor(90, 130, 200), 0, 90));
        break;
    case Look::DashedShadow:
        // Takes the second registered dash, so at least two must be registered.
        style->stroke()->setDash(VRStrokeDash::registeredDashes().at(1));
        style->fill()->setShadow(VRStyle::defaultShadow());
        break;
    case Look::Text: {
        auto text = std::make_shared<VRTextAdornment>();
        text->setLabel(QStringLiteral("Label"));
        // The text label is an extra renderer, drawn on top of the fill and stroke of the base
        // style.
        style->addRenderer(text);
        break;
    }
    case Look::Arrow: {
        style = VRStyle::create();
        auto arrow = std::make_shared<VRArrowStroke>();
        arrow->setArrowHeadAtEnd(1);
        style->addRenderer(arrow);
        break;
    }
    default: break;
    }
    return style;
}

// All contexts are built before timing, so only style->render is measured. Shapes sit 100 per row
// on a 19 × 10.5 pitch; shape 250 is column 50, row 2, at (960, 31). With 10,000 shapes the last
// row ends at y = 1057.5, inside the image.
void renderShapes(benchmark::State &state, Look look)
{
    const int count = smoke() ? 50 : static_cast<int>(state.range(0));
    const VRStyleRef style = styleFor(look);
    QList<VRRenderContext> contexts;
    const int columns = 100;
    for (int i = 0; i < count; ++i) {
        const QRectF frame(10 + (i % columns) * 19.0, 10 + (i / columns) * 10.5, 16, 8);
        VRRenderContext context;
        // Arrows get an open diagonal line from top-left to bottom-right instead of a closed
        // rectangle.
        if (look == Look::Arrow) {
            context.path.moveTo(frame.topLeft());
            context.path.lineTo(frame.bottomRight());
        } else {
            context.path.addRect(frame);
        }
        context.bounds = frame;
        contexts.append(context);
    }
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Clearing each repetition stops earlier drawings from piling up, so every repetition
        // paints the same picture.
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const VRRenderContext &context : std::as_const(contexts))
            style->render(painter, context);
        // Ending the painter flushes the drawing before the pixels are passed to DoNotOptimize.
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    // Reports shapes per second, for example 1,000 shapes times the iteration count.
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_StyleCopy(benchmark::State &state)
{
    const VRStyleRef style = styleFor(Look::Gradient);
    for (auto _ : state)
        benchmark::DoNotOptimize(style->copy());
}

// Each repetition writes the dashed-shadow style to a record and reads it back, with a fresh
// images object shared by both calls.
void BM_StyleRecordRoundTrip(benchmark::State &state)
{
    const VRStyleRef style = styleFor(Look::DashedShadow);
    for (auto _ : state) {
        QJsonObject images;
        const QJsonObject record = style->toJson(images);
        benchmark::DoNotOptimize(VRStyle::fromJson(record, images));
    }
}

// Each look runs at 1,000 and 10,000 shapes.
BENCHMARK_CAPTURE(renderShapes, plain, Look::Plain)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderShapes, gradient, Look::Gradient)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderShapes, dashedShadow, Look::DashedShadow)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderShapes, text, Look::Text)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderShapes, arrow, Look::Arrow)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StyleCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StyleRecordRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Picks the offscreen platform unless one is already set, then creates the QApplication that
    // painting and fonts rely on.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
