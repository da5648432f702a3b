#include "framework/styles/VRPixelPicture.h"

#include <QPaintEngine>
#include <QTransform>

#include <cmath>

namespace {
// The fraction of a pixel where a drawing starts is kept in 64ths, as glyphs are placed.
constexpr int kFractions = 64;
// Antialiased edges and hinting may put ink a little past the area.
constexpr int kPadding = 2;
// Larger pictures are not kept: the drawing is drawn.
constexpr int kMaxPixels = 256 * 256;

// Whether an offset is a whole number of pixels, but for what undoing a transform leaves over.
bool isWhole(double pixels)
{
    return std::abs(pixels - std::round(pixels)) < 1e-6;
}
} // namespace

VRPixelPicture::Canvas::Canvas(const QPainter &painter, const QTransform &placement)
{
    const QTransform world = painter.worldTransform();
    const QTransform device = placement * painter.deviceTransform();
    const double scale = device.m11();
    // The device's own transform must move by whole pixels.
    const QTransform own =
        world.isInvertible() ? world.inverted() * painter.deviceTransform() : QTransform();
    QPaintEngine *engine = painter.paintEngine();
    m_allowed = engine && engine->type() == QPaintEngine::Raster
                && painter.compositionMode() == QPainter::CompositionMode_SourceOver
                // Parts drawn over each other at less than full opacity each let the one
                // below show.
                && painter.opacity() == 1.0 && device.type() <= QTransform::TxScale && scale > 0.0
                && scale == device.m22() && scale < kBelowScale
                && own.type() <= QTransform::TxTranslate && isWhole(own.dx()) && isWhole(own.dy());
    if (!m_allowed)
        return;
    m_scale = scale;
    // The device pixel the drawing's origin falls in, and where in it.
    const QPointF origin(device.dx(), device.dy());
    m_pixel = QPoint(int(std::floor(origin.x())), int(std::floor(origin.y())));
    m_fraction = QPoint(int(std::lround((origin.x() - m_pixel.x()) * kFractions)),
                        int(std::lround((origin.y() - m_pixel.y()) * kFractions)));
    m_own = QPoint(int(std::round(own.dx())), int(std::round(own.dy())));
    m_hints = painter.renderHints();
}

void VRPixelPicture::draw(QPainter &painter, const QTransform &placement, const QColor &colour,
                          const std::function<QRectF()> &area,
                          const std::function<void(QPainter &)> &paint) const
{
    const Canvas canvas(painter, placement);
    if (canvas.allowsPictures()) {
        const QTransform world = painter.worldTransform();
        painter.resetTransform();
        const bool drawn = drawInPixels(painter, canvas, colour, area, paint);
        painter.setWorldTransform(world);
        if (drawn)
            return;
    }
    painter.save();
    painter.setTransform(placement, true);
    paint(painter);
    painter.restore();
}

bool VRPixelPicture::drawInPixels(QPainter &painter, const Canvas &canvas, const QColor &colour,
                                  const std::function<QRectF()> &area,
                                  const std::function<void(QPainter &)> &paint) const
{
    if (!canvas.m_allowed)
        return false;
    if (m_image.isNull() || m_scale != canvas.m_scale || m_fraction != canvas.m_fraction
        || m_colour != colour || m_hints != canvas.m_hints) {
        const double scale = canvas.m_scale;
        const QPointF at = QPointF(canvas.m_fraction) / kFractions;
        const QRectF ink = area();
        const QRectF onDevice = QRectF(ink.topLeft() * scale + at, ink.size() * scale);
        const QPoint offset(int(std::floor(onDevice.left())) - kPadding,
                            int(std::floor(onDevice.top())) - kPadding);
        const QSize size(int(std::ceil(onDevice.right())) + kPadding - offset.x(),
                         int(std::ceil(onDevice.bottom())) + kPadding - offset.y());
        if (ink.isEmpty() || qint64(size.width()) * size.height() > kMaxPixels) {
            forget();
            return false;
        }
        m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::transparent);
        QPainter picture(&m_image);
        picture.setRenderHints(canvas.m_hints);
        picture.setTransform(
            QTransform(scale, 0, 0, scale, at.x() - offset.x(), at.y() - offset.y()));
        paint(picture);
        picture.end();
        m_scale = scale;
        m_fraction = canvas.m_fraction;
        m_colour = colour;
        m_hints = canvas.m_hints;
        m_offset = offset;
    }
    // In whole device pixels, without the scale.
    painter.drawImage(canvas.m_pixel + m_offset - canvas.m_own, m_image);
    return true;
}
