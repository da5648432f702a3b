/*
 * Lets a library palette cell be dragged into a drawing. trackMouse records the press and readies
 * an object layer. continueTracking then builds the drag in dragContentForItem (an archived copy
 * of the tool's prototype, pasteboard descriptions and two pictures), runs it through the outline
 * view and reports the outcome. dragDidEnd must run before stopTracking: it reads the shape
 * prototype and sets m_droppedText, which stopTracking then acts on before clearing both.
 * drawInteriorWithFrame paints the cell's picture at nine tenths of its fitted size.
 */
#include "library/DraggableImageCell.h"

#include "library/QntNotationSubGroupItem.h"
#include "library/QntOutlineView.h"

#include "framework/model/QntText.h"
#include "framework/archive/VRArchiver.h"
#include "framework/base/VRConstants.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRDrawing.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/model/VRShapeGroup.h"
#include "framework/notations/QntNotation.h"
#include "framework/view/VRDrawingTool.h"
#include "framework/view/VRDrawingView.h"
#include "framework/view/VRObjectCreationTool.h"
#include "platform/DocumentController.h"
#include "platform/NotificationCenter.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPainter>

namespace {

// The framework's description of the dragged objects: how many and of which classes.
QByteArray pasteboardInfoForObjects(const VRObjectList &objects)
{
    // Each object adds its class name, so two objects of one class list the name twice; an empty
    // list gives a count of 0 and an empty array.
    QJsonArray classes;
    for (const VRObjectRef &object : objects)
        classes.append(object->className());
    return QJsonDocument(QJsonObject{{QStringLiteral("count"), int(objects.size())},
                                     {QStringLiteral("classes"), classes}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

DraggableImageCell::DraggableImageCell(QObject *parent)
    : ShapeImageCell(parent)
{
}

// A document set on the cell wins; otherwise the controller's current document, which is null when
// that is not a drawing document.
VRDrawingDocument *DraggableImageCell::document() const
{
    if (m_document)
        return m_document;
    return qobject_cast<VRDrawingDocument *>(
        DocumentController::sharedDocumentController().currentDocument());
}

// Makes the drop land on an object layer: an active object layer is kept, else the first
// activateable one becomes active, else nothing changes.
void DraggableImageCell::prepareObjectLayer()
{
    VRDrawingDocument *doc = document();
    VRDrawing *drawing = doc ? doc->drawing() : nullptr;
    if (!drawing)
        return;
    VRLayer *active = drawing->activeLayer();
    if (active && active->isKindOf<VRObjectDrawingLayer>())
        return;
    if (VRLayer *layer =
            drawing->firstActivateableLayerOfClass(VRObjectDrawingLayer::staticClass()))
        drawing->setActiveLayer(layer);
}

// The frame and press point are recorded even when there is no document; without one the press is
// not tracked and false is answered.
bool DraggableImageCell::trackMouse(QPointF point, const QRectF &cellFrame, QntOutlineView &)
{
    m_lastFrame = cellFrame;
    m_pressPoint = point;
    if (!document())
        return false;
    prepareObjectLayer();
    m_tracking = true;
    return startTrackingAt(point);
}

// Records where the drag starts; continueTracking measures the pointer's offset from here.
bool DraggableImageCell::startTrackingAt(QPointF point)
{
    m_dragOrigin = point;
    return true;
}

bool DraggableImageCell::continueTracking(QPointF, QPointF currentPoint, QntOutlineView &view,
                                          QntNotationSubGroupItem *item)
{
    // Runs once per press: m_tracking is cleared at once, so later moves of the same press answer
    // false without starting another drag.
    if (!m_tracking || !item)
        return false;
    m_tracking = false;
    // A null origin counts as unset and is replaced by the current point, which makes the offset
    // zero.
    if (m_dragOrigin.isNull())
        m_dragOrigin = currentPoint;
    VRDrawingDocument *doc = document();
    // The outside picture follows the main view's scale, 1 without a view; at 2 a 40 × 30 picture
    // drags as 80 × 60.
    const double zoom = doc && doc->mainView() ? doc->mainView()->scale() : 1.0;
    DragContent content = dragContentForItem(*item, zoom);
    const QPointF offset = currentPoint - m_dragOrigin;
    view.setInsideImage(content.insideImage);
    view.setOutsideImage(content.outsideImage);
    const Qt::DropAction result =
        view.performDrag(content.data, QPointF(m_lastFrame.left(), m_lastFrame.bottom()), offset);
    // dragDidEnd first: it reads the prototype and sets the text flag; stopTracking then acts on
    // the flag and clears it and the prototype.
    dragDidEnd(result);
    stopTracking(false);
    // Answers false in every case, including after a completed drag.
    return false;
}

void DraggableImageCell::stopTracking(bool)
{
    m_tracking = false;
    // Only a text that the drawing took opens the text bar; a plain click never does.
    if (m_droppedText)
        NotificationCenter::defaultCenter().post(kQntShowTextEditorNotification, nullptr, {});
    m_droppedText = false;
    setShapePrototype(nullptr);
    m_dragOrigin = QPointF();
}

DraggableImageCell::DragContent
DraggableImageCell::dragContentForItem(const QntNotationSubGroupItem &item, double zoom)
{
    DragContent content;
    content.data = new QMimeData;
    // The item's title names the drawing tool; only an object-creation tool has a prototype to
    // drag, so any other title yields a drag without objects.
    VRDrawingTool *tool = VRDrawingTool::drawingToolWithName(item.title());
    VRObjectList objects;
    if (tool && tool->isKindOf<VRObjectCreationTool>()) {
        const VRObjectRef prototype = static_cast<VRObjectCreationTool *>(tool)->prototype();
        // Kept for dragDidEnd, which decides from it whether a text was dropped; set even when
        // null.
        setShapePrototype(prototype);
        if (prototype) {
            // An independent copy through the object's stored form, so nothing is shared with
            // the library's prototype.
            VRObjectRef copy = QntNotation::vrObjectWithData(
                QntNotation::vrObject(prototype, QStringLiteral("root")));
            if (copy) {
                const bool isGroup = copy->isKindOf<VRShapeGroup>();
                // Groups alone are switched to state 1 for setSize and back to 0 afterwards; other
                // objects are resized directly.
                if (isGroup)
                    copy->setState(1);
                // The size the library gives for the prototype; an empty size leaves the copy at
                // its archived size.
                const QSizeF size = QntNotationSubGroupItem::originalSizeOf(*prototype);
                if (!size.isEmpty())
                    copy->setSize(size);
                if (isGroup)
                    copy->setState(0);
                objects.push_back(copy);
                content.copy = copy;
            }
        }
    }
    // The description is written even for no objects; the archived objects only when there is at
    // least one, and supplementary data only for exactly one.
    content.data->setData(kVRPasteboardInfoType, pasteboardInfoForObjects(objects));
    if (!objects.isEmpty())
        content.data->setData(kVRDrawableObjectPasteboardType, VRArchiver::objectsData(objects));
    if (objects.size() == 1)
        objects.first()->writeSupplementaryDataToPasteboard(content.data);

    const QImage picture = item.image();
    if (!picture.isNull()) {
        // The inside picture is fitted to a 68 × 44 frame by imageRectForFrame, the outside one
        // scaled by the zoom, where a zoom of 0 or less counts as 1.
        content.insideImage =
            scaleImage(picture, imageRectForFrame(QRectF(0, 0, 68, 44), picture.size()).size());
        const QImage outside = scaleImage(picture, zoom > 0 ? zoom : 1.0);
        QByteArray tiff;
        QBuffer buffer(&tiff);
        buffer.open(QIODevice::WriteOnly);
        // The scaled picture is offered as TIFF too; if encoding fails the drag carries no picture
        // data but still shows the faded picture.
        if (outside.save(&buffer, "TIFF"))
            content.data->setData(QStringLiteral("image/tiff"), tiff);
        // Half transparent outside the palette.
        QImage faded(outside.size(), QImage::Format_ARGB32_Premultiplied);
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(0.5);
        painter.drawImage(0, 0, outside);
        painter.end();
        content.outsideImage = faded;
    }
    return content;
}

void DraggableImageCell::dragDidEnd(Qt::DropAction result)
{
    m_dragOrigin = QPointF();
    if (result == Qt::IgnoreAction) {
        // Refused: nothing was added, so no defaults and no text bar for the old selection.
        m_droppedText = false;
        return;
    }
    const VRObjectRef prototype = shapePrototype();
    // A drop counts as a text only when the prototype is a QntText; every accepted drop, text or
    // not, posts the element-added notification.
    m_droppedText = prototype && prototype->isKindOf<QntText>();
    NotificationCenter::defaultCenter().post(kQntElementAddedToLayerNotification, nullptr, {});
}

QImage DraggableImageCell::scaleImage(const QImage &image, QSizeF toSize)
{
    // toSize rounds each side; a null image, or a size rounding to nothing wide or tall, gives a
    // null image.
    const QSize size = toSize.toSize();
    if (image.isNull() || size.isEmpty())
        return {};
    // Drawn onto a transparent premultiplied canvas with smooth filtering, so the result takes
    // toSize's aspect, not the source's.
    QImage scaled(size, QImage::Format_ARGB32_Premultiplied);
    scaled.fill(Qt::transparent);
    QPainter painter(&scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), image);
    return scaled;
}

QImage DraggableImageCell::scaleImage(const QImage &image, double scale)
{
    // Each side is multiplied by the factor: 200 × 100 at 0.5 becomes 100 × 50.
    return scaleImage(image, QSizeF(image.width() * scale, image.height() * scale));
}

void DraggableImageCell::drawInteriorWithFrame(QPainter &painter, const QRectF &frame,
                                               const QImage &image) const
{
    if (image.isNull())
        return;
    QRectF rect = imageRectForFrame(frame, image.size());
    // The fitted rectangle shrunk to 90% and centered, horizontally on the frame and vertically on
    // the fitted rectangle: a frame at x 0, 100 wide, with a fitted 80 × 40 rectangle centered at
    // y 30, draws the picture 72 × 36 at (14, 12).
    const QSizeF size(rect.width() * 0.9, rect.height() * 0.9);
    rect = QRectF(QPointF(frame.left() + frame.width() / 2 - size.width() / 2,
                          rect.center().y() - size.height() / 2),
                  size);
    // Saved and restored so the smoothing hint does not stay on the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, image);
    painter.restore();
}
