/*
 * Checks that the style returned by VRScrollBarStyle::forApplicationStyle paints scroll bars pixel
 * for pixel as the application's own style does. It also checks that the style keeps every drawing
 * call of a tall or wide bar within at most 64 device rows, and that a drawing view's scroll bars
 * hold that same style object. The band test paints through a private QPaintDevice whose engine
 * draws nothing. For each call, the engine records the height of the device area the call could
 * touch after the painter's transform and clip.
 */
#include "framework/ViewTestSupport.h"
#include "common/GoldenPicture.h"

#include "framework/view/VRScrollBarStyle.h"

#include <QApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

#include <gtest/gtest.h>

// Scroll bars of every shape and state show the pixels the application's style draws.
TEST(ScrollBarStyle, ScrollBarsLookAsTheApplicationStyleDrawsThem)
{
    // The third test compares this pointer by identity with what the scroll bars hold, so repeated
    // calls are expected to yield one object. The assertion stops the test on null, since nothing
    // could be drawn with it.
    VRScrollBarStyle *style = VRScrollBarStyle::forApplicationStyle();
    ASSERT_NE(style, nullptr);
    const struct {
        const char *name;
        Qt::Orientation orientation;
        QSize size;
        int value; // of 0..1000
        bool enabled;
    } cases[] = {
        {"tall, at the top", Qt::Vertical, {16, 700}, 0, true},
        {"tall, midway", Qt::Vertical, {16, 700}, 437, true},
        {"tall, at the end", Qt::Vertical, {16, 700}, 1000, true},
        {"short", Qt::Vertical, {16, 40}, 250, true},
        {"wide", Qt::Horizontal, {900, 16}, 613, true},
        {"disabled", Qt::Vertical, {16, 300}, 100, false},
    };
    // The cases put the thumb at the top, the middle and the end of a 700-row bar, in a 40-row
    // bar, in a horizontal bar and in a disabled one.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QScrollBar bar(c.orientation);
        // The fixed range and page step set the thumb's length and place, so the two grabs below
        // differ only in the style that paints them.
        bar.setRange(0, 1000);
        bar.setPageStep(120);
        bar.setValue(c.value);
        bar.setEnabled(c.enabled);
        bar.resize(c.size);
        // The reference picture is grabbed before setStyle, while the bar still paints with the
        // style it inherits from the application.
        const QImage plain = bar.grab().toImage();
        bar.setStyle(style);
        const QImage clipped = bar.grab().toImage();
        // With 0 as the third argument, the check allows no differing pixel at all.
        EXPECT_EQ(qnt::test::differingPixels(clipped, plain, 0), 0);
    }
}

namespace {
// Records, for everything drawn on it, the height of the tallest area a drawing call could
// fill: what it draws on within the clip, in device rows.
class FillRecordingDevice : public QPaintDevice
{
public:
    explicit FillRecordingDevice(QSize size)
        : m_size(size)
    {
    }
    // QPainter asks for the engine through this const call, which is why m_engine is mutable.
    QPaintEngine *paintEngine() const override { return &m_engine; }
    double tallestFill() const { return m_engine.tallest; }
    int draws() const { return m_engine.draws; }

protected:
    // A depth of 32, 96 dpi and a device pixel ratio of 1 leave the painter's transform unscaled,
    // so a logical row is one device row. Any other metric falls back to QPaintDevice.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        // This is the ratio of 1 times Qt's fixed scale, consistent with PdmDevicePixelRatio.
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return QPaintDevice::metric(metric);
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        // Declaring every feature lets QPainter pass calls to the engine as they are, rather than
        // emulating features the engine lacks.
        Engine()
            : QPaintEngine(QPaintEngine::AllFeatures)
        {
        }
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        Type type() const override { return QPaintEngine::User; }
        // The state is not kept, because note reads the transform and clip from painter() at each
        // call.
        void updateState(const QPaintEngineState &) override {}
        // Each rectangle counts as one draw; a count of 0 notes nothing.
        void drawRects(const QRectF *rects, int count) override
        {
            for (int k = 0; k < count; ++k)
                note(rects[k]);
        }
        void drawRects(const QRect *rects, int count) override
        {
            for (int k = 0; k < count; ++k)
                note(rects[k]);
        }
        // A line is measured by the box between its endpoints, so a horizontal line adds a draw
        // but zero rows.
        void drawLines(const QLineF *lines, int count) override
        {
            for (int k = 0; k < count; ++k)
                note(QRectF(lines[k].p1(), lines[k].p2()).normalized());
        }
        void drawLines(const QLine *lines, int count) override
        {
            for (int k = 0; k < count; ++k)
                note(QRectF(lines[k].p1(), lines[k].p2()).normalized());
        }
        // The control-point rectangle includes curve control points, so it can be taller than the
        // path itself.
        void drawPath(const QPainterPath &path) override { note(path.controlPointRect()); }
        void drawPolygon(const QPointF *points, int count, PolygonDrawMode) override
        {
            note(QPolygonF(QList<QPointF>(points, points + count)).boundingRect());
        }
        void drawPolygon(const QPoint *points, int count, PolygonDrawMode) override
        {
            note(QPolygon(QList<QPoint>(points, points + count)).boundingRect());
        }
        void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override { note(r); }
        void drawImage(const QRectF &r, const QImage &, const QRectF &,
                       Qt::ImageConversionFlags) override
        {
            note(r);
        }
        void drawTiledPixmap(const QRectF &r, const QPixmap &, const QPointF &) override
        {
            note(r);
        }
        // Any text counts as covering the whole device, so a single text item drawn on a 1080-row
        // device records 1080 rows.
        void drawTextItem(const QPointF &, const QTextItem &) override
        {
            note(QRectF(0, 0, paintDevice()->width(), paintDevice()->height()));
        }

