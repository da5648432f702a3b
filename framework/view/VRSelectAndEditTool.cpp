/*
 * Turns presses, drags, releases and double clicks in the drawing view into selection changes and
 * live edits of objects. A press only decides what a drag would do (m_pendingKind) and saves the
 * geometry of the objects involved in m_saved; m_drag stays Pending until the pointer has
 * travelled kDragThreshold view pixels, then takes that kind, and moves, resizes, rotations and
 * end drags open one undo group. Each drag step changes objects directly and refuses positions
 * beyond the coordinates a drawing holds. The release closes the group, names the undo step, posts
 * notifications and clears the per-press state.
 */
#include "framework/view/VRSelectAndEditTool.h"

#include "framework/view/QntConnectorTool.h"
#include "framework/view/VRDrawingView.h"
#include "framework/view/VRViewController.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntFacingEnds.h"
#include "framework/model/QntElementTable.h"
#include "framework/model/QntTextCell.h"
#include "framework/model/QntStickySpot.h"
#include "framework/view/VKInfoFloater.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/archive/VRArchiver.h"
#include "framework/base/VRConstants.h"
#include "framework/base/VRGeometry.h"

#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

VR_CLASS_IMPL_WITH(VRSelectAndEditTool, &VRDrawingTool::staticClass(), nullptr)

namespace {

// A press must travel this far (view pixels) before it counts as a drag.
constexpr int kDragThreshold = 3;
// View pixels around a connector end that pick it up.
constexpr double kEndPickDistance = 7.0;

// Puts one end of a connector on a spot (or free at a point, leaving it towards freeSide),
// recording the way back.
void setConnectorEnd(const std::shared_ptr<QntConnector> &connector, int which,
                     const std::shared_ptr<QntElement> &element, int spot, QPointF point,
                     VRRouteSide freeSide = VRRouteSide::Any)
{
    // An index of 0 means the start end; any other value means the far end.
    QntConnectorEndPoint *end = which == 0 ? connector->startEndPoint() : connector->endEndPoint();
    // The undo closure captures the end's current element, spot, point and side and calls this
    // same function with them, so undoing records the inverse in turn, which gives redo. The
    // element is held through a weak_ptr; if it has gone by then, lock() yields null and the end
    // comes back free at its old point.
    if (VRUndoManager *undo = connector->undoManager()) {
        std::weak_ptr<QntElement> oldElement = end->targetElement();
        const int oldSpot = end->spotIndex();
        const QPointF oldPoint = end->location();
        const VRRouteSide oldSide = end->freeSide();
        undo->registerUndo(
            connector.get(),
            "setConnectorEnd:", [connector, which, oldElement, oldSpot, oldPoint, oldSide] {
                setConnectorEnd(connector, which, oldElement.lock(), oldSpot, oldPoint, oldSide);
            });
    }
    // The end is detached before the point and side are set, so it is left free at point. It is
    // attached again only when an element is given and spot is 0 or more; a spot of -1 keeps it
    // free.
    end->attachTo(nullptr);
    end->setPoint(point);
    end->setFreeSide(freeSide);
    if (element && spot >= 0)
        end->attach(element, spot);
    connector->endsDidMove();
}

// Turns v by radians with the standard rotation matrix, for example (1, 0) by π/2 gives (0, 1). In
// Qt's downward y axis a positive angle turns clockwise on screen.
QPointF rotated(QPointF v, double radians)
{
    const double c = std::cos(radians), s = std::sin(radians);
    return {v.x() * c - v.y() * s, v.x() * s + v.y() * c};
}

} // namespace

namespace {
// The cell of a table under a drawing point.
std::shared_ptr<QntTextCell> cellAtPoint(QntElementTable &table, QPointF point)
{
    // Cells are tried in the table's order, and the first one whose hit test passes wins. Each one
    // is cast to QntTextCell without a check.
    for (const VRObjectRef &cell : table.cells()) {
        if (cell && cell->hitTest(point))
            return std::static_pointer_cast<QntTextCell>(cell);
    }
    return nullptr;
}

// A click in a table that is already the single selection picks the cell under it; with
// Shift the cell joins or leaves the cell selection. False when no cell was picked.
bool pickCell(VRObjectDrawingLayer &layer, const VRObjectRef &hit, QPointF point, bool shift)
{
    // A first click on a table selects the table itself; only a later click, once the table is the
    // sole selection, reaches its cells.
    if (!hit || !hit->isKindOf<QntElementTable>() || layer.singleSelection() != hit)
        return false;
    auto &table = static_cast<QntElementTable &>(*hit);
    const std::shared_ptr<QntTextCell> cell = cellAtPoint(table, point);
    if (!cell)
        return false;
    VRObjectList cells;
    // With Shift the cell toggles: it is removed if already chosen, otherwise appended to the
    // current cell selection.
    if (shift) {
        cells = table.selectedCells();
        if (cells.contains(cell))
            cells.removeAll(cell);
        else
            cells.append(cell);
    } else {
        cells = {cell};
    }
    table.selectCells(cells);
    table.notifyVisualChange();
    return true;
}
} // namespace

