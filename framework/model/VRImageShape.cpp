/*
 * An image shape holds either a decoded QImage or a withheld picture (a size, a key and encoded
 * bytes) and draws whichever one is present into the unit square of its own transform. When there
 * is no image but a withheld picture exists, it draws a crossed placeholder box with a label
 * instead. Copying carries both fields over. Writing stores the withheld bytes again under their
 * key, or a reference to the image, or null. setImage records an undo step that puts the previous
 * image back.
 */
#include "framework/model/VRImageShape.h"

#include "framework/styles/VRTextAdornment.h"

#include "framework/archive/VRArchiveReader.h"
#include "framework/archive/VRArchiveWriter.h"
#include "framework/archive/VRJsonWriter.h"

#include <QJsonObject>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QTransform>

#include <algorithm>

VR_CLASS_IMPL(VRImageShape, VRDrawableShape)

QString VRWithheldPicture::description(const QString &name) const
{
    // A valid 640×480 size gives "640 × 480 pixels". An invalid size gives "size unknown", so the
    // label never shows a negative or zero size.
    const QString pixels =
        size.isValid() ? QStringLiteral("%1 × %2 pixels").arg(size.width()).arg(size.height())
                       : QStringLiteral("size unknown");
    if (name.isEmpty())
        return QStringLiteral("(%1)").arg(pixels);
    return QStringLiteral("“%1” (%2)").arg(name, pixels);
}

void VRWithheldPicture::drawPlaceholder(QPainter &painter, const QTransform &transform, QSizeF size,
                                        const QString &text)
{
    // Each side is held to at least one point, so the 1/w and 1/h scale below never divides by
    // zero.
    const double w = std::max(size.width(), 1.0);
    const double h = std::max(size.height(), 1.0);
    painter.save();
    // Drawn in the shape's own points, so the text keeps its size whatever the shape's size.
    painter.setTransform(QTransform::fromScale(1.0 / w, 1.0 / h) * transform, true);
    const QRectF box(-w / 2, -h / 2, w, h);
    QPen pen(QColor(0x99, 0x33, 0x33));
    // A cosmetic pen stays 1.5 device pixels wide however far the combined transform scales the
    // box.
    pen.setCosmetic(true);
    pen.setWidthF(1.5);
    painter.setPen(pen);
    painter.setBrush(QColor(0xF2, 0xEC, 0xE6));
    painter.drawRect(box);
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
    QFont font = painter.font();
    // The font follows the shorter side and is clamped to 6 to 14 points. A 120×60 shape gives
    // 60/12 = 5, raised to 6 pt; a 240×240 shape gives 20, lowered to 14 pt.
    font.setPointSizeF(std::clamp(std::min(w, h) / 12.0, 6.0, 14.0));
    painter.setFont(VRTextAdornment::drawingFont(font));
    const QRectF inner = box.adjusted(6, 6, -6, -6);
    const QRectF needed = painter.boundingRect(inner, Qt::AlignCenter | Qt::TextWordWrap, text);
    // A translucent white backing behind the measured text keeps the label readable over the
    // diagonals. It is padded 3 by 2 points and cut to the box, so it never spills past the frame.
    painter.fillRect(needed.adjusted(-3, -2, 3, 2).intersected(box), QColor(255, 255, 255, 220));
    painter.setPen(QColor(0x55, 0x11, 0x11));
    painter.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, text);
    painter.restore();
}

VRImageShape::VRImageShape(const QImage &image)
    : m_image(image)
{
    // The shape starts with one point per image pixel.
    m_size = QSizeF(image.width(), image.height());
}

void VRImageShape::setImage(const QImage &image)
{
    // The old image is copied before the assignment so the undo closure can restore it. Undo calls
    // setImage again, which records its own inverse for redo.
    const QImage old = m_image;
    recordUndo("setImage:", QStringLiteral("Change Image"),
               [old](VRDrawableObject &o) { static_cast<VRImageShape &>(o).setImage(old); });
    m_image = image;
    notifyVisualChange();
}

void VRImageShape::drawContent(QPainter &painter) const
{
    if (!m_image.isNull()) {
        painter.save();
        painter.setTransform(transformIncludingParent(), true);
        // The image is stretched over the unit square centred on the origin. The shape's transform
        // then scales that square to the shape's size and position.
        painter.drawImage(QRectF(-0.5, -0.5, 1, 1), m_image);
        painter.restore();
    } else if (!m_withheld.isEmpty()) {
        VRWithheldPicture::drawPlaceholder(
            painter, transformIncludingParent(), m_size,
            QStringLiteral("Picture too large to show: %1")
                .arg(m_withheld.description(stringForKey(QStringLiteral("ID")))));
    }
    // The base content is drawn after the picture or placeholder, so it lies on top of them.
    VRDrawableShape::drawContent(painter);
}

VRObjectRef VRImageShape::copy() const
{
    auto object = VRDrawableShape::copy();
    if (object) {
        static_cast<VRImageShape &>(*object).m_image = m_image;
        static_cast<VRImageShape &>(*object).m_withheld = m_withheld;
    }
    return object;
}

void VRImageShape::writeRecord(VRJsonWriter &r, VRArchiveWriter &writer) const
{
    VRDrawableShape::writeRecord(r, writer);
    // If a withheld picture has no decoded image, its original bytes are written back under its
    // key so saving never loses them. With neither image nor withheld picture, null is written.
    if (m_image.isNull() && !m_withheld.isEmpty())
        r.insert("image", writer.keepImageData(m_withheld.key, m_withheld.encoded));
    else if (m_image.isNull())
        r.insert("image", nullptr);
    else
        r.insert("image", writer.imageReference(m_image));
}

bool VRImageShape::readRecord(const QJsonObject &r, VRArchiveReader &reader, const QString &path)
{
    // The image is read only when the base record read succeeds, because && short-circuits.
    return VRDrawableShape::readRecord(r, reader, path)
           && reader.readImage(r, QStringLiteral("image"), path, m_image, &m_withheld);
}
