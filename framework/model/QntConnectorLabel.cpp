// QntConnector: the label: its text and font, its placement along the line or about a point, and
// its drawing through its own text renderer.

#include "framework/model/QntConnector.h"

#include "framework/model/QntConnectorArrow.h"
#include "framework/styles/VRTextAdornment.h"

#include "framework/styles/VRRenderContext.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The light backing around a label, which keeps the line from running through its text.
constexpr QMarginsF kLabelBacking(2, 1, 2, 1);

} // namespace

void QntConnector::setLabel(const VRTextBlock &label)
{
    if (label == m_label)
        return;
    const VRTextBlock old = m_label;
    recordUndo("setLabel:", QStringLiteral("Changing text attributes"),
               [old](VRDrawableObject &o) { static_cast<QntConnector &>(o).setLabel(old); });
    m_label = label;
    notifyVisualChange();
}

void QntConnector::setFont(const QFont &font)
{
    // Each text setter edits a copy of the label and hands it to setLabel, so every change goes
    // through one equality check and one undo step.
    VRTextBlock label = m_label;
    label.setFont(font);
    setLabel(label);
}

void QntConnector::setFontSize(double size)
{
    // The negated comparison also rejects NaN; zero, negative and sizes over 5000 leave the label
    // unchanged.
    if (!(size > 0) || size > 5000)
        return;
    VRTextBlock label = m_label;
    QFont font = label.font();
    font.setPointSizeF(size);
    label.setFont(font);
    setLabel(label);
}

void QntConnector::setTextColour(const QColor &colour)
{
    VRTextBlock label = m_label;
    label.setColour(colour);
    setLabel(label);
}

void QntConnector::setTextFontFamily(const QString &family)
{
    VRTextBlock label = m_label;
    QFont font = label.font();
    font.setFamily(family);
    label.setFont(font);
    setLabel(label);
}

void QntConnector::setTextFontTypeface(int traitMask, bool underlined)
{
    VRTextBlock label = m_label;
    label.setFont(VRTextBlock::fontWithTraits(label.font(), traitMask, underlined));
    setLabel(label);
}

void QntConnector::setTextAlign(int alignment)
{
    VRTextBlock label = m_label;
    label.setAlignment(alignment);
    setLabel(label);
}

void QntConnector::setTextContent(const QTextDocumentFragment &content)
{
    VRTextBlock label = m_label;
    label.setFragment(content);
    setLabel(label);
}

QntConnector::LabelSettings QntConnector::labelSettings() const
{
    return {m_layoutMode, m_textX, m_textY, m_reference, m_pointOffset, m_labelFromEnds};
}

void QntConnector::setLabelSettings(const LabelSettings &s)
{
    const LabelSettings old = labelSettings();
    if (old == s)
        return;
    // The undo step stores the whole settings struct, so undoing restores all six fields together.
    recordUndo(
        "setLabelSettings:", QStringLiteral("Change Label Position"),
        [old](VRDrawableObject &o) { static_cast<QntConnector &>(o).setLabelSettings(old); });
    setLabelSettingsLive(s);
}

void QntConnector::setLabelSettingsLive(const LabelSettings &s)
{
    // Applies the settings with no undo step; a non-finite number rejects the whole set, and
    // identical settings cause no redraw.
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.reference)
        || !std::isfinite(s.offset.width()) || !std::isfinite(s.offset.height())
        || labelSettings() == s)
        return;
    m_layoutMode = s.layoutMode;
    m_textX = s.x;
    m_textY = s.y;
    m_reference = s.reference;
    m_pointOffset = s.offset;
    m_labelFromEnds = s.fromEnds;
    notifyVisualChange();
}

void QntConnector::setLayoutMode(int mode)
{
    LabelSettings s = labelSettings();
    s.layoutMode = mode;
    setLabelSettings(s);
}

void QntConnector::setTextXOffset(double x)
{
    if (!std::isfinite(x))
        return;
    LabelSettings s = labelSettings();
    s.x = x;
    // An explicit x is a fraction offset from the middle, so setting one turns off measuring from
    // the ends.
    s.fromEnds = false;
    setLabelSettings(s);
}

void QntConnector::setTextYOffset(double y)
{
    if (!std::isfinite(y))
        return;
    LabelSettings s = labelSettings();
    s.y = y;
    setLabelSettings(s);
}

void QntConnector::setTextReferencePointRelative(double r)
{
    if (!std::isfinite(r))
        return;
    LabelSettings s = labelSettings();
    s.reference = r;
    setLabelSettings(s);
}

void QntConnector::setOffsetForPointForTextLayout(QSizeF offset)
{
    if (!std::isfinite(offset.width()) || !std::isfinite(offset.height()))
        return;
    LabelSettings s = labelSettings();
    s.offset = offset;
    setLabelSettings(s);
}

