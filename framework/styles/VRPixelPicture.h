#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRectF>
#include <QTransform>

#include <functional>

// Something drawn zoomed out (a text, a small object), kept as the pixels it puts down: a
// zoomed-out view draws thousands of small texts and objects each frame, and copying a few pixels
// is much quicker than drawing glyphs and outlines. The pixels are those the drawing itself puts
// down at that scale and at that fraction of a pixel, in that colour, so the copy shows what
// drawing it would (within a shade where antialiased edges blend). Kept until the scale, the
// fraction of a pixel where the drawing starts, the colour or the painter's hints change, or the
// owner forgets it (what it draws changed); moving it by whole pixels, as scrolling does, keeps
// it.
class VRPixelPicture
{
public:
    // Below this scale of a device pixel to the drawing's unit drawings are kept as pictures;
    // nearer, few of them show and each picture would be large.
    static constexpr double kBelowScale = 0.5;

    // How a painter puts pictures down: its scale, the device pixel the drawing's origin falls
    // in and where in it, and its hints; found once for a painter drawing many pictures.
    // Pictures are kept only where the painter draws pixels unturned and zoomed out.
    class Canvas
    {
    public:
        // The painter as it draws in coordinates that `placement` maps into its own.
        explicit Canvas(const QPainter &painter, const QTransform &placement = QTransform());
        bool allowsPictures() const { return m_allowed; }

    private:
        friend class VRPixelPicture;
        bool m_allowed = false;
        double m_scale = 0.0;
        QPoint m_pixel;
        QPoint m_fraction;
        // The device's own offset (a widget's place in its window), in whole pixels.
        QPoint m_own;
        QPainter::RenderHints m_hints;
    };

    // Draws what `paint` draws in coordinates that `placement` maps into the painter's, through
    // the kept picture where the painter allows one; otherwise calls `paint` on the painter so
    // placed. `paint` draws in `colour` (any colour the owner does not tell otherwise), none of
    // it outside what `area` answers (asked only when a picture is made), and may change the
    // painter's pen. The painter is left as it was. The owner forgets the picture when what
    // `paint` draws changes.
    void draw(QPainter &painter, const QTransform &placement, const QColor &colour,
              const std::function<QRectF()> &area,
              const std::function<void(QPainter &)> &paint) const;
    // The same on a painter whose world transform is cleared, so it draws in the device pixels
    // (save for the device's own offset) of the canvas it was found as; the picture is made
    // first when needed. False, with nothing drawn, where the canvas allows no picture or the
    // drawing would make one too large: the caller draws it.
    bool drawInPixels(QPainter &painter, const Canvas &canvas, const QColor &colour,
                      const std::function<QRectF()> &area,
                      const std::function<void(QPainter &)> &paint) const;
    void forget() const { m_image = QImage(); }
    // The pixels the kept picture holds (none when there is none).
    qint64 pixels() const { return qint64(m_image.width()) * m_image.height(); }

private:
    mutable QImage m_image;
    // What the picture was made for.
    mutable double m_scale = 0.0;
    mutable QPoint m_fraction;
    mutable QColor m_colour;
    mutable QPainter::RenderHints m_hints;
    // Where the picture's top left lies from the device pixel the drawing's origin falls in.
    mutable QPoint m_offset;
};
