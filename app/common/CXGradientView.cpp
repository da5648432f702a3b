/*
 * Paints a two-colour linear gradient across the whole widget, then optional one-pixel border
 * lines on edges picked by a bit mask and an optional highlight line near the top. Setters store
 * values that paintEvent reads. currentFillGradient picks the gradient from the fill option and
 * whether the window is active. changeEvent repaints on activation changes so that choice is made
 * again.
 */
#include "app/common/CXGradientView.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

QColor white(double level)
{
    // Opaque grey with all three channels equal to level, from 0 (black) to 1 (white).
    return QColor::fromRgbF(float(level), float(level), float(level), 1.0f);
}

} // namespace

// By default the active gradient darkens from 0.916 at the top to 0.814 at the bottom, and the
// inactive one is a flat 0.916.
CXGradientView::CXGradientView(QWidget *parent)
    : QWidget(parent)
    , m_activeFillGradient{white(0.916), white(0.814)}
    , m_inactiveFillGradient{white(0.916), white(0.916)}
    , m_clickedFillGradient{white(0.916), white(0.814)}
    , m_highlightColor(white(0.97))
    , m_clickedHighlightColor(white(0.97))
    , m_borderColor(QColor(Qt::lightGray))
{
}

CXGradientView::~CXGradientView() = default;

void CXGradientView::setFillOption(int option)
{
    m_fillOption = option;
    update();
}

void CXGradientView::setFillAngle(double degrees)
{
    m_fillAngle = degrees;
    update();
}

void CXGradientView::setHighlightColor(const QColor &color)
{
    m_highlightColor = color;
    update();
}

void CXGradientView::setClickedHighlightColor(const QColor &color)
{
    m_clickedHighlightColor = color;
}

void CXGradientView::setBorderSidesMask(unsigned mask)
{
    m_borderSidesMask = mask;
    update();
}

CXGradientView::Gradient CXGradientView::currentFillGradient() const
{
    // ClickedFill overrides window activity; any other option value, NormalFill included, falls
    // through to the activity test.
    if (m_fillOption == ClickedFill)
        return m_clickedFillGradient;
    return isActiveWindow() ? m_activeFillGradient : m_inactiveFillGradient;
}

void CXGradientView::changeEvent(QEvent *event)
{
    // Key and non-key windows draw different gradients.
    if (event->type() == QEvent::ActivationChange)
        update();
    QWidget::changeEvent(event);
}

void CXGradientView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    const Gradient gradient = currentFillGradient();
    // 270 degrees runs from the top edge down, as the bars expect; other angles rotate it.
    const double radians = qDegreesToRadians(m_fillAngle);
    const QPointF centre = bounds.center();
    const double half = std::hypot(bounds.width(), bounds.height()) / 2.0;
    const QPointF direction(std::cos(radians), -std::sin(radians));
    // The axis passes through the centre and spans the full diagonal, so every corner is covered
    // at any angle; sin is negated because Qt's y axis points down.
    QLinearGradient fill(centre - direction * half, centre + direction * half);
    // For a 100x30 view, half is about 52.2, so at 270 degrees the ramp would run from y -37.2 to
    // 67.2 and show only its middle; pinning the stops to the top and bottom edges shows both
    // colours fully.
    if (std::abs(m_fillAngle - 270.0) < 1e-9) {
        fill.setStart(bounds.topLeft());
        fill.setFinalStop(bounds.bottomLeft());
    }
    fill.setColorAt(0.0, gradient.start);
    fill.setColorAt(1.0, gradient.end);
    painter.fillRect(bounds, fill);

    // Edges in y-up terms: bit 4 is the bottom line, bit 8 the top line.
    const double w = bounds.width();
    const double h = bounds.height();
    if (m_drawsBorder) {
        QPainterPath path;
        if (m_borderSidesMask & MinXEdge) {
            // Half-pixel coordinates make each 1-pixel pen cover exactly one pixel column or row
            // instead of blending over two.
            path.moveTo(0.5, 0);
            path.lineTo(0.5, h);
        }
        if (m_borderSidesMask & MaxXEdge) {
            path.moveTo(w - 0.5, 0);
            path.lineTo(w - 0.5, h);
        }
        if (m_borderSidesMask & MinYEdge) {
            path.moveTo(0, h - 0.5);
            path.lineTo(w, h - 0.5);
        }
        if (m_borderSidesMask & MaxYEdge) {
            path.moveTo(0, 0.5);
            path.lineTo(w, 0.5);
        }
        painter.setPen(QPen(m_borderColor, 1.0));
        painter.drawPath(path);
    }
    if (m_drawsHighlight) {
        // When the top-edge bit is set, the highlight moves down one row to sit under that border
        // line; only the mask is tested, not m_drawsBorder.
        const double y = (m_borderSidesMask & MaxYEdge) ? 1.5 : 0.5;
        painter.setPen(QPen(m_highlightColor, 1.0));
        painter.drawLine(QPointF(0, y), QPointF(w, y));
    }
}