QPointF QntConnector::pointAlongPath(double fraction, double normalOffset) const
{
    const QPainterPath p = renderingPath();
    if (p.isEmpty())
        return {};
    // The fraction is a share of the length, turned into Qt's percent parameter, which is not
    // proportional to length on curves; an empty path gives the origin.
    fraction = std::clamp(fraction, 0.0, 1.0);
    const double t = p.percentAtLength(p.length() * fraction);
    const QPointF at = p.pointAtPercent(t);
    const double angle = qDegreesToRadians(p.angleAtPercent(t)); // counter-clockwise, y up
    // For a line heading right (angle 0), the normal is (0, -1), which points up on screen.
    const QPointF normal(-std::sin(angle), -std::cos(angle));
    return at + normal * normalOffset;
}

QPointF QntConnector::clearOfArrowheads(QPointF centre, QSizeF size, QPointF anchor,
                                        QPointF normal) const
{
    if (size.isEmpty())
        return centre;
    QList<QPainterPath> heads;
    // Reach starts at the label's diagonal, so a 30 by 40 label can move up to 50 units, plus each
    // drawn arrow's diagonal.
    double reach = std::hypot(size.width(), size.height());
    for (const QntConnectorEndPoint *end : {m_start.get(), m_end.get()}) {
        const QntConnectorArrow *arrow = end->arrow();
        if (!arrow || arrow->groupObjects().isEmpty())
            continue;
        QPainterPath head;
        // Each arrow that has content contributes its unit square, mapped by its transform, as the
        // shape to avoid.
        head.addPolygon(arrow->transform().map(QPolygonF(QRectF(-0.5, -0.5, 1, 1))));
        head.closeSubpath();
        heads.append(head);
        reach += std::hypot(arrow->size().width(), arrow->size().height());
    }
    if (heads.isEmpty())
        return centre;
    QPointF away = centre - anchor;
    const double off = std::hypot(away.x(), away.y());
    // The label moves away from its anchor; within half a unit of the anchor there is no usable
    // direction, so the given normal is used.
    away = off > 0.5 ? away / off : normal;
    const auto clear = [&heads, size](QPointF at) {
        QRectF frame(QPointF(), size);
        frame.moveCenter(at);
        frame = frame.marginsAdded(kLabelBacking);
        return std::none_of(heads.cbegin(), heads.cend(),
                            [&frame](const QPainterPath &head) { return head.intersects(frame); });
    };
    // Steps one unit at a time until the label's backed frame touches no head; if no step clears,
    // the unmoved centre is returned.
    for (double step = 0; step <= reach; step += 1) {
        if (clear(centre + away * step))
            return centre + away * step;
    }
    return centre;
}

QPointF QntConnector::labelAlongPath(double x, double y, bool fromEnd, QSizeF size) const
{
    // By default x is a fraction offset from the middle, so x = 0.1 gives 0.6 from the start.
    double fraction = fromEnd ? 0.5 - x : x + 0.5;
    if (m_labelFromEnds) {
        const double length = renderingPath().length();
        // With m_labelFromEnds, x is a distance clamped to half the length: x = 30 on a path 200
        // long gives 0.15, or 0.85 from the end; a zero-length path gives the middle.
        const double along = length > 0 ? std::clamp(x, 0.0, length / 2) / length : 0.5;
        fraction = fromEnd ? 1 - along : along;
    }
    const QPointF anchor = pointAlongPath(fraction, 0);
    const QPointF normal = pointAlongPath(fraction, 1) - anchor;
    return clearOfArrowheads(anchor + normal * y, size, anchor, normal);
}

QPointF QntConnector::labelPosition() const
{
    const QSizeF size = m_label.isEmpty() ? QSizeF() : m_label.naturalSize(0);
    // Modes 1 and 2 place the label along the line, mode 2 on the other side; any other mode uses
    // the reference fraction plus a fixed drawing offset, and the normal only serves as a fallback
    // push direction.
    if (m_layoutMode == 1 || m_layoutMode == 2)
        return labelAlongPath(m_textX, m_layoutMode == 2 ? -m_textY : m_textY, false, size);
    const QPointF anchor = pointAlongPath(m_reference, 0);
    return clearOfArrowheads(anchor + QPointF(m_pointOffset.width(), m_pointOffset.height()), size,
                             anchor, pointAlongPath(m_reference, 1) - anchor);
}

QRectF QntConnector::labelFrame() const
{
    if (m_label.isEmpty())
        return {};
    QRectF frame(QPointF(), m_label.naturalSize(0));
    frame.moveCenter(labelPosition());
    return frame;
}

