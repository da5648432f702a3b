/*
 * Adds two labels to the connector: a second one placed near the end point and an optional middle
 * one on the line's halfway point, each drawn through its own text renderer. Each setter records
 * an undo step that calls the same setter with the previous value, then asks for a redraw.
 * Drawing, bounds, copying and records each run the base class's version first and then add the
 * two extra labels. The second label mirrors the first label's placement about the middle of the
 * line. The middle label is written and read only when it is present.
 */
#include "framework/model/QntConnectorDoubleText.h"

#include "framework/styles/VRTextAdornment.h"

#include "framework/archive/VRArchiveReader.h"
#include "framework/archive/VRJsonWriter.h"

#include <QJsonObject>

VR_CLASS_IMPL(QntConnectorDoubleText, QntConnector)

void QntConnectorDoubleText::setSecondLabel(const VRTextBlock &label)
{
    // An equal label returns early, so a no-op records no undo step and causes no redraw.
    if (label == m_label2)
        return;
    const VRTextBlock old = m_label2;
    // The undo step calls this setter with the value held before, so undoing goes through the same
    // equality check and redraw.
    recordUndo("setSecondLabel:", QStringLiteral("Changing text attributes"),
               [old](VRDrawableObject &o) {
                   static_cast<QntConnectorDoubleText &>(o).setSecondLabel(old);
               });
    m_label2 = label;
    notifyVisualChange();
}

void QntConnectorDoubleText::setMiddleLabel(const VRTextBlock &label)
{
    if (label == m_middleLabel)
        return;
    const VRTextBlock old = m_middleLabel;
    recordUndo("setMiddleLabel:", QStringLiteral("Changing text attributes"),
               [old](VRDrawableObject &o) {
                   static_cast<QntConnectorDoubleText &>(o).setMiddleLabel(old);
               });
    m_middleLabel = label;
    notifyVisualChange();
}

QPointF QntConnectorDoubleText::middleLabelPosition() const
{
    // Anchored at half the path's length, with the line's unit normal taken as the difference to
    // the point one unit off it; an empty label passes an empty size, and clearOfArrowheads
    // returns such a centre unchanged.
    const QPointF anchor = pointAlongPath(0.5, 0);
    return clearOfArrowheads(anchor,
                             m_middleLabel.isEmpty() ? QSizeF() : m_middleLabel.naturalSize(0),
                             anchor, pointAlongPath(0.5, 1) - anchor);
}

// secondLabelPosition reads the same layoutMode(), so the base setter alone moves both labels.
void QntConnectorDoubleText::setLayoutMode(int mode)
{
    // One placement mode drives both labels.
    QntConnector::setLayoutMode(mode);
}

QPointF QntConnectorDoubleText::secondLabelPosition() const
{
    // Mirrors the first label's placement about the middle of the line.
    const QSizeF size = m_label2.isEmpty() ? QSizeF() : m_label2.naturalSize(0);
    // In along-the-line modes, fromEnd makes the fraction 0.5 - x rather than x + 0.5, so x = 0.2
    // puts the first label at 0.7 and this one at 0.3; mode 2 flips the sign of y, as
    // labelPosition does.
    if (layoutMode() == 1 || layoutMode() == 2)
        return labelAlongPath(textXOffset(), layoutMode() == 2 ? -textYOffset() : textYOffset(),
                              true, size);
    // Other modes measure the reference fraction from the other end, so a reference of 0.25
    // anchors this label at 0.75; the point offset is added without mirroring.
    const QPointF anchor = pointAlongPath(1.0 - textReferencePointRelative(), 0);
    return clearOfArrowheads(anchor
                                 + QPointF(offsetForPointForTextLayout().width(),
                                           offsetForPointForTextLayout().height()),
                             size, anchor,
                             pointAlongPath(1.0 - textReferencePointRelative(), 1) - anchor);
}

void QntConnectorDoubleText::drawContent(QPainter &painter) const
{
    QntConnector::drawContent(painter);
    // The second label is passed even when it is empty, since drawLabel returns at once for an
    // empty label.
    drawLabel(painter, m_label2, *secondTextAdornment(), secondLabelPosition());
    if (!m_middleLabel.isEmpty())
        drawLabel(painter, m_middleLabel, *middleTextAdornment(), middleLabelPosition());
}

QRectF QntConnectorDoubleText::computeBounds(VRBoundsMeasure measure) const
{
    QRectF bounds = QntConnector::computeBounds(measure);
    // labelBounds gives a null rectangle for an empty label, which is left out of the union.
    const QRectF second =
        labelBounds(m_label2, m_secondTextRenderer, secondLabelPosition(), measure);
    if (!second.isNull())
        bounds = bounds.united(second);
    const QRectF middle =
        labelBounds(m_middleLabel, m_middleTextRenderer, middleLabelPosition(), measure);
    return middle.isNull() ? bounds : bounds.united(middle);
}

VRObjectRef QntConnectorDoubleText::copy() const
{
    // The base copy may return null, which is passed back as is; only the two label texts are
    // copied here, not their renderers.
    auto object = QntConnector::copy();
    if (object) {
        static_cast<QntConnectorDoubleText &>(*object).m_label2 = m_label2;
        static_cast<QntConnectorDoubleText &>(*object).m_middleLabel = m_middleLabel;
    }
    return object;
}

void QntConnectorDoubleText::writeRecord(VRJsonWriter &r, VRArchiveWriter &writer) const
{
    QntConnector::writeRecord(r, writer);
    // label2 is written every time, while middleLabel is written only when it holds text, which is
    // why readRecord checks for its key first.
    r.beginObject("label2");
    m_label2.write(r);
    r.end();
    if (!m_middleLabel.isEmpty()) {
        r.beginObject("middleLabel");
        m_middleLabel.write(r);
        r.end();
    }
}

bool QntConnectorDoubleText::readRecord(const QJsonObject &r, VRArchiveReader &reader,
                                        const QString &path)
{
    QJsonObject label;
    // Error paths get a .label2 suffix so that a failure names the field it came from.
    if (!QntConnector::readRecord(r, reader, path)
        || !reader.readObjectRecord(r, QStringLiteral("label2"), path, label)
        || !m_label2.read(label, reader, path + QStringLiteral(".label2")))
        return false;
    // The name in the middle is there only when the connector has one.
    if (!r.contains(QStringLiteral("middleLabel")))
        return true;
    QJsonObject middle;
    return reader.readObjectRecord(r, QStringLiteral("middleLabel"), path, middle)
           && m_middleLabel.read(middle, reader, path + QStringLiteral(".middleLabel"));
}

VRTextAdornment *QntConnectorDoubleText::secondTextAdornment() const
{
    // The renderer follows the second label's text and the shared labelLayoutMode(); the closure
    // builds one that writes edits back through secondLabel and setSecondLabel, so in-place edits
    // take the undoable path.
    return m_secondTextRenderer.renderer(
        m_label2,
        [this] {
            return VROwnTextRenderer::writingBackTo(*this, &QntConnectorDoubleText::secondLabel,
                                                    &QntConnectorDoubleText::setSecondLabel);
        },
        labelLayoutMode());
}

VRTextAdornment *QntConnectorDoubleText::middleTextAdornment() const
{
    // Same arrangement as the second label, but bound to middleLabel and setMiddleLabel.
    return m_middleTextRenderer.renderer(
        m_middleLabel,
        [this] {
            return VROwnTextRenderer::writingBackTo(*this, &QntConnectorDoubleText::middleLabel,
                                                    &QntConnectorDoubleText::setMiddleLabel);
        },
        labelLayoutMode());
}
