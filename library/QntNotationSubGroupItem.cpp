/*
 * Builds and refreshes the pictures shown for shape-library items. setDrawingTool keeps a tool
 * and, for an object-creation tool, marks its prototype and either reuses the tool's cached
 * picture or renders one through updateImageWithNotation, then caches the result on the tool.
 * Rendering builds a scratch A2 drawing, chooses which shape stands for the prototype, sizes it to
 * its designed size and draws it through pictureOnLayer. Once restyling is observed, a
 * notification redraws a parts item against the main document's single selection and tells the
 * parts group.
 */
#include "library/QntNotationSubGroupItem.h"

#include "library/QntShapePartsSubgroup.h"

#include "app/common/QntConstants.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/document/VRInspectorBase.h"
#include "framework/model/QntConnector.h"

#include "framework/model/QntDecoratedSeparator.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntElementArrow.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/model/VRShapeGroup.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/notations/QntNotation.h"
#include "framework/view/VRDrawingTool.h"
#include "framework/view/VRObjectCreationTool.h"

#include <QPainter>

#include <atomic>

namespace {

// Incremented only after a successful render in updateImageWithNotation; being atomic, reads and
// increments from different threads do not race.
std::atomic<qint64> g_renderedImages{0};

// The size a prototype was designed at, before any element scale.
QSizeF originalSizeWithoutScale(const VRDrawableObject &object)
{
    // Order of preference: size without scale, then original size, then the object's own size,
    // with empty sizes falling through; an element with 0x0 without scale and 40x30 original gives
    // 40x30.
    if (object.isKindOf<QntElement>()) {
        const auto &element = static_cast<const QntElement &>(object);
        if (!element.originalSizeWithoutScale().isEmpty())
            return element.originalSizeWithoutScale();
        if (!element.originalSize().isEmpty())
            return element.originalSize();
    }
    return object.size();
}

} // namespace

QSizeF QntNotationSubGroupItem::originalSizeOf(const VRDrawableObject &object)
{
    // Unlike the helper above, this never looks at the size without scale.
    if (object.isKindOf<QntElement>()) {
        const QSizeF size = static_cast<const QntElement &>(object).originalSize();
        if (!size.isEmpty())
            return size;
    }
    return object.size();
}

QntNotationSubGroupItem::QntNotationSubGroupItem(QntNotationSubgroup *parent)
    : _parent(parent)
{
}

void QntNotationSubGroupItem::setTitle(const QString &title)
{
    if (title != _title)
        _title = title;
}

void QntNotationSubGroupItem::setTooltip(const QString &tooltip)
{
    if (tooltip != _tooltip)
        _tooltip = tooltip;
}

void QntNotationSubGroupItem::setDrawingTool(std::shared_ptr<VRDrawingTool> tool,
                                             const QntNotation *notation)
{
    // The same shared pointer returns at once, so neither the prototype flag nor the picture is
    // touched again.
    if (tool == _tool)
        return;
    _tool = std::move(tool);
    // A null tool or another tool kind is still stored, but the picture stays as it was.
    if (!_tool || !_tool->isKindOf<VRObjectCreationTool>())
        return;
    auto *creation = static_cast<VRObjectCreationTool *>(_tool.get());
    if (const VRObjectRef prototype = creation->prototype())
        prototype->setIsPrototype(true);
    // The palette is rebuilt often while its tools stay registered: render each tool once.
    if (!creation->cachedImage().isNull()) {
        // Reusing the cached picture skips rendering, so the render counter does not move.
        _icon = creation->cachedImage();
        return;
    }
    // On success updateImageWithNotation has already set _icon; a null result leaves the tool
    // uncached, so the next item using that tool tries again.
    const QImage image = updateImageWithNotation(notation);
    if (!image.isNull())
        creation->setCachedImage(image);
}

