/*
 * Builds a notation subgroup that lists the parts of a selected element or connector, one item per
 * part, each with a small picture drawn from a copy of that part. The constructor picks the parts
 * and a parent object whose transform sizes each picture. createSubGroupItemsForObjects then makes
 * the items. imageForObject draws each picture on the parent's layer, else on the main document's
 * active layer, else on a throwaway default drawing. Items watch their object for restyling from
 * creation until the subgroup is destroyed, and itemImageDidChange passes their image changes on
 * to m_itemImageHandler.
 */
#include "library/QntShapePartsSubgroup.h"

#include "library/QntNotationSubGroupItem.h"

#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorArrow.h"
#include "framework/model/QntConnectorSkin.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntElementArrow.h"
#include "framework/model/VRDrawablePath.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/document/VRInspectorBase.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/model/VRShapeGroup.h"

#include <cmath>

namespace {

// Only shape groups have children here; any other object, or a null one, gives an empty list.
VRObjectList groupObjectsOf(const VRObjectRef &object)
{
    if (object && object->isKindOf<VRShapeGroup>())
        return static_cast<const VRShapeGroup &>(*object).groupObjects();
    return {};
}

} // namespace

QntShapePartsSubgroup::QntShapePartsSubgroup(const QString &title,
                                             const VRObjectRef &selectedElement)
    : QntNotationSubgroup(title)
{
    if (!selectedElement)
        return;
    VRObjectList parts;
    // Elements contribute their group's children and connectors contribute their parts(); any
    // other kind leaves the list empty, and the subgroup then gets no items.
    if (selectedElement->isKindOf<QntElement>())
        parts = groupObjectsOf(selectedElement);
    else if (selectedElement->isKindOf<QntConnector>())
        parts = selectedElement->parts();

    // isMemberOf matches QntConnector itself only, so subclasses of it fall through to the general
    // path below, using the parts gathered above.
    if (selectedElement->isMemberOf<QntConnector>()) {
        for (const VRObjectRef &part : std::as_const(parts)) {
            if (part->isKindOf<QntConnectorArrow>()) {
                // Arrowheads are shown at a common size: fitted into 50 by 50.
                VRObjectRef fitted = part->copy();
                const QSizeF size = part->size();
                if (size.width() > 0 && size.height() > 0) {
                    const double ratio = size.width() / size.height();
                    // The longer side becomes 50 and the aspect ratio is kept: a 20 by 10 arrow
                    // gives ratio 2 and becomes 50 by 25, while a 10 by 20 arrow gives 0.5 and
                    // becomes 25 by 50. A zero width or height leaves the copy at its own size.
                    fitted->setSize(ratio < 1 ? QSizeF(50 * ratio, 50) : QSizeF(50, 50 / ratio));
                }
                // The arrow's own children become the items, and they are sized against the fitted
                // copy rather than against the connector.
                createSubGroupItemsForObjects(groupObjectsOf(part), fitted, QString());
            } else if (part->isKindOf<QntConnectorSkin>()) {
                const auto &skin = static_cast<const QntConnectorSkin &>(*part);
                VRObjectList objects = skin.groupObjects();
                objects += skin.polySkin().elements;
                // The skin's group objects and its poly-skin elements are listed together, and the
                // icon of every one of them is drawn from the skin part itself.
                createSubGroupItemsForObjects(objects, selectedElement, QString(), part);
            } else {
                createSubGroupItemsForObjects({part}, selectedElement, QString());
            }
        }
        return;
    }
    // Arrow elements get tooltips telling which of their two states a part belongs to. Other
    // elements stop after their parts.
    const bool isArrow = selectedElement->isKindOf<QntElementArrow>();
    createSubGroupItemsForObjects(parts, selectedElement,
                                  isArrow ? QStringLiteral("Part of the arrow in long state")
                                          : QString());
    if (!isArrow)
        return;
    const auto shortForm =
        static_cast<const QntElementArrow &>(*selectedElement).elementFromStyle();
    if (!shortForm)
        return;
    // The short form's parts are sized against a copy of it, set to its original size when that
    // size is not empty.
    VRObjectRef parent = shortForm->copy();
    if (!shortForm->originalSize().isEmpty())
        parent->setSize(shortForm->originalSize());
    createSubGroupItemsForObjects(shortForm->groupObjects(), parent,
                                  QStringLiteral("Part of the arrow in short state"));
}