VRSelectAndEditTool::VRSelectAndEditTool() = default;
VRSelectAndEditTool::~VRSelectAndEditTool() = default;

void VRSelectAndEditTool::mousePressed(VRDrawingView &view, const VRToolEvent &event)
{
    // All per-press state starts afresh. Clearing m_saved keeps a previous gesture's objects from
    // being moved by this one.
    m_start = event.rawPoint;
    m_startView = event.viewPosition;
    m_saved.clear();
    m_changed = false;
    m_drag = Drag::Pending;
    m_pendingKind = Drag::None;
    m_layer = view.activeObjectLayer();
    // Without an active layer nothing can be selected, so the press starts no drag at all.
    if (!m_layer) {
        m_drag = Drag::None;
        return;
    }

    // The ends of a selected connector can be dragged to other elements.
    if (VRObjectRef single = m_layer->singleSelection();
        single && single->isKindOf<QntConnector>() && !single->isLocked()) {
        auto connector = std::static_pointer_cast<QntConnector>(single);
        // Both ends are tried, the start first, at a distance measured in view pixels so the pick
        // area stays the same at any zoom. For example, an end shown at (100, 100) and a press at
        // (104, 105) are about 6.4 apart, within 7, so that end is taken.
        for (int which = 0; which < 2; ++which) {
            QntConnectorEndPoint *end =
                which == 0 ? connector->startEndPoint() : connector->endEndPoint();
            const QPointF v = view.mapFromDrawing(end->location());
            if (std::hypot(v.x() - event.viewPosition.x(), v.y() - event.viewPosition.y())
                <= kEndPickDistance) {
                // The end's attachment as it was is kept so dropConnectorEnd can restore it before
                // recording the change as one step.
                m_connector = connector;
                m_connectorEnd = which;
                m_endElement = end->targetElement();
                m_endSpot = end->spotIndex();
                m_endPoint = end->location();
                m_endSide = end->freeSide();
                m_pendingKind = Drag::ConnectorEnd;
                return;
            }
        }
        // Ends are checked before the label, so an end lying over the label still wins the press.
        if (startLabelDrag(connector, event.rawPoint))
            return;
        // Elsewhere on a manual orthogonal route the press takes its middle run.
        if (connector->routing() == 1 && !connector->isCurve() && connector->mode() != 1
            && connector->hitTest(event.rawPoint)) {
            m_connector = connector;
            m_bendStart = connector->bendOffset();
            // The run nearest the press moves across itself only.
            const QPainterPath route = connector->path();
            // The route's elements are read as consecutive points, and the press is projected onto
            // each segment with t clamped to [0, 1]. For segment (0,0)–(10,0) and a press at
            // (4,3), t is 0.4, the nearest point is (4,0) and the distance is 3.
            double best = 1e300;
            // This axis is the one used when the route has fewer than two elements.
            m_bendAxis = QPointF(0, 1);
            for (int k = 1; k < route.elementCount(); ++k) {
                const QPointF p(route.elementAt(k - 1).x, route.elementAt(k - 1).y);
                const QPointF q(route.elementAt(k).x, route.elementAt(k).y);
                const QPointF pq = q - p;
                const double len2 = QPointF::dotProduct(pq, pq);
                const double t =
                    len2 > 0
                        ? std::clamp(QPointF::dotProduct(event.rawPoint - p, pq) / len2, 0.0, 1.0)
                        : 0.0;
                const QPointF on = p + t * pq;
                const double d =
                    std::hypot(event.rawPoint.x() - on.x(), event.rawPoint.y() - on.y());
                if (d < best) {
                    best = d;
                    // A mostly vertical run gets the axis (1, 0), so later drags apply only the x
                    // part of the pointer's travel, and a mostly horizontal one only the y part. A
                    // diagonal run, where |x| equals |y|, counts as horizontal.
                    m_bendAxis =
                        std::abs(pq.x()) < std::abs(pq.y()) ? QPointF(1, 0) : QPointF(0, 1);
                }
            }
            m_pendingKind = Drag::ConnectorBend;
            return;
        }
    }

    // Handles of the single selection come first: they sit on top of everything.
    VRObjectRef handleObject;
    const int handle = view.handleAtViewPoint(QPointF(event.viewPosition), &handleObject);
    if (handle >= 0 && handleObject) {
        m_handle = handle;
        // Handle 8 rotates; every other handle resizes. Only the handle's own object is saved,
        // since resizeTo and rotateTo work on the first saved entry alone.
        m_pendingKind = handle == 8 ? Drag::Rotate : Drag::Resize;
        m_saved.push_back(saved(handleObject));
        return;
    }

    VRObjectDrawingLayer *hitLayer = nullptr;
    VRObjectRef hit = view.objectAtPoint(event.rawPoint, &hitLayer);
    // The hit's layer becomes active before any selection change, so the selection below applies
    // to that layer.
    if (hit && hitLayer && hitLayer != m_layer) {
        // Clicking an object of another layer makes that layer active.
        view.drawing()->setActiveLayer(hitLayer);
        m_layer = hitLayer;
    }
    const bool shift = event.modifiers & Qt::ShiftModifier;
    // pickCell runs for plain clicks as well. A plain click that picks a cell still goes on to set
    // up a move of the table, while with Shift the press ends at the cell.
    if (pickCell(*m_layer, hit, event.rawPoint, shift) && shift) {
        m_drag = Drag::None;
        return;
    }
    if (!hit) {
        // A click on empty space clears the selection unless Shift is held, and starts a band of
        // zero size at the press.
        if (!shift)
            m_layer->deselectAll();
        m_pendingKind = Drag::RubberBand;
        m_band = QRectF(m_start, m_start);
        return;
    }
    if (shift) {
        // Shift on an already selected object removes it and starts no drag. A plain click on a
        // selected object leaves the whole selection in place so it can be dragged together.
        if (m_layer->isSelectedObject(*hit)) {
            m_layer->removeObjectFromSelection(hit);
            m_drag = Drag::None;
            return;
        }
        m_layer->addObjectToSelection(hit);
    } else if (!m_layer->isSelectedObject(*hit)) {
        m_layer->replaceSelectionWithObject(hit);
    }
    if (m_layer->countOfSelection() == 1)
        view.postShapeInfo(hit);
    // This covers a connector that has just become the sole selection; the check at the top only
    // caught one that was already selected.
    if (m_layer->countOfSelection() == 1 && hit->isKindOf<QntConnector>() && !hit->isLocked()
        && startLabelDrag(std::static_pointer_cast<QntConnector>(hit), event.rawPoint))
        return;
    m_pendingKind = Drag::Move;
    m_movedBy = QPointF();
    // m_startBounds, the union of the logical bounds, is what gets snapped. m_startReach spans the
    // reach bounds and is seeded from the first object rather than from an empty rectangle.
    for (const VRObjectRef &o : m_layer->selectedAvailableObjects())
        m_saved.push_back(saved(o));
    m_startBounds = QRectF();
    m_startReach = QRectF();
    for (qsizetype i = 0; i < m_saved.size(); ++i) {
        const VRObjectRef &o = m_saved.at(i).object;
        m_startBounds |= o->logicalBounds();
        const QRectF reach = o->reachBounds();
        m_startReach = i == 0 ? reach : vrSpanOfRects(m_startReach, reach);
    }
}

