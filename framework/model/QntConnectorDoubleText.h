#pragma once

#include "framework/model/QntConnector.h"

// A connector with a label near each end; the second label sits near the end point. It may
// also carry a name in the middle of its line (a class relation's name between its two
// multiplicities), which goes wherever the line goes.
class QntConnectorDoubleText : public QntConnector
{
    VR_CLASS(QntConnectorDoubleText)
public:
    QntConnectorDoubleText() = default;

    const VRTextBlock &secondLabel() const { return m_label2; }
    void setSecondLabel(const VRTextBlock &label);
    // The second label's own text renderer (as textAdornment() is the first one's).
    VRTextAdornment *secondTextAdornment() const;
    // Applies to both labels.
    void setLayoutMode(int mode) override;
    QPointF secondLabelPosition() const;
    // The name in the middle of the line, on it; none unless set. Undoable.
    const VRTextBlock &middleLabel() const { return m_middleLabel; }
    void setMiddleLabel(const VRTextBlock &label);
    QPointF middleLabelPosition() const;

    VRObjectRef copy() const override;
    void writeRecord(VRJsonWriter &record, VRArchiveWriter &writer) const override;
    bool readRecord(const QJsonObject &record, VRArchiveReader &reader,
                    const QString &path) override;

protected:
    void drawContent(QPainter &painter) const override;
    QRectF computeBounds(VRBoundsMeasure measure) const override;

private:
    VRTextBlock m_label2;
    VROwnTextRenderer m_secondTextRenderer;
    VRTextBlock m_middleLabel;
    VROwnTextRenderer m_middleTextRenderer;
    VRTextAdornment *middleTextAdornment() const;
};