QntShapePartsSubgroup::~QntShapePartsSubgroup()
{
    // Ends the restyling observation that each item began in createSubGroupItemsForObjects.
    for (const ItemRef &item : children())
        item->observeRepresentedObjectRestyling(false);
}

void QntShapePartsSubgroup::createSubGroupItemsForObjects(const VRObjectList &objects,
                                                          const VRObjectRef &parentObject,
                                                          const QString &tooltip,
                                                          const VRObjectRef &objectForIcon)
{
    for (const VRObjectRef &object : objects) {
        auto item = std::make_shared<QntNotationSubGroupItem>(this);
        item->setRepresentedObject(object);
        item->setTooltip(tooltip);
        // When objectForIcon is given, it replaces the item's object only for drawing the picture;
        // the represented object stays the listed one.
        item->setImage(imageForObject(objectForIcon ? objectForIcon : object, parentObject));
        item->setSize(QSizeF(itemWidth(), QntNotationSubGroupItem::kItemHeight));
        item->observeRepresentedObjectRestyling(true);
        addItem(item);
    }
}

void QntShapePartsSubgroup::itemImageDidChange(QntNotationSubGroupItem *item) const
{
    // With no handler set, image changes are dropped.
    if (m_itemImageHandler)
        m_itemImageHandler(item);
}

QImage QntShapePartsSubgroup::imageForObject(const VRObjectRef &object,
                                             const VRObjectRef &parentObject) const
{
    if (!object)
        return {};
    // The parent's layer, else the current drawing's; a detached parent draws off-screen.
    VRObjectDrawingLayer *layer = nullptr;
    if (parentObject && parentObject->layer()
        && parentObject->layer()->isKindOf<VRObjectDrawingLayer>())
        layer = static_cast<VRObjectDrawingLayer *>(parentObject->layer());
    if (!layer) {
        auto *document = VRInspectorBase::mainDocument();
        if (document && document->drawing())
            layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    }
    // Holds the fallback drawing until pictureOnLayer has drawn on its layer; the drawing is
    // destroyed on return.
    std::unique_ptr<VRDrawing> offscreen;
    if (!layer) {
        offscreen = VRDrawing::defaultDrawingWithSize(VRDrawing::isoA2PaperSize(false));
        layer = offscreen->activeLayerOfClass<VRObjectDrawingLayer>();
    }
    if (!layer)
        return {};

    // Drawing works on a copy, so the resizing and reshaping below never touch the document's
    // object.
    VRObjectRef copy = object->copy();
    if (!copy)
        return {};
    if (parentObject
        && (parentObject->isKindOf<QntElement>() || parentObject->isKindOf<QntConnectorArrow>())) {
        // Shapes inside an element take their own transform including the parent. Everything else,
        // and every part of a connector arrow, takes the parent's transform. The bounding size
        // that the unit rectangle at the origin takes under that transform becomes the copy's
        // size.
        const QTransform transform =
            object->isKindOf<VRDrawableShape>() && !parentObject->isKindOf<QntConnectorArrow>()
                ? object->transformIncludingParent()
                : parentObject->transformIncludingParent();
        const QSizeF target =
            transform.map(VRDrawableShape::unitRectAtOrigin()).boundingRect().size();
        // Only objects that are exactly VRDrawablePath are turned into shapes; subclasses keep
        // their own kind.
        if (copy->isMemberOf<VRDrawablePath>()) {
            const auto &path = static_cast<const VRDrawablePath &>(*copy);
            const QRectF bounds = path.path().boundingRect();
            // A straight horizontal or vertical line has no area to become a shape: tilt it.
            if (bounds.width() == 0 || bounds.height() == 0)
                copy = VRDrawablePath::drawablePathWithBezierPath(
                    VRPath::rotatedPath(path.path(), M_PI / 10));
            if (copy && copy->isMemberOf<VRDrawablePath>())
                copy = static_cast<const VRDrawablePath &>(*copy).makeShape();
        }
        if (!copy)
            return {};
        // An empty target leaves the copy at its own size.
        if (!target.isEmpty())
            copy->setSize(target);
    }

    return QntNotationSubGroupItem::pictureOnLayer(copy, layer);
}