        // tallest is in device rows, and draws counts every noted call whatever its size.
        double tallest = 0;
        int draws = 0;

    private:
        // The drawn area and the clip's bounding box are both mapped through the painter's
        // transform to device coordinates before they are intersected. For example, a fill of rows
        // 0..1080 under a clip of rows 200..264 records 64. A clip that misses the fill leaves an
        // empty rectangle of height 0.
        void note(const QRectF &drawn)
        {
            ++draws;
            QRectF area = painter()->transform().mapRect(drawn);
            if (painter()->hasClipping())
                area &= painter()->transform().mapRect(painter()->clipBoundingRect());
            tallest = std::max(tallest, area.height());
        }
    };

    QSize m_size;
    mutable Engine m_engine;
};
} // namespace

// Qt hands a fill of a hundred rows or more to its worker threads (and starts them the first
// time): a tall bar is drawn within clips of fewer rows.
TEST(ScrollBarStyle, ATallBarIsDrawnInBandsOfFewerRowsThanQtHandsToItsThreads)
{
    VRScrollBarStyle *style = VRScrollBarStyle::forApplicationStyle();
    ASSERT_NE(style, nullptr);
    // The first size is a 1080-row vertical bar; the second is a 65-row bar, one row over the
    // 64-row limit. The third is a 1920-wide bar, horizontal because its width exceeds its height.
    for (const QSize size : {QSize(16, 1080), QSize(16, 65), QSize(1920, 16)}) {
        SCOPED_TRACE(size.height());
        QScrollBar bar(size.width() > size.height() ? Qt::Horizontal : Qt::Vertical);
        bar.setRange(0, 1000);
        bar.setPageStep(120);
        bar.setValue(300);
        bar.resize(size);
        // The option is filled from the bar by hand, so the style can be called directly with the
        // recording painter instead of through the widget's own paint. SC_All asks for every
        // sub-control.
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = bar.orientation();
        option.minimum = bar.minimum();
        option.maximum = bar.maximum();
        option.sliderPosition = bar.value();
        option.sliderValue = bar.value();
        option.pageStep = bar.pageStep();
        option.singleStep = bar.singleStep();
        option.subControls = QStyle::SC_All;
        FillRecordingDevice device(size);
        QPainter painter(&device);
        style->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, &bar);
        // Painting ends before the results are read; the device, declared before the painter,
        // still outlives it.
        painter.end();
        // This keeps the band check from passing on a style that drew nothing.
        EXPECT_GT(device.draws(), 0);
        EXPECT_LE(device.tallestFill(), 64.0);
    }
}

// A drawing view in a scroll area gives the area's scroll bars the style.
TEST(ScrollBarStyle, TheDrawingViewsScrollBarsUseIt)
{
    ViewHarness h;
    // Both comparisons are by pointer, so each scroll bar must hold exactly the object
    // forApplicationStyle returns.
    EXPECT_EQ(h.area.verticalScrollBar()->style(), VRScrollBarStyle::forApplicationStyle());
    EXPECT_EQ(h.area.horizontalScrollBar()->style(), VRScrollBarStyle::forApplicationStyle());
}
