#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRectF>
#include <QTransform>

#include <functional>

// A text drawn zoomed out, kept as the pixels it puts down: a zoomed-out view draws thousands of
// small texts each frame, and copying a few pixels is much quicker than drawing glyphs. The
// pixels are those the text's own drawing puts down at that scale and at that fraction of a
// pixel, in that colour, so the copy shows what drawing the text would (within a shade where
// antialiased edges blend). Kept until the scale, the fraction of a pixel where the text
// starts, the colour or the painter's hints change, or the owner forgets it (its text or its
// layout changed); moving a text by whole pixels, as scrolling does, keeps it.
class VRTextPicture
{
public:
    // Below this scale of a device pixel to the drawing's unit texts are drawn from pictures;
    // nearer, few texts show and each picture would be large.
    static constexpr double kBelowScale = 0.5;

    // Draws what `paint` draws in coordinates that `placement` maps into the painter's, through
    // the kept picture where the painter draws pixels unturned and zoomed out; otherwise calls
    // `paint` on the painter so placed. `paint` draws its text in `colour`, none of it outside
    // what `area` answers (asked only when a picture is made), and may change the painter's
    // pen. The painter is left as it was. The owner forgets the picture when its text changes.
    void draw(QPainter &painter, const QTransform &placement, const QColor &colour,
              const std::function<QRectF()> &area,
              const std::function<void(QPainter &)> &paint) const;
    void forget() const { m_image = QImage(); }

private:
    mutable QImage m_image;
    // What the picture was made for.
    mutable double m_scale = 0.0;
    mutable QPoint m_fraction;
    mutable QColor m_colour;
    mutable QPainter::RenderHints m_hints;
    // Where the picture's top left lies from the device pixel the text's origin falls in.
    mutable QPoint m_offset;
};
