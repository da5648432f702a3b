// Redraw speed of the drawing view on a large drawing at 1920x1080: a generated drawing of
// 10,000 objects (boxes, ovals, lines), at 100 % and zoomed out to 25 %. Every iteration waits for
// one painted frame of the view, so the time per iteration is what a user waits for a frame.
// An arrow-key nudge of a whole selected document is timed on the benchmarks' document, and a
// full redraw of that document with arrowheads at 25 % beside a naive widget painting the same
// (target: the view's frame within half the naive widget's).
// All of them are warm repetitions inside one process.
#include "framework/view/VRDrawingView.h"
#include "BenchDocument.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntTextShape.h"
#include "framework/model/VRDrawablePath.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRGridLayer.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/styles/VRStyle.h"

#include <QApplication>
#include <QPainter>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

namespace {

bool smoke()
{
    return qEnvironmentVariableIsSet("QNT_BENCH_SMOKE");
}

// Counts the paint events the view receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A view of a drawing shown in a window of 1920 × 1080, its paints counted. It must go before
// the drawing it shows.
struct ShownView {
    explicit ShownView(VRDrawing *drawing)
        : view(new VRDrawingView(drawing))
    {
        view->installEventFilter(&counter);
        area.setWidget(view);
        area.resize(1920, 1080);
        area.show();
    }
    ~ShownView()
    {
        view->removeEventFilter(&counter);
        delete area.takeWidget();
    }
    ShownView(const ShownView &) = delete;
    ShownView &operator=(const ShownView &) = delete;

    QScrollArea area;
    VRDrawingView *view;
    PaintCounter counter;
};

struct Scene {
    std::unique_ptr<VRDrawing> drawing;
    std::unique_ptr<QScrollArea> area;
    VRDrawingView *view = nullptr;
    PaintCounter counter;
    int objects = 0;
    int panX = 1, panY = 1;

    explicit Scene(int count)
        : objects(count)
    {
        drawing = std::make_unique<VRDrawing>();
        const int cols = 100;
        const int rows = (count + cols - 1) / cols;
        drawing->setDrawingSize(QSizeF(cols * 120.0 + 100, rows * 90.0 + 100));
        auto *layer = drawing->activeLayerOfClass<VRObjectDrawingLayer>();
        QRandomGenerator rng(7);
        const QList<VRStyleRef> styles{
            VRStyle::styleWithFillColour(QColor(0xFF, 0xF4, 0xD6), QColor(0x80, 0x60, 0x20), 1.0),
            VRStyle::styleWithFillColour(QColor(0xDD, 0xEE, 0xFF), QColor(0x20, 0x50, 0x90), 1.5),
            VRStyle::styleWithFillColour(QColor(0xE4, 0xF7, 0xE4), QColor(0x30, 0x70, 0x30), 1.0),
        };
        const VRStyleRef lineStyle =
            VRStyle::styleWithFillColour(Qt::transparent, Qt::darkGray, 1.0);
        VRObjectList all;
        for (int k = 0; k < count; ++k) {
            const double x = 50 + (k % cols) * 120 + rng.bounded(20);
            const double y = 50 + (k / cols) * 90 + rng.bounded(20);
            VRObjectRef o;
            if (k % 10 == 9) {
                QPainterPath p(QPointF(x, y));
                p.lineTo(x + 80, y + 40);
                o = VRDrawablePath::drawablePathWithBezierPath(p);
                o->setStyle(lineStyle);
            } else {
                auto shape = VRDrawableShape::shapeWithRect(
                    QRectF(x, y, 70 + rng.bounded(20), 40 + rng.bounded(15)),
                    k % 3 == 0 ? VRDrawableShape::unitOvalAtOrigin()
                               : VRDrawableShape::unitRectAtOrigin());
                shape->setStyle(styles[k % styles.size()]);
                o = shape;
            }
            all.push_back(o);
        }
        layer->addObjectsFromArray(all);
        if (qEnvironmentVariableIsSet("QNT_BENCH_NO_GRID"))
            drawing->gridLayer()->setVisible(false);
        area = std::make_unique<QScrollArea>();
        view = new VRDrawingView(drawing.get());
        area->setWidget(view);
        area->resize(1920, 1080);
        view->installEventFilter(&counter);
        area->show();
        QApplication::processEvents();
    }
    ~Scene()
    {
        view->removeEventFilter(&counter);
        delete area->takeWidget();
    }

    // Delivers events until the view has painted one more frame (a change is painted from a
    // deferred update, so one pass of the event loop is not enough). False if nothing painted.
    bool waitForFrame()
    {
        const int before = counter.paints;
        for (int k = 0; k < 1000 && counter.paints == before; ++k)
            QApplication::processEvents();
        return counter.paints != before;
    }

