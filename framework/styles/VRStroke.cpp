/*
 * Strokes the render context's path with a pen built from a colour, width, cap, join and optional
 * dash, optionally trimmed at both ends, with an optional shadow drawn under the stroke. Setters
 * clean their input (finite lengths clamped, cap and join indices kept in 0 to 2, invalid colours
 * ignored) and go through changeProperty with a selector name; readProperties clamps the same
 * ranges when reading JSON. extraSpace tells how far ink may reach past the path, including the
 * shadow's extent.
 */
#include "framework/styles/VRStroke.h"

#include "framework/styles/VRPathGeometry.h"
#include "framework/archive/VRJsonWriter.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

VR_CLASS_IMPL(VRStroke, VRRasterizer)

namespace {
constexpr double kMaxWidth = 1000.0;

// A non-finite value becomes 0 and any other is clamped into 0 to max; -3 gives 0, and a width of
// 2000 gives 1000.
double cleanLength(double v, double max)
{
    return std::isfinite(v) ? std::clamp(v, 0.0, max) : 0.0;
}
} // namespace

std::shared_ptr<VRStroke> VRStroke::strokeWithWidth(double width, const QColor &colour)
{
    auto stroke = std::make_shared<VRStroke>();
    stroke->m_width = cleanLength(width, kMaxWidth);
    // An invalid colour leaves the default colour in place.
    if (colour.isValid())
        stroke->m_colour = colour.toRgb();
    return stroke;
}

void VRStroke::setColour(const QColor &colour)
{
    // An invalid colour is ignored rather than recorded as a change.
    if (colour.isValid())
        changeProperty(m_colour, colour.toRgb(), "setColour:", &VRStroke::setColour);
}

void VRStroke::setWidth(double width)
{
    changeProperty(m_width, cleanLength(width, kMaxWidth), "setWidth:", &VRStroke::setWidth);
}

void VRStroke::scaleWidthBy(double factor)
{
    // Zero, negative and non-finite factors are ignored; the product still meets setWidth's clamp,
    // so 600 times 2 gives 1000.
    if (std::isfinite(factor) && factor > 0.0)
        setWidth(m_width * factor);
}

void VRStroke::setShadow(const std::optional<VRShadow> &shadow)
{
    changeProperty(m_shadow, shadow, "setShadow:", &VRStroke::setShadow);
}

void VRStroke::setDash(const VRDashRef &dash)
{
    changeProperty(m_dash, dash, "setDash:", &VRStroke::setDash);
}

void VRStroke::setAutoDash()
{
    // Goes through setDash, so it is recorded like any other dash change.
    setDash(VRStrokeDash::create({3.0, 2.0}, 0.0, true));
}

void VRStroke::setLineCapStyle(int style)
{
    // Clamped into 0 to 2, the range pen() uses to index its cap and join tables.
    changeProperty(m_lineCapStyle, std::clamp(style, 0, 2),
                   "setLineCapStyle:", &VRStroke::setLineCapStyle);
}

void VRStroke::setLineJoinStyle(int style)
{
    changeProperty(m_lineJoinStyle, std::clamp(style, 0, 2),
                   "setLineJoinStyle:", &VRStroke::setLineJoinStyle);
}

void VRStroke::setTrimLength(double length)
{
    changeProperty(m_trimLength, cleanLength(length, 1.0e6),
                   "setTrimLength:", &VRStroke::setTrimLength);
}

QPen VRStroke::pen() const
{
    static constexpr Qt::PenCapStyle caps[] = {Qt::FlatCap, Qt::RoundCap, Qt::SquareCap};
    static constexpr Qt::PenJoinStyle joins[] = {Qt::MiterJoin, Qt::RoundJoin, Qt::BevelJoin};
    // Index 0, 1 and 2 give flat, round and square caps, and miter, round and bevel joins.
    QPen pen(m_colour, m_width, Qt::SolidLine, caps[m_lineCapStyle], joins[m_lineJoinStyle]);
    pen.setMiterLimit(4.0);
    if (m_dash)
        m_dash->applyToPen(pen, m_width);
    return pen;
}