void VRSelectAndEditTool::mouseDragged(VRDrawingView &view, const VRToolEvent &event)
{
    if (m_drag == Drag::None)
        return;
    if (m_drag == Drag::Pending) {
        // The threshold is a Manhattan distance in view pixels: a travel of (2, 0) stays pending,
        // while (2, 1) starts the drag.
        if ((event.viewPosition - m_startView).manhattanLength() < kDragThreshold)
            return;
        m_drag = m_pendingKind;
        // When nothing movable was saved, a pending move becomes no drag at all.
        if (m_drag == Drag::Move && m_saved.isEmpty())
            m_drag = Drag::None;
        // Label, bend and rubber-band drags open no undo group. The first two record one step on
        // release, having changed the connector only through its live setters.
        if (m_drag == Drag::Move || m_drag == Drag::Resize || m_drag == Drag::Rotate
            || m_drag == Drag::ConnectorEnd)
            beginGesture(view);
    }
    switch (m_drag) {
    case Drag::Move:
        // Leaving the visible drawing takes the selection out, for another window to take.
        if (const QRect visible = view.visibleRegion().boundingRect();
            !visible.isEmpty() && !visible.contains(event.viewPosition)) {
            dragOut(view);
            return;
        }
        moveTo(view, event);
        break;
    case Drag::Resize: resizeTo(view, event); break;
    case Drag::Rotate: rotateTo(view, event); break;
    case Drag::ConnectorEnd: dragConnectorEnd(view, event); break;
    case Drag::ConnectorLabel:
        if (m_connector) {
            const QRectF before = m_connector->bounds();
            // The pointer minus the grab offset is taken as the label's centre, so the label keeps
            // its place under the pointer instead of jumping to it.
            m_connector->setLabelSettingsLive(
                m_connector->labelSettingsForCentre(event.rawPoint - m_labelGrab));
            view.updateDrawingRect(before | m_connector->bounds());
        }
        break;
    case Drag::ConnectorBend:
        if (m_connector) {
            const QRectF before = m_connector->bounds();
            const QPointF delta = event.rawPoint - m_start;
            // The pointer's travel is projected on the run's axis: with axis (0, 1), a travel of
            // (5, 8) adds (0, 8) to the starting offset.
            m_connector->setBendOffsetLive(
                m_bendStart + QPointF(delta.x() * m_bendAxis.x(), delta.y() * m_bendAxis.y()));
            view.updateDrawingRect(before | m_connector->bounds());
        }
        break;
    case Drag::RubberBand: {
        const QRectF old = m_band;
        // Normalising gives a positive size when the drag goes up or left. Repainting the old band
        // together with the new one erases the part a shrinking band leaves.
        m_band = QRectF(m_start, event.rawPoint).normalized();
        view.updateDrawingRect(old | m_band);
        break;
    }
    case Drag::None:
    case Drag::Pending: break;
    }
}