    // One pan step of a fast pan: far enough that what scrolls into view lies beyond the margin
    // the view keeps drawn around the visible part, so every step draws objects. The view
    // scrolls as the pan tool scrolls it.
    bool panStep()
    {
        // Back and forth between the ends of the drawing: turn round where a step would stop.
        const auto next = [](QScrollBar *bar, int &direction, int step) {
            if (bar->value() + direction * step > bar->maximum()
                || bar->value() + direction * step < bar->minimum())
                direction = -direction;
            return direction * step;
        };
        const int dx = next(area->horizontalScrollBar(), panX, 300);
        const int dy = next(area->verticalScrollBar(), panY, 150);
        view->scrollByPixels(QPointF(dx, dy));
        return waitForFrame();
    }
};

int objectCount()
{
    return smoke() ? 500 : 10000;
}

void BM_PanRedraw(benchmark::State &state)
{
    Scene scene(objectCount());
    scene.view->setScale(state.range(0) / 100.0);
    scene.view->scrollPointToCentre(QPointF(scene.drawing->drawingSize().width() / 2,
                                            scene.drawing->drawingSize().height() / 2));
    QApplication::processEvents();
    double painted = 0;
    for (auto _ : state) {
        if (!scene.panStep()) {
            state.SkipWithError("the view painted no frame");
            return;
        }
        painted += scene.view->lastPaintedObjectCount();
    }
    state.counters["objects"] = scene.objects;
    state.counters["paintedPerFrame"] =
        painted / std::max<benchmark::IterationCount>(1, state.iterations());
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Everything on screen drawn again (the drawing changed as a whole: paper, layers, undo).
void BM_FullRedraw(benchmark::State &state)
{
    Scene scene(objectCount());
    scene.view->setScale(state.range(0) / 100.0);
    scene.view->scrollPointToCentre(QPointF(scene.drawing->drawingSize().width() / 2,
                                            scene.drawing->drawingSize().height() / 2));
    QApplication::processEvents();
    for (auto _ : state) {
        scene.drawing->setNeedsDisplay(true);
        if (!scene.waitForFrame()) {
            state.SkipWithError("the view painted no frame");
            return;
        }
    }
    state.counters["paintedPerFrame"] = scene.view->lastPaintedObjectCount();
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Dragging one object with the select tool: each mouse move moves it and repaints the view.
void BM_DragObject(benchmark::State &state)
{
    Scene scene(objectCount());
    scene.view->setScale(state.range(0) / 100.0);
    const QPointF centre(scene.drawing->drawingSize().width() / 2,
                         scene.drawing->drawingSize().height() / 2);
    scene.view->scrollPointToCentre(centre);
    QApplication::processEvents();
    auto *layer = scene.drawing->activeLayerOfClass<VRObjectDrawingLayer>();
    VRObjectRef target = layer->hitTest(centre);
    for (int k = 0; !target && k < 200; ++k)
        target = layer->hitTest(centre + QPointF(k * 3, k * 2));
    if (!target) {
        state.SkipWithError("no object under the centre");
        return;
    }
    const QPointF start = target->logicalBounds().center();
    auto send = [&](QEvent::Type type, QPointF drawingPoint, Qt::MouseButtons buttons) {
        const QPointF pos = scene.view->mapFromDrawing(drawingPoint);
        QMouseEvent event(type, pos, scene.view->mapToGlobal(pos), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(scene.view, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    int step = 0;
    double painted = 0;
    for (auto _ : state) {
        const int k = ++step % 40; // a back-and-forth drag; no two moves in a row are equal
        const double dx = 10.0 * (k < 20 ? k : 40 - k);
        send(QEvent::MouseMove, start + QPointF(dx, dx / 2), Qt::LeftButton);
        if (!scene.waitForFrame()) {
            state.SkipWithError("the view painted no frame");
            return;
        }
        painted += scene.view->lastPaintedObjectCount();
    }
    send(QEvent::MouseButtonRelease, start, Qt::NoButton);
    state.counters["paintedPerFrame"] =
        painted / std::max<benchmark::IterationCount>(1, state.iterations());
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// One arrow-key press on the whole selected document (elements with texts, shapes and the
// connectors between the elements): the time from the key until the view has painted the
// moved objects and the router has nothing left to do, that is how long the window does not
// answer. Alternately right and left, so the document stays in place. Argument: 0 connectors
// along the points given, 1 connectors routed round the shapes.
void BM_NudgeSelection(benchmark::State &state)
{
    const int count = smoke() ? 300 : 15000;
    const bool routed = state.range(0) != 0;
    auto drawing = qnt::bench::makeDocumentDrawing(count, routed ? qnt::bench::Connectors::Routed
                                                                 : qnt::bench::Connectors::Manual);
    ShownView shown(drawing.get());
    VRDrawingView *view = shown.view;
    PaintCounter &counter = shown.counter;
    QApplication::processEvents();
    auto *layer = drawing->activeLayerOfClass<VRObjectDrawingLayer>();
    layer->selectAll();
    QApplication::processEvents();
    const auto settle = [&] {
        const int before = counter.paints;
        for (int k = 0; k < 1000 && counter.paints == before; ++k)
            QApplication::processEvents();
        for (int k = 0; k < 1000 && drawing->avoidRouter()->hasPendingChanges(); ++k)
            QApplication::processEvents();
        QApplication::processEvents();
        return counter.paints != before;
    };
    const QPointF first = layer->selection().first()->location();
    int presses = 0;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, presses % 2 == 0 ? Qt::Key_Right : Qt::Key_Left,
                        Qt::NoModifier);
        ++presses;
        QApplication::sendEvent(view, &press);
        if (!settle()) {
            state.SkipWithError("the view painted no frame");
            break;
        }
    }
    // Each press is one undo step: undoing the last one puts the document back where the one
    // before left it.
    const QPointF expected = presses % 2 == 0 ? first : first + QPointF(1, 0);
    if (layer->selection().first()->location() != expected)
        state.SkipWithError("the selection did not move by one point a press");
    state.counters["objects"] = count;
    state.counters["selected"] = layer->countOfSelection();
}

// The same drawing painted as a plain widget would paint it: every box with its text, every
// line with its arrowhead, with QPainter at the view's scale, nothing left out or simplified.
class NaiveDrawing : public QWidget
{
public:
    struct Box {
        QRectF rect;
        QColor fill;
        QString text;
    };
    QList<Box> boxes;
    QList<QLineF> lines;
    double scale = 1.0;
    QPointF centre;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Qt::white);
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(scale, scale);
        p.translate(-centre);
        p.setPen(QPen(Qt::black, 1.0));
        for (const Box &box : std::as_const(boxes)) {
            p.setBrush(box.fill);
            p.drawRect(box.rect);
            if (!box.text.isEmpty())
                p.drawText(box.rect, Qt::AlignCenter, box.text);
        }
        p.setBrush(QColor(40, 40, 40));
        for (const QLineF &line : std::as_const(lines)) {
            p.drawLine(line);
            const QLineF back = QLineF(line.p2(), line.p1());
            QLineF side = back;
            side.setLength(10);
            const QPointF base = side.p2();
            side = side.normalVector();
            side.setLength(4);
            const QPointF across = side.p2() - side.p1();
            p.drawPolygon(QPolygonF({line.p2(), base + across, base - across}));
        }
    }
};

// A full redraw of a document with texts and arrowed connectors (the benchmarks' document of
// 10,000 objects, every connector with an arrowhead at its end), zoomed out: the time of the
// view's frame, beside the same document painted by the naive widget at the same scale
// ("naive_ms"); "to_naive" is the one over the other.
void BM_FullRedrawLabelled(benchmark::State &state)
{
    const double scale = state.range(0) / 100.0;
    auto drawing = qnt::bench::makeDocumentDrawing(objectCount());
    auto *layer = drawing->activeLayerOfClass<VRObjectDrawingLayer>();
    NaiveDrawing naive;
    naive.scale = scale;
    naive.centre = QPointF(drawing->drawingSize().width() / 2, drawing->drawingSize().height() / 2);
    for (const VRObjectRef &object : layer->objects()) {
        if (object->isKindOf<QntConnector>()) {
            auto &connector = static_cast<QntConnector &>(*object);
            connector.addSkin({{QStringLiteral("endArrowheadId"), QStringLiteral("a1")}});
            naive.lines.append(
                QLineF(connector.startEndPoint()->location(), connector.endEndPoint()->location()));
            continue;
        }
        QString text;
        if (object->isKindOf<QntElement>()) {
            const auto &element = static_cast<const QntElement &>(*object);
            if (element.text())
                text = element.text()->textBlock().plainText();
        }
        const VRStyle *look =
            object->isKindOf<QntElement>()
                ? static_cast<const QntElement &>(*object).groupObjects().first()->style().get()
                : object->style().get();
        naive.boxes.append(
            {object->logicalBounds(), look ? look->fillColour() : QColor(Qt::white), text});
    }
    ShownView shown(drawing.get());
    VRDrawingView *view = shown.view;
    PaintCounter &counter = shown.counter;
    view->setScale(scale);
    view->scrollPointToCentre(naive.centre);
    QApplication::processEvents();
    const auto frame = [&] {
        const int before = counter.paints;
        drawing->setNeedsDisplay(true);
        for (int k = 0; k < 1000 && counter.paints == before; ++k)
            QApplication::processEvents();
        return counter.paints != before;
    };
    QElapsedTimer clock;
    double viewMs = 0;
    for (auto _ : state) {
        clock.start();
        if (!frame()) {
            state.SkipWithError("the view painted no frame");
            break;
        }
        viewMs += double(clock.nsecsElapsed()) / 1e6;
    }
    naive.resize(1920, 1080);
    naive.show();
    QApplication::processEvents();
    const int rounds = smoke() ? 2 : 10;
    clock.start();
    for (int k = 0; k < rounds; ++k)
        naive.repaint();
    const double naiveMs = double(clock.nsecsElapsed()) / 1e6 / rounds;
    const double perFrame = viewMs / std::max<benchmark::IterationCount>(1, state.iterations());
    state.counters["naive_ms"] = naiveMs;
    state.counters["to_naive"] = naiveMs > 0 ? perFrame / naiveMs : 0;
    state.counters["paintedPerFrame"] = view->lastPaintedObjectCount();
}

BENCHMARK(BM_PanRedraw)->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedraw)->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragObject)->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NudgeSelection)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullRedrawLabelled)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
