// VRDrawingView: finding objects under a point, the highlight, and what the view tells others.
#include "framework/view/VRDrawingView.h"

#include "framework/model/QntConnector.h"

#include "framework/view/VRViewController.h"
#include "framework/base/VRConstants.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"

// Looks for a hit in the active layer first. Only when the controller activates layers
// automatically does it then search the other layers in index order. A usable layer is visible,
// unlocked and an object layer, and hidden objects count as misses. layerOut is written only on a
// hit, and the result is null without a drawing.
VRObjectRef VRDrawingView::objectAtPoint(QPointF drawingPoint,
                                         VRObjectDrawingLayer **layerOut) const
{
    if (!m_drawing)
        return nullptr;
    auto usable = [](VRLayer *l) {
        return l && l->isVisible() && !l->isLocked() && l->isKindOf<VRObjectDrawingLayer>();
    };
    auto hitIn = [&](VRObjectDrawingLayer *layer) -> VRObjectRef {
        VRObjectRef hit = layer->hitTest(drawingPoint);
        return hit && hit->isVisible() ? hit : nullptr;
    };
    VRObjectDrawingLayer *active = activeObjectLayer();
    if (usable(active)) {
        if (VRObjectRef hit = hitIn(active)) {
            if (layerOut)
                *layerOut = active;
            return hit;
        }
    }
    if (!m_controller->activatesLayersAutomatically())
        return nullptr;
    for (int k = 0; k < m_drawing->countOfLayers(); ++k) {
        VRLayer *l = m_drawing->objectInLayersAtIndex(k);
        // The active layer was already tried above.
        if (l == active || !usable(l))
            continue;
        if (VRObjectRef hit = hitIn(static_cast<VRObjectDrawingLayer *>(l))) {
            if (layerOut)
                *layerOut = static_cast<VRObjectDrawingLayer *>(l);
            return hit;
        }
    }
    return nullptr;
}

QVariantList VRDrawingView::reportedGeometry(const VRDrawableObject &object) const
{
    // The position is the object's location (its centre) from the paper's margins, and the size
    // its own, unturned: the measures in which positions and sizes are shown and typed. An
    // object without a size of its own gives its bounds' size.
    const QSizeF own = object.size();
    // Example: an object whose own size is 0×20 reports its logical bounds' size instead.
    const QSizeF size = own.width() > 0 && own.height() > 0 ? own : object.logicalBounds().size();
    // Example: a location x of 120 with a left margin of 20 is reported as convertLength(100).
    return {m_drawing->convertLength(object.location().x() - m_drawing->leftMargin()),
            m_drawing->convertLength(object.location().y() - m_drawing->topMargin()),
            m_drawing->convertLength(size.width()), m_drawing->convertLength(size.height())};
}

void VRDrawingView::postShapeInfo(const VRObjectRef &object)
{
    if (!object || !m_drawing)
        return;
    const QVariantList geometry = reportedGeometry(*object);
    const double x = geometry.at(0).toDouble(), y = geometry.at(1).toDouble();
    const double w = geometry.at(2).toDouble(), h = geometry.at(3).toDouble();
    // The info line gives the top-left corner, named X0 and Y0 as for a multiple selection: the
    // inspectors' X and Y are the centre. Its size is theirs: the object's own box (an icon's
    // box holds its label below the picture), not what its outline happens to reach.
    const QSizeF own = object->size();
    const QSizeF offset = object->offset();
    // The own box is placed around the location, shifted by offset as fractions of its size.
    // Example: own 40×20, location (100, 50), offset (0, 0) gives a top-left of (80, 40); an
    // offset width of 0.5 moves the left edge to 60.
    const QRectF b = own.width() > 0 && own.height() > 0
                         ? QRectF(object->location()
                                      - QPointF((offset.width() + 0.5) * own.width(),
                                                (offset.height() + 0.5) * own.height()),
                                  own)
                         : object->logicalBounds();
    const QString info =
        QStringLiteral("W:%1 H:%2 X0:%3 Y0:%4")
            .arg(m_drawing->formattedConvertedLength(b.width()),
                 m_drawing->formattedConvertedLength(b.height()),
                 m_drawing->formattedConvertedLength(b.left() - m_drawing->leftMargin()),
                 m_drawing->formattedConvertedLength(b.top() - m_drawing->topMargin()));
    m_reportedObject = object;
    m_reportedGeometry = geometry;
    QVariantMap userInfo{
        {QStringLiteral("sender"), QVariant::fromValue(static_cast<QObject *>(this))},
        {QStringLiteral("info"), info},
        {QStringLiteral("x"), x},
        {QStringLiteral("y"), y},
        {QStringLiteral("width"), w},
        {QStringLiteral("height"), h}};
    NotificationCenter::defaultCenter().post(kQntShapeInfoUpdated, this, userInfo);
}