void VRSelectAndEditTool::mouseReleased(VRDrawingView &view, const VRToolEvent &event)
{
    // m_drag is cleared before the switch, so the tool is idle however a branch ends. A release
    // while still Pending, a click that never passed the threshold, changes nothing beyond what
    // the press selected.
    const Drag drag = m_drag;
    m_drag = Drag::None;
    switch (drag) {
    case Drag::Move:
        endGesture(view, QStringLiteral("Move"));
        view.clearGuides();
        // Notifications go out only when the objects actually moved.
        if (m_changed) {
            VRObjectList moved;
            for (const Saved &s : std::as_const(m_saved))
                moved.push_back(s.object);
            view.postObjectsMoved(moved);
            if (moved.size() == 1)
                view.postShapeInfo(moved.first());
        }
        break;
    case Drag::Resize:
        endGesture(view, QStringLiteral("Resize"));
        view.clearGuides();
        if (!m_saved.isEmpty())
            view.postShapeInfo(m_saved.first().object);
        break;
    case Drag::Rotate: endGesture(view, QStringLiteral("Rotate")); break;
    case Drag::ConnectorEnd:
        dropConnectorEnd(view, event);
        endGesture(view, QStringLiteral("Reconnect"));
        break;
    case Drag::ConnectorBend:
        if (m_connector) {
            // One undo step from where the drag began to where it ended.
            const QPointF end = m_connector->bendOffset();
            const QRectF before = m_connector->bounds();
            m_connector->setBendOffsetLive(m_bendStart);
            m_connector->setBendOffset(end);
            if (VRUndoManager *um = m_connector->undoManager())
                um->setActionName(QStringLiteral("Move Bend"));
            view.updateDrawingRect(before | m_connector->bounds());
            m_connector.reset();
        }
        break;
    case Drag::ConnectorLabel:
        if (m_connector) {
            // One undo step from where the label was to where it is dropped.
            const QntConnector::LabelSettings end = m_connector->labelSettings();
            const QRectF before = m_connector->bounds();
            m_connector->setLabelSettingsLive(m_labelStart);
            m_connector->setLabelSettings(end);
            // The step is named only when the label ends somewhere other than where it began.
            if (VRUndoManager *um = m_connector->undoManager(); um && !(end == m_labelStart))
                um->setActionName(QStringLiteral("Move Label"));
            view.updateDrawingRect(before | m_connector->bounds());
            m_connector.reset();
        }
        break;
    case Drag::RubberBand: {
        const QRectF band = QRectF(m_start, event.rawPoint).normalized();
        m_band = QRectF();
        view.updateDrawingRect(band);
        // On a locked layer, or with no layer, the band is only erased.
        if (!m_layer || m_layer->isLocked())
            break;
        VRObjectList inside;
        // Only unlocked objects lying wholly inside the band are taken. Pushing each to the front
        // turns the topmost-first list into bottom-first order.
        for (const VRObjectRef &o : m_layer->objectsInRect(band)) {
            if (!o->isLocked() && band.contains(o->logicalBounds()))
                inside.push_front(o); // objectsInRect is topmost first; keep z order
        }
        // With Shift the enclosed objects are added and nothing is removed; without it they
        // replace the selection.
        if (event.modifiers & Qt::ShiftModifier) {
            for (const VRObjectRef &o : std::as_const(inside))
                if (!m_layer->isSelectedObject(*o))
                    m_layer->addObjectToSelection(o);
        } else {
            m_layer->exchangeSelectionWithObjectsFromArray(inside);
        }
        if (m_layer->countOfSelection() == 1)
            view.postShapeInfo(m_layer->singleSelection());
        break;
    }
    case Drag::None:
    case Drag::Pending: break;
    }
    // This state is cleared whatever kind of drag ended.
    m_saved.clear();
    m_handle = -1;
    m_connector.reset();
}