QntConnector::LabelSettings QntConnector::labelSettingsForCentre(QPointF centre) const
{
    // Works out the settings that would put the label's centre at the given point, going the other
    // way from labelPosition; an empty route or a non-finite centre leaves the settings unchanged.
    LabelSettings s = labelSettings();
    const QPainterPath route = renderingPath();
    if (route.isEmpty() || !std::isfinite(centre.x()) || !std::isfinite(centre.y()))
        return s;
    if (m_layoutMode != 1 && m_layoutMode != 2) {
        const QPointF reference = pointAlongPath(m_reference, 0);
        // Point modes only need the offset from the reference point.
        s.offset = QSizeF(centre.x() - reference.x(), centre.y() - reference.y());
        return s;
    }
    // The point of the route nearest the centre, as a fraction of the route's length.
    double travelled = 0, bestAt = 0, best = std::numeric_limits<double>::infinity();
    for (const QPolygonF &polygon : route.toSubpathPolygons()) {
        for (int k = 1; k < polygon.size(); ++k) {
            const QPointF a = polygon.at(k - 1), b = polygon.at(k);
            const QPointF ab = b - a;
            const double length = std::hypot(ab.x(), ab.y());
            // Projects the centre onto each segment of the flattened route, clamped to the
            // segment, and keeps the travelled length at the closest projection.
            const double t =
                length > 0
                    ? std::clamp(QPointF::dotProduct(centre - a, ab) / (length * length), 0.0, 1.0)
                    : 0.0;
            const QPointF on = a + t * ab;
            const double d = std::hypot(centre.x() - on.x(), centre.y() - on.y());
            if (d < best) {
                best = d;
                bestAt = travelled + t * length;
            }
            travelled += length;
        }
    }
    // The fraction is taken over the polygons' total length; a route of zero length gives the
    // middle.
    const double fraction = travelled > 0 ? std::clamp(bestAt / travelled, 0.0, 1.0) : 0.5;
    // The distance off the line is measured along the same normal the drawing uses.
    const QPointF at = pointAlongPath(fraction, 0);
    const QPointF normal = pointAlongPath(fraction, 1) - at;
    // The normal is one unit long, so the dot product is the signed distance off the line.
    const double off = QPointF::dotProduct(centre - at, normal);
    // Goes the other way from labelAlongPath: a length from the start when measuring from ends,
    // else the fraction minus 0.5; mode 2 negates y back.
    s.x = m_labelFromEnds ? fraction * route.length() : fraction - 0.5;
    s.y = m_layoutMode == 2 ? -off : off;
    return s;
}

void QntConnector::drawLabel(QPainter &painter, const VRTextBlock &label, VRTextAdornment &renderer,
                             QPointF centre) const
{
    if (label.isEmpty())
        return;
    const QSizeF size = label.naturalSize(0);
    QRectF frame(QPointF(), size);
    frame.moveCenter(centre);
    painter.save();
    // Keeps the line from running through the text.
    painter.fillRect(frame.marginsAdded(kLabelBacking), QColor(255, 255, 255, 200));
    painter.restore();
    // A zero-width frame gets only its backing and skips the renderer.
    if (frame.width() <= 0)
        return;
    VRRenderContext context;
    context.bounds = frame;
    renderer.render(painter, context);
}

QRectF QntConnector::labelBounds(const VRTextBlock &label, const VROwnTextRenderer &renderer,
                                 QPointF centre, VRBoundsMeasure measure) const
{
    if (label.isEmpty())
        return {};
    QRectF frame(QPointF(), label.naturalSize(0));
    frame.moveCenter(centre);
    const QRectF backing = frame.marginsAdded(kLabelBacking);
    if (frame.width() <= 0)
        return backing;
    VRRenderContext context;
    context.bounds = frame;
    // The renderer's ink bounds are united with the backing, so ink reaching past the frame still
    // counts.
    const QRectF ink = renderer.inkBounds(label, context, labelLayoutMode(), measure);
    return ink.isNull() ? backing : backing.united(ink);
}

int QntConnector::labelLayoutMode() const
{
    // Only modes 1 and 2 go to the renderer unchanged; every other mode renders as AtPoint.
    return m_layoutMode == 1 || m_layoutMode == 2 ? m_layoutMode : VRTextAdornment::AtPoint;
}

VRTextAdornment *QntConnector::textAdornment() const
{
    // The closure builds a renderer that writes edits back through label and setLabel, so text
    // edited in place takes the undoable setter.
    return m_textRenderer.renderer(
        m_label,
        [this] {
            return VROwnTextRenderer::writingBackTo(*this, &QntConnector::label,
                                                    &QntConnector::setLabel);
        },
        labelLayoutMode());
}