void VRDrawingView::postObjectsMoved(const VRObjectList &objects)
{
    if (objects.isEmpty())
        return;
    // The first QntElement in the list is used as the sender, falling back to the first object
    // when there is none.
    VRObjectRef first = objects.first();
    for (const VRObjectRef &o : objects) {
        if (isKindOfNamed(*o, u"QntElement")) {
            first = o;
            break;
        }
    }
    NotificationCenter::defaultCenter().post(kQntElementMovedNotification, first.get(),
                                             objectInfo(first));
}

void VRDrawingView::rightMouseUp(QPointF drawingPoint)
{
    VRObjectDrawingLayer *layer = nullptr;
    VRObjectRef hit = objectAtPoint(drawingPoint, &layer);
    VRObjectDrawingLayer *active = activeObjectLayer();
    // A miss, or a hit with no layer, deselects everything in the active layer.
    if (!hit || !layer) {
        if (active)
            active->deselectAll();
        return;
    }
    if (layer != active)
        m_drawing->setActiveLayer(layer);
    // The selection is replaced by the hit object unless that object already belongs to a
    // selection of several, so a right click on a multiple selection keeps it.
    if (!(layer->isSelectedObject(*hit) && layer->countOfSelection() > 1))
        layer->replaceSelectionWithObject(hit);
    NotificationCenter &nc = NotificationCenter::defaultCenter();
    // With several objects selected, one notification carries the whole selection and the
    // per-object notifications are skipped.
    if (layer->countOfSelection() > 1) {
        nc.post(kQntMultipleChangeStyleModeSelected, this,
                {{QStringLiteral("selection"), QVariant::fromValue(layer->selection())}});
        return;
    }
    if (isKindOfNamed(*hit, u"QntConnector")) {
        // The connector records the clicked point before its notification goes out.
        static_cast<QntConnector &>(*hit).setLastClickedPointAtAdornment(drawingPoint);
        nc.post(kQntConnectorRightMouseUpNotification, hit.get(), objectInfo(hit));
    } else
        nc.post(kQntElementRightMouseUpNotification, hit.get(), objectInfo(hit));
}

void VRDrawingView::setHighlightedObject(const VRObjectRef &object)
{
    // Setting the same object again repaints nothing and posts nothing, so no duplicate
    // notifications are sent.
    if (object == m_highlighted)
        return;
    // The old highlight's bounds are repainted so its frame, drawn by paintSelection, disappears.
    if (m_highlighted)
        updateDrawingRect(m_highlighted->bounds());
    m_highlighted = object;
    NotificationCenter &nc = NotificationCenter::defaultCenter();
    if (object) {
        updateDrawingRect(object->bounds());
        nc.post(kQntHighlightChangedNotification, object.get(), objectInfo(object));
    } else {
        // Clearing the highlight posts two notifications: the change with no sender object, then
        // the no-highlight notice from this view.
        nc.post(kQntHighlightChangedNotification, nullptr);
        nc.post(kQntNoHighlightNotification, this);
    }
}