void VRSelectAndEditTool::mouseDoubleClicked(VRDrawingView &view, const VRToolEvent &event)
{
    m_drag = Drag::None;
    // A double click never starts a drag, whatever the first press had set pending.
    VRObjectRef hit = view.objectAtPoint(event.rawPoint);
    if (!hit)
        return;
    // Inside a group element the sub-element under the pointer is highlighted.
    const VRClassInfo *elementClass = VRClassInfo::byName(u"QntElement");
    if (elementClass && hit->isKindOfClass(*elementClass)) {
        // The first part, in parts order, that is an element and lies under the pointer is
        // highlighted instead of having its text edited.
        for (const VRObjectRef &part : hit->parts()) {
            if (part->isKindOfClass(*elementClass) && part->hitTest(event.rawPoint)) {
                view.setHighlightedObject(part);
                return;
            }
        }
    }
    hit->setDblClickCount(2);
    // In a table the cell under the pointer is edited.
    if (hit->isKindOf<QntElementTable>()) {
        auto &table = static_cast<QntElementTable &>(*hit);
        // The cell becomes the table's only selected cell before its text is edited; a double
        // click outside every cell edits the table itself.
        if (const std::shared_ptr<QntTextCell> cell = cellAtPoint(table, event.rawPoint)) {
            table.selectCells({cell});
            view.editTextOfObject(cell);
            return;
        }
    }
    view.editTextOfObject(hit);
}

void VRSelectAndEditTool::paintOverlay(VRDrawingView &view, QPainter &painter) const
{
    if (m_drag != Drag::RubberBand || m_band.isEmpty())
        return;
    // The band is drawn in drawing units, so a width of 1 / scale keeps the outline one view pixel
    // wide at any zoom.
    QPen pen(QColor(40, 110, 220), 1.0 / view.scale());
    painter.setPen(pen);
    painter.setBrush(QColor(40, 110, 220, 40));
    painter.drawRect(m_band);
}

