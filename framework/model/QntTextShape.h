#pragma once

#include "framework/model/VRTextShapeBase.h"

#include <memory>
#include <optional>

// The text part of a diagram element (the element lays it out inside its paddings).
class QntTextShape : public VRTextShapeBase
{
    VR_CLASS(QntTextShape)
public:
    QntTextShape() = default;

    // The scale a text is drawn at in a frame of that size. At its size where its lines fit
    // the frame's height and no word is broken across lines that one line of the frame could
    // hold; otherwise as much smaller as it takes, down to half its size but never below
    // 6 points (a text set smaller keeps its size). A text that does not fit even then runs
    // past the frame at that scale, all of it to be seen.
    static double fittingScale(const VRTextBlock &text, QSizeF frame);

protected:
    // The element sizes its text part to the room its text has (inside its paddings, or the
    // rectangle inscribed in a diamond): the text fills that box whatever width was fixed.
    QRectF textFrameInBox(const QRectF &box) const override { return box; }
    // A text its element's room cannot hold is drawn smaller, to keep inside the shape.
    std::optional<double> textScaleInFrame(const QRectF &frame, bool layOut) const override;

private:
    // The scale last found, for that text in a frame of that size (none until the text is
    // drawn or measured exactly: apart, as most texts of a large document never are).
    struct Fit {
        VRTextBlock text;
        QSizeF frame;
        double scale = 1.0;
    };
    mutable std::unique_ptr<Fit> m_fit;
};