QPainterPath VRStroke::strokedPath(const VRRenderContext &context) const
{
    // The same length is trimmed from both ends; 0 leaves the path as it is.
    if (m_trimLength > 0.0)
        return VRPathGeometry::trimmed(context.path, m_trimLength, m_trimLength);
    return context.path;
}

void VRStroke::render(QPainter &painter, const VRRenderContext &context) const
{
    // A zero width or a fully transparent colour draws nothing, shadow included.
    if (m_width <= 0.0 || m_colour.alpha() == 0)
        return;
    strokeLine(painter, strokedPath(context), pen());
}

void VRStroke::strokePath(QPainter &painter, const QPainterPath &path, const QPen &pen)
{
    // A pen a pixel wide or less is drawn the same way whatever the clip.
    const bool wide = !pen.isCosmetic() && pen.widthF() > 0
                      && pen.widthF() * std::sqrt(std::abs(painter.transform().determinant())) > 1;
    // A single straight segment with a wide pen is filled as its outline; every other path, and
    // any thin pen, goes to QPainter::strokePath.
    if (wide && path.elementCount() == 2 && path.elementAt(1).isLineTo()) {
        QPainterPathStroker stroker(pen);
        painter.fillPath(stroker.createStroke(path), pen.brush());
        return;
    }
    painter.strokePath(path, pen);
}

void VRStroke::strokeLine(QPainter &painter, const QPainterPath &line, const QPen &pen) const
{
    // An empty path draws neither stroke nor shadow.
    if (line.isEmpty())
        return;
    if (m_shadow) {
        // The shadow area is the path's bounds grown on each side by twice the pen width plus 1; a
        // width of 3 grows them by 7.
        const double grow = pen.widthF() * 2.0 + 1.0;
        // The shadow draws the same stroke into its own painter, before the stroke itself, so the
        // stroke lies on top.
        m_shadow->draw(painter, line.boundingRect().adjusted(-grow, -grow, grow, grow),
                       [&](QPainter &p) { strokePath(p, line, pen); });
    }
    strokePath(painter, line, pen);
}

double VRStroke::extraSpace() const
{
    // Miter joins can reach past half the width; the limit bounds them.
    const double join = m_lineJoinStyle == 0 ? 2.0 : 0.5;
    // With width 4, round or bevel joins give 2 and miter joins 8, before the shadow's extent is
    // added.
    return m_width * join + (m_shadow ? m_shadow->extent() : 0.0);
}

void VRStroke::writeProperties(VRJsonWriter &record, QJsonObject &images) const
{
    VRRasterizer::writeProperties(record, images);
    record.insert("colour", VRStyleCoding::colourString(m_colour));
    record.insert("width", m_width);
    record.insert("shadow", VRStyleCoding::shadowJson(m_shadow));
    record.insert("dash", VRStyleCoding::dashJson(m_dash));
    record.insert("lineCapStyle", m_lineCapStyle);
    record.insert("lineJoinStyle", m_lineJoinStyle);
    record.insert("trimLength", m_trimLength);
}

void VRStroke::readProperties(const QJsonObject &record, VRStyleCoding &coding)
{
    VRRasterizer::readProperties(record, coding);
    m_colour = coding.colour(record, QStringLiteral("colour"), m_colour);
    m_width = coding.number(record, QStringLiteral("width"), m_width, 0.0, kMaxWidth);
    m_shadow = coding.shadow(record, QStringLiteral("shadow"));
    m_dash = coding.dash(record, QStringLiteral("dash"));
    // Colour and width fall back to the current values, but cap, join and trim are given 0, and
    // shadow and dash take whatever the coding returns for their keys.
    m_lineCapStyle = coding.integer(record, QStringLiteral("lineCapStyle"), 0, 0, 2);
    m_lineJoinStyle = coding.integer(record, QStringLiteral("lineJoinStyle"), 0, 0, 2);
    m_trimLength = coding.number(record, QStringLiteral("trimLength"), 0.0, 0.0, 1.0e6);
}