void VRSelectAndEditTool::dragOut(VRDrawingView &view)
{
    VRObjectDrawingLayer *layer = m_layer;
    VRObjectList objects;
    for (const Saved &s : std::as_const(m_saved))
        objects.push_back(s.object);
    // The objects go back where they were; the drag carries copies of them.
    const bool moved = m_changed;
    endGesture(view, QStringLiteral("Move"));
    if (moved) {
        if (VRUndoManager *undo = view.drawing()->undoManager(); undo && undo->canUndo())
            undo->undo();
        else
            for (const Saved &s : std::as_const(m_saved))
                s.object->setLocation(s.location);
    }
    view.clearGuides();
    m_drag = Drag::None;
    m_saved.clear();
    if (!layer || objects.isEmpty())
        return;
    VRObjectList copies;
    // Objects that give no copy are left out; with no copies there is no drag.
    for (const VRObjectRef &object : std::as_const(objects))
        if (VRObjectRef copy = object->copy())
            copies.push_back(copy);
    if (copies.isEmpty())
        return;
    auto *data = new QMimeData;
    // The copies are archived under the drawing's object type, and a single copy adds its own
    // extra pasteboard data.
    data->setData(kVRDrawableObjectPasteboardType, VRArchiver::objectsData(copies));
    if (copies.size() == 1)
        copies.first()->writeSupplementaryDataToPasteboard(data);
    QRectF bounds;
    for (const VRObjectRef &object : std::as_const(objects))
        bounds |= object->bounds();
    QPixmap picture;
    // An image is made only when the bounds are non-empty and both sides are under 4096 units; it
    // is rendered at one pixel per unit. The drag picture is scaled to fit 160×160 and never
    // enlarged, since the target size is bounded by the image's own.
    if (!bounds.isEmpty() && bounds.width() < 4096 && bounds.height() < 4096) {
        QImage image(bounds.size().toSize().expandedTo(QSize(1, 1)),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-bounds.topLeft());
        for (const VRObjectRef &object : std::as_const(objects))
            object->render(painter);
        painter.end();
        data->setImageData(image);
        picture = QPixmap::fromImage(image.scaled(QSize(160, 160).boundedTo(image.size()),
                                                  Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // Whoever takes the drop may ask the layer to remove the originals.
    layer->setDragPendingObjects(objects);
    auto *drag = new QDrag(&view);
    drag->setMimeData(data);
    if (!picture.isNull())
        drag->setPixmap(picture);
    // exec runs until the drop ends and proposes a copy by default. When nobody takes the drop,
    // the result is IgnoreAction, the pending list is emptied and the originals stay.
    const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    drag->deleteLater();
    if (result == Qt::IgnoreAction)
        layer->setDragPendingObjects({});
}

bool VRSelectAndEditTool::startLabelDrag(const std::shared_ptr<QntConnector> &connector,
                                         QPointF point)
{
    // The label is hit-tested in drawing coordinates. m_labelGrab is the press's offset from the
    // label's position, used by every later drag step.
    if (!connector || !connector->labelFrame().contains(point))
        return false;
    m_connector = connector;
    m_labelStart = connector->labelSettings();
    m_labelGrab = point - connector->labelPosition();
    m_pendingKind = Drag::ConnectorLabel;
    return true;
}

VRSelectAndEditTool::Saved VRSelectAndEditTool::saved(const VRObjectRef &object)
{
    // The centre is the object's origin mapped through its own and its parent's transform. Reach
    // is the distance from that centre to the farthest corner of the reach bounds: for a centre at
    // (0, 0) and reach bounds from (-3, -4) to (3, 4), it is 5.
    Saved s{object,          object->location(),
            object->size(),  object->offset(),
            object->angle(), object->transformIncludingParent().map(QPointF())};
    const QRectF reach = object->reachBounds();
    for (const QPointF corner :
         {reach.topLeft(), reach.topRight(), reach.bottomLeft(), reach.bottomRight()})
        s.reach =
            std::max(s.reach, std::hypot(corner.x() - s.centre.x(), corner.y() - s.centre.y()));
    return s;
}

bool VRSelectAndEditTool::nearTheDrawing(QPointF centre, double radius)
{
    // An infinite or NaN radius gives false, which sends the caller to the full check on each
    // object.
    return std::isfinite(radius)
           && nearTheDrawing(
               QRectF(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)));
}

bool VRSelectAndEditTool::nearTheDrawing(const QRectF &area)
{
    // Well inside the coordinates a drawing holds: whatever lies there fits, without asking
    // every object.
    const double near = VRDrawing::kMaximumCoordinate * 0.9;
    // This is only a quick test; false does not mean the area fails to fit, and callers then ask
    // the objects themselves.
    return area.left() >= -near && area.right() <= near && area.top() >= -near
           && area.bottom() <= near;
}

void VRSelectAndEditTool::refuseTooFarOut(VRDrawingView &view)
{
    // Told once a gesture; the objects stay where they last fitted.
    if (m_refusedTooFarOut)
        return;
    m_refusedTooFarOut = true;
    view.drawing()->refuseObjectsTooFarOut();
}

void VRSelectAndEditTool::beginGesture(VRDrawingView &view)
{
    // A new gesture may be refused again once; refuseTooFarOut checks this flag.
    m_refusedTooFarOut = false;
    view.drawing()->setDynamicQualityModulationEnabled(true);
    // m_grouping is set only when a group was opened, so endGesture closes only groups this tool
    // began.
    if (VRUndoManager *undo = view.drawing()->undoManager()) {
        undo->beginUndoGrouping();
        m_grouping = true;
    }
}

void VRSelectAndEditTool::endGesture(VRDrawingView &view, const QString &actionName)
{
    view.drawing()->setDynamicQualityModulationEnabled(false);
    if (m_sizeInfo)
        m_sizeInfo->orderOut();
    if (m_grouping) {
        if (VRUndoManager *undo = view.drawing()->undoManager()) {
            undo->endUndoGrouping();
            // The step is named only when something changed and the outermost group has just
            // closed.
            if (m_changed && undo->groupingLevel() == 0)
                undo->setActionName(actionName);
        }
        m_grouping = false;
    }
    view.updateDrawingRect(m_startBounds);
    view.update();
}

void VRSelectAndEditTool::moveTo(VRDrawingView &view, const VRToolEvent &event)
{
    // delta is the total travel since the press, while m_movedBy is what has already been applied,
    // so delta − m_movedBy is this event's step. If the previous delta was (10, 0) and this one is
    // (14, 2), connectors move by (4, 2) and other objects go to their saved location plus (14,
    // 2).
    QPointF delta = event.rawPoint - m_start;
    // Snap the moved bounds' corner to the grid, then to the other objects' edges and centres.
    const QPointF corner = m_startBounds.topLeft() + delta;
    // The grid correction is added to the whole delta: if snapToGrid returns (20, 10) for a corner
    // at (23, 7), delta gains (−3, 3).
    delta += view.snapToGrid(corner) - corner;
    VRObjectList moving;
    for (const Saved &s : std::as_const(m_saved))
        moving.push_back(s.object);
    delta += view.snapToGuides(m_startBounds.translated(delta), moving);
    // Objects stop where going on would take them beyond the coordinates a drawing holds.
    if (!nearTheDrawing(m_startReach.translated(delta))
        && !VRDrawing::holdsObjects(moving, delta - m_movedBy)) {
        refuseTooFarOut(view);
        return;
    }
    QRectF dirty;
    for (const Saved &s : std::as_const(m_saved)) {
        dirty |= s.object->bounds();
        // Connectors are moved by this step, while other objects are placed absolutely from their
        // saved location.
        if (s.object->isKindOf<QntConnector>())
            s.object->moveBy(delta - m_movedBy);
        else
            s.object->setLocation(s.location + delta);
        dirty |= s.object->bounds();
    }
    // Held objects, holders and curved ends are adjusted only after every selected object has its
    // new position.
    QntElement::carryHeldObjects(moving, delta - m_movedBy);
    QntElement::fitHoldersAcross(moving, delta - m_movedBy);
    QntFacingEnds::turnCurvedEndsToFace(moving);
    m_movedBy = delta;
    m_changed = m_changed || !delta.isNull();
    view.updateDrawingRect(dirty);
}

void VRSelectAndEditTool::resizeTo(VRDrawingView &view, const VRToolEvent &event)
{
    if (m_saved.isEmpty())
        return;
    const Saved &s = m_saved.first();
    const QPointF unit = VRDrawingView::handleUnitPosition(m_handle);
    const double hx = unit.x(), hy = unit.y();
    // The opposite handle stays where it is; work in the object's unrotated frame.
    const QPointF anchorLocal(-hx * s.size.width(), -hy * s.size.height());
    const QPointF anchor = s.centre + rotated(anchorLocal, s.angle);
    const QPointF point = view.snapToGrid(event.rawPoint);
    const QPointF d = rotated(point - anchor, -s.angle);
    double w = s.size.width(), h = s.size.height();
    // The side moving with the handle is the distance from the anchor along the handle's
    // direction, at least 1: a pointer 120 units beyond the anchor gives 120, and one behind it
    // gives 1.
    if (hx != 0)
        w = std::max(1.0, d.x() * (hx > 0 ? 1 : -1));
    if (hy != 0)
        h = std::max(1.0, d.y() * (hy > 0 ? 1 : -1));
    // Shift on a corner scales both sides by the larger factor: 100×50 dragged to 150×60 gives k =
    // 1.5 and so 150×75.
    if ((event.modifiers & Qt::ShiftModifier) && hx != 0 && hy != 0 && s.size.width() > 0
        && s.size.height() > 0) {
        const double k = std::max(w / s.size.width(), h / s.size.height());
        w = s.size.width() * k;
        h = s.size.height() * k;
    }
    const QPointF centreLocal(hx != 0 ? (hx > 0 ? w / 2 : -w / 2) : 0.0,
                              hy != 0 ? (hy > 0 ? h / 2 : -h / 2) : 0.0);
    // For edge handles the anchor lies on the centre line already.
    const QPointF newCentre = anchor + rotated(centreLocal, s.angle);
    // The saved offset, multiplied by the new size and turned by the angle, is added to the
    // centre, so an object whose location is not its centre lands where it should.
    const QPointF offsetShift =
        rotated(QPointF(s.offset.width() * w, s.offset.height() * h), s.angle);
    // Every point of the object scales about its centre by at most the larger of the two
    // factors; an object without width or height is always asked.
    const double scale = s.size.width() > 0 && s.size.height() > 0
                             ? std::max(w / s.size.width(), h / s.size.height())
                             : qInf();
    // The quick test uses the reach grown by the larger factor; otherwise the object tries the
    // same size and location and answers whether it would fit.
    if (!nearTheDrawing(newCentre, s.reach * scale)
        && !s.object->wouldFitTheDrawingAfter([&](VRDrawableObject &o) {
               o.setSize(QSizeF(w, h));
               o.setLocation(newCentre + offsetShift);
           })) {
        refuseTooFarOut(view);
        return;
    }
    QRectF dirty = s.object->bounds();
    s.object->setSize(QSizeF(w, h));
    s.object->setLocation(newCentre + offsetShift);
    dirty |= s.object->bounds();
    m_changed = true;
    view.updateDrawingRect(dirty);
    // The floater shows width × height in the drawing's units, 16 pixels from the pointer;
    // endGesture hides it.
    if (VRDrawableObject::displaysSizeInfoWhenDragging()) {
        if (!m_sizeInfo)
            m_sizeInfo = VKInfoFloater::infoFloater();
        VRDrawing *drawing = view.drawing();
        m_sizeInfo->setStringValue(QStringLiteral("%1 × %2").arg(
            drawing->formattedConvertedLength(w), drawing->formattedConvertedLength(h)));
        m_sizeInfo->setWindowOffset(QSizeF(16, 16));
        m_sizeInfo->positionNearPoint(QPointF(event.viewPosition), &view);
        m_sizeInfo->orderFront();
    }
}

void VRSelectAndEditTool::rotateTo(VRDrawingView &view, const VRToolEvent &event)
{
    if (m_saved.isEmpty())
        return;
    const Saved &s = m_saved.first();
    const QPointF v = event.rawPoint - s.centre;
    // A pointer on the centre gives no direction, so the angle is left as it is.
    if (v.manhattanLength() < 1e-6)
        return;
    // The handle sits above the centre: straight up is angle 0.
    double angle = std::atan2(v.y(), v.x()) + M_PI / 2;
    if (event.modifiers & Qt::ShiftModifier) {
        const double step = qDegreesToRadians(15.0);
        // Shift snaps to 15° steps, so 40° becomes 45°.
        angle = std::round(angle / step) * step;
    }
    // The angle is brought into the range (−π, π].
    while (angle > M_PI)
        angle -= 2 * M_PI;
    while (angle <= -M_PI)
        angle += 2 * M_PI;
    // Rotate about the centre, whatever the anchor.
    const auto turn = [&s, angle](VRDrawableObject &o) {
        o.setAngle(angle);
        const QPointF centreNow = o.transformIncludingParent().map(QPointF(0, 0));
        o.setLocation(o.location() + (s.centre - centreNow));
    };
    // A shape turns about its centre and stays within its reach of it; a path turns about its
    // bounds' centre and is then moved back by at most √2 times its reach: (1 + √2) in all.
    if (!nearTheDrawing(s.centre, s.reach * 2.5) && !s.object->wouldFitTheDrawingAfter(turn)) {
        refuseTooFarOut(view);
        return;
    }
    QRectF dirty = s.object->bounds();
    turn(*s.object);
    dirty |= s.object->bounds();
    m_changed = true;
    view.updateDrawingRect(dirty);
}

void VRSelectAndEditTool::dragConnectorEnd(VRDrawingView &view, const VRToolEvent &event)
{
    if (!m_connector)
        return;
    QntConnectorEndPoint *end =
        m_connectorEnd == 0 ? m_connector->startEndPoint() : m_connector->endEndPoint();
    const QRectF before = m_connector->bounds();
    // While dragged the end is free; the element under the pointer shows it would take it.
    end->attachTo(nullptr);
    // The end follows event.point, while the element is looked up at event.rawPoint.
    end->setPoint(event.point);
    m_connector->endsDidMove();
    std::shared_ptr<QntElement> over =
        QntConnectorTool::elementForConnectorEnd(view, event.rawPoint, m_connector.get());
    // Highlights change only when the element under the pointer changes. The last one is held
    // weakly, so one that has gone is simply not switched off.
    std::shared_ptr<QntElement> old = m_endHover.lock();
    if (old != over) {
        if (old)
            old->setHighlightedForConnectorSnapping(false);
        if (over)
            over->setHighlightedForConnectorSnapping(true);
        m_endHover = over;
    }
    m_changed = true;
    view.updateDrawingRect(before | m_connector->bounds());
}

void VRSelectAndEditTool::dropConnectorEnd(VRDrawingView &view, const VRToolEvent &event)
{
    if (!m_connector)
        return;
    if (std::shared_ptr<QntElement> hover = m_endHover.lock())
        hover->setHighlightedForConnectorSnapping(false);
    m_endHover.reset();
    QntConnectorEndPoint *end =
        m_connectorEnd == 0 ? m_connector->startEndPoint() : m_connector->endEndPoint();
    // Put the end back as it was first, so the one recorded step leads from there.
    end->setPoint(m_endPoint);
    end->setFreeSide(m_endSide);
    if (std::shared_ptr<QntElement> element = m_endElement.lock(); element && m_endSpot >= 0)
        end->attach(element, m_endSpot);
    const QRectF before = m_connector->bounds();
    std::shared_ptr<QntElement> target =
        QntConnectorTool::elementForConnectorEnd(view, event.rawPoint, m_connector.get());
    int spot = -1;
    if (target) {
        // The nearest sticky spot of the element takes the end. With no element, or no spot, the
        // spot stays −1 and the end is left free at event.point.
        if (std::shared_ptr<QntStickySpot> s = target->nearestStickySpot(event.rawPoint))
            spot = s->index();
    }
    // The change is recorded inside the gesture's undo group, which endGesture then names
    // Reconnect.
    setConnectorEnd(m_connector, m_connectorEnd, target, spot, event.point);
    view.updateDrawingRect(before | m_connector->bounds());
}