QImage QntNotationSubGroupItem::updateImageWithNotation(const QntNotation *notation)
{
    // The scratch drawing and its layer are destroyed on every return path.
    const std::unique_ptr<VRDrawing> drawing =
        VRDrawing::defaultDrawingWithSize(VRDrawing::isoA2PaperSize(false));
    auto *layer = drawing->activeLayerOfClass<VRObjectDrawingLayer>();
    if (!layer || !_tool || !_tool->isKindOf<VRObjectCreationTool>())
        return {};
    const VRObjectRef prototype = static_cast<VRObjectCreationTool *>(_tool.get())->prototype();
    if (!prototype)
        return {};

    // The shape drawn for the prototype: arrows are shown in their short form.
    VRObjectRef shape = prototype;
    if (prototype->isKindOf<QntElementArrow>()) {
        const auto &arrow = static_cast<const QntElementArrow &>(*prototype);
        // Adjustable arrows draw a copy of their style element; other arrows are rebuilt from
        // their ID under the notation's path; with no notation, or when that build fails, the
        // prototype itself is drawn.
        if (prototype->stringForKey(QStringLiteral("Kind"))
            == QLatin1String("ElementArrowAsAdjustableArrow")) {
            if (const auto element = arrow.elementFromStyle())
                shape = element->copy();
        } else if (notation) {
            if (VRObjectRef element =
                    QntElement::createWithElementId(prototype->ID(), notation->notationPath()))
                shape = element;
        }
    } else if (prototype->isKindOf<QntDecoratedSeparator>()) {
        // The copy means the resize below does not change the separator prototype.
        shape = prototype->copy();
    }
    if (!shape)
        return {};

    // The size comes from the prototype even when a different shape is drawn.
    const QSizeF size = originalSizeWithoutScale(*prototype);
    const bool isGroup = shape->isKindOf<VRShapeGroup>();
    if (!size.isEmpty()) {
        if (isGroup)
            shape->setState(1);
        shape->setSize(size);
        if (isGroup)
            shape->setState(0);
    }

    const QImage result = pictureOnLayer(shape, layer);
    if (result.isNull())
        return {};
    // Counted only once the picture is non-null.
    ++g_renderedImages;
    _icon = result;
    return result;
}

QImage QntNotationSubGroupItem::pictureOnLayer(const VRObjectRef &object,
                                               VRObjectDrawingLayer *layer)
{
    // The object must belong to the layer for the layer to draw it; its old container is put back
    // afterwards.
    VRDrawableContainer *oldContainer = object->container();
    object->setContainer(layer);
    VRUndoManager *undo = object->undoManager();
    // Undo registration is off only around the drawing call, so anything it changes is not
    // recorded.
    if (undo)
        undo->disableUndoRegistration();
    const QImage picture = layer->imageOfObject(*object);
    if (undo)
        undo->enableUndoRegistration();
    object->setContainer(oldContainer);
    if (picture.isNull() || picture.size().isEmpty())
        return {};
    // Repainting onto a transparent canvas of the same size gives a premultiplied ARGB picture
    // whatever format the layer produced.
    QImage result(picture.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(picture.size())), picture);
    painter.end();
    return result;
}

qint64 QntNotationSubGroupItem::renderedImageCount()
{
    return g_renderedImages.load();
}

void QntNotationSubGroupItem::observeRepresentedObjectRestyling(bool observe)
{
    // Dropping the old token first means repeated calls never leave two observers; a false flag or
    // no represented object just stops observing.
    m_restyleObserver.reset();
    if (!observe || !_representedObject)
        return;
    m_restyleObserver = NotificationCenter::defaultCenter().addObserver(
        kQntUpdateSubGroupItemNotification, _representedObject.get(),
        [this](const Notification &notification) { updateImageNotification(notification); });
}

void QntNotationSubGroupItem::updateImageNotification(const Notification &notification)
{
    // Matches on pointer identity with the represented object.
    if (!_representedObject || notification.object != _representedObject.get())
        return;
    // Only items held by a parts group react.
    auto *parts = dynamic_cast<QntShapePartsSubgroup *>(_parent);
    if (!parts)
        return;
    auto *document = VRInspectorBase::mainDocument();
    VRDrawing *drawing = document ? document->drawing() : nullptr;
    auto *layer = drawing ? drawing->activeLayerOfClass<VRObjectDrawingLayer>() : nullptr;
    VRObjectRef selection = layer ? layer->singleSelection() : nullptr;
    // isMemberOf skips only exact connectors, so subclasses of QntConnector still proceed.
    if (!selection || selection->isMemberOf<QntConnector>())
        return;
    if (selection->isKindOf<QntElementArrow>()) {
        // An arrow's parts are drawn inside its short form, at that form's own size.
        const auto shortForm = static_cast<const QntElementArrow &>(*selection).elementFromStyle();
        if (!shortForm)
            return;
        VRObjectRef copy = shortForm->copy();
        if (!copy)
            return;
        // The copy takes the short form's original size only when that size is not empty.
        if (!shortForm->originalSize().isEmpty())
            copy->setSize(shortForm->originalSize());
        selection = copy;
    }
    const QImage picture = parts->imageForObject(_representedObject, selection);
    if (picture.isNull())
        return;
    _icon = picture;
    // The parts group is told only after _icon holds the new picture.
    parts->itemImageDidChange(this);
}
