#include "framework/styles/VRTextPicture.h"

#include <QPaintEngine>
#include <QTransform>

#include <cmath>

namespace {
// The fraction of a pixel where a text starts is kept in 64ths, as glyphs are placed.
constexpr int kFractions = 64;
// Antialiased edges and hinting may put ink a little past the area.
constexpr int kPadding = 2;
// Larger pictures are not kept: the text is drawn.
constexpr int kMaxPixels = 256 * 256;
} // namespace

void VRTextPicture::draw(QPainter &painter, const QTransform &placement, const QColor &colour,
                         const std::function<QRectF()> &area,
                         const std::function<void(QPainter &)> &paint) const
{
    const auto drawText = [&] {
        painter.save();
        painter.setTransform(placement, true);
        paint(painter);
        painter.restore();
    };
    const QTransform world = painter.worldTransform();
    const QTransform device = placement * painter.deviceTransform();
    const double scale = device.m11();
    // The device's own transform (a widget's place in its window) must move by whole pixels.
    const QTransform own =
        world.isInvertible() ? world.inverted() * painter.deviceTransform() : QTransform();
    const bool pictured =
        painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster
        && painter.compositionMode() == QPainter::CompositionMode_SourceOver
        && device.type() <= QTransform::TxScale && scale > 0.0 && scale == device.m22()
        && scale < kBelowScale && own.type() <= QTransform::TxTranslate
        && own.dx() == std::round(own.dx()) && own.dy() == std::round(own.dy());
    if (!pictured) {
        drawText();
        return;
    }
    // The device pixel the text's origin falls in, and where in it.
    const QPointF origin(device.dx(), device.dy());
    const QPoint pixel(int(std::floor(origin.x())), int(std::floor(origin.y())));
    const QPoint fraction(int(std::lround((origin.x() - pixel.x()) * kFractions)),
                          int(std::lround((origin.y() - pixel.y()) * kFractions)));
    if (m_image.isNull() || m_scale != scale || m_fraction != fraction || m_colour != colour
        || m_hints != painter.renderHints()) {
        const QPointF at = QPointF(fraction) / kFractions;
        const QRectF ink = area();
        const QRectF onDevice = QRectF(ink.topLeft() * scale + at, ink.size() * scale);
        const QPoint offset(int(std::floor(onDevice.left())) - kPadding,
                            int(std::floor(onDevice.top())) - kPadding);
        const QSize size(int(std::ceil(onDevice.right())) + kPadding - offset.x(),
                         int(std::ceil(onDevice.bottom())) + kPadding - offset.y());
        if (ink.isEmpty() || qint64(size.width()) * size.height() > kMaxPixels) {
            forget();
            drawText();
            return;
        }
        m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::transparent);
        QPainter picture(&m_image);
        picture.setRenderHints(painter.renderHints());
        picture.setTransform(
            QTransform(scale, 0, 0, scale, at.x() - offset.x(), at.y() - offset.y()));
        paint(picture);
        picture.end();
        m_scale = scale;
        m_fraction = fraction;
        m_colour = colour;
        m_hints = painter.renderHints();
        m_offset = offset;
    }
    // In whole device pixels, without the scale.
    painter.setWorldTransform(QTransform::fromTranslate(pixel.x() + m_offset.x() - own.dx(),
                                                        pixel.y() + m_offset.y() - own.dy()));
    painter.drawImage(QPoint(0, 0), m_image);
    painter.setWorldTransform(world);
}
