/*
 * Manages the selection and the bulk edits of the objects that a drawing layer owns. The selection
 * is an ordered list of this layer's objects and is changed only through changeSelection. That
 * method filters the request, may record an undoable inverse and posts kVRLayerSelectionDidChange.
 * The convenience setters follow a process-wide undoable default, while deletion and removal
 * always record. Align, distribute, restack, lock and delete act on selected objects, wrap their
 * changes in one undo group, and name the action after the group ends. Duplication returns batches
 * of copies to the caller, and drag-out removal keeps index and object pairs so the objects can be
 * put back.
 */
#include "framework/model/VRObjectDrawingLayer.h"

#include "framework/routing/VRAutomaticLayout.h"

#include "framework/base/VRConstants.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntElement.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRShapeGroup.h"
#include "framework/undo/VRUndoManager.h"
#include "platform/NotificationCenter.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

VR_CLASS_IMPL(VRObjectDrawingLayer, VRObjectOwnerLayer)

namespace {
// This default is shared by every layer. It decides whether the convenience selection methods
// record undo.
bool g_selectionChangesAreUndoable = false;

// Adds each object and, recursively, every member of nested groups at any depth. The pointers
// serve only as identities for the deleted set.
void collectObjects(const VRObjectList &objects, QSet<const VRDrawableObject *> &into)
{
    for (const auto &o : objects) {
        into.insert(o.get());
        if (o->isKindOf<VRShapeGroup>())
            collectObjects(static_cast<const VRShapeGroup &>(*o).groupObjects(), into);
    }
}

// The connectors that stay (in the layer or in its groups) let go of the elements about to be
// deleted: each end on one of them is freed where it is, so that nothing names an element the
// drawing no longer holds. Undoable, with the deletion.
void freeEndsOnDeletedElements(const VRObjectList &objects,
                               const QSet<const VRDrawableObject *> &deleted)
{
    for (const auto &o : objects) {
        // Objects that are being deleted are skipped, since their own connectors go with them.
        if (deleted.contains(o.get()))
            continue;
        // Groups are searched too, because a connector inside a kept group can still point at a
        // deleted element.
        if (o->isKindOf<VRShapeGroup>()) {
            freeEndsOnDeletedElements(static_cast<const VRShapeGroup &>(*o).groupObjects(),
                                      deleted);
            continue;
        }
        if (!o->isKindOf<QntConnector>())
            continue;
        auto &connector = static_cast<QntConnector &>(*o);
        for (int which : {0, 1}) {
            const QntConnectorEndPoint *end =
                which == 0 ? connector.startEndPoint() : connector.endEndPoint();
            if (const auto element = end->targetElement();
                element && deleted.contains(element.get()))
                connector.reattachEnd(which, nullptr, -1);
        }
    }
}

} // namespace

VRObjectRef VRObjectDrawingLayer::singleSelection() const
{
    // Returns null when nothing is selected or when more than one object is selected.
    return m_selection.size() == 1 ? m_selection.first() : nullptr;
}

VRObjectList VRObjectDrawingLayer::selectedAvailableObjects() const
{
    VRObjectList result;
    // Hidden or locked objects stay selected but are left out here. Delete, align, distribute and
    // restack therefore never touch them.
    for (const auto &o : m_selection) {
        if (o->isVisible() && !o->isLocked())
            result.append(o);
    }
    return result;
}

bool VRObjectDrawingLayer::isSelectedObject(const VRDrawableObject &object) const
{
    // A linear scan that compares by identity, not by value.
    for (const auto &o : m_selection) {
        if (o.get() == &object)
            return true;
    }
    return false;
}

QRectF VRObjectDrawingLayer::selectionBounds() const
{
    QRectF r;
    for (const auto &o : m_selection)
        r = r.isNull() ? o->bounds() : r.united(o->bounds());
    return r;
}

void VRObjectDrawingLayer::postSelectionChanged()
{
    setNeedsDisplay();
    // The layer itself goes in both the "layer" and the "object" entries of the notification.
    QVariantMap info{{QStringLiteral("layer"), QVariant::fromValue(shared_from_this())},
                     {QStringLiteral("object"), QVariant::fromValue(shared_from_this())}};
    NotificationCenter::defaultCenter().post(kVRLayerSelectionDidChange, this, info);
}

void VRObjectDrawingLayer::changeSelection(const VRObjectList &requested, bool undoable,
                                           const QString &actionName)
{
    VRObjectList selection;
    // Drops null entries, objects held by another container and repeats, and keeps the order of
    // the request. For example, [a, b, a, x] with x in another layer gives [a, b].
    for (const auto &o : requested) {
        if (o && o->container() == this && !selection.contains(o))
            selection.append(o);
    }
    // An unchanged selection records no undo and posts nothing. The comparison depends on order,
    // so the same objects in a new order still count as a change.
    if (selection == m_selection)
        return;
    if (undoable) {
        const VRObjectList old = m_selection;
        // The inverse calls changeSelection with undoable true, so undoing it records the redo in
        // turn.
        recordLayerUndo(
            "exchangeSelectionWithObjectsFromArray:", actionName, [old, actionName](VRLayer &l) {
                static_cast<VRObjectDrawingLayer &>(l).changeSelection(old, true, actionName);
            });
    }
    m_selection = selection;
    postSelectionChanged();
}

void VRObjectDrawingLayer::addObjectToSelection(VRObjectRef object)
{
    if (!object || m_selection.contains(object))
        return;
    VRObjectList s = m_selection;
    s.append(object);
    changeSelection(s, g_selectionChangesAreUndoable, QStringLiteral("Selection Change"));
}

void VRObjectDrawingLayer::removeObjectFromSelection(const VRObjectRef &object)
{
    if (!m_selection.contains(object))
        return;
    VRObjectList s = m_selection;
    s.removeAll(object);
    changeSelection(s, g_selectionChangesAreUndoable, QStringLiteral("Selection Change"));
}

void VRObjectDrawingLayer::exchangeSelectionWithObjectsFromArray(const VRObjectList &objects)
{
    changeSelection(objects, g_selectionChangesAreUndoable, QStringLiteral("Selection Change"));
}

void VRObjectDrawingLayer::replaceSelectionWithObject(VRObjectRef object)
{
    // A null object clears the selection.
    changeSelection(object ? VRObjectList{object} : VRObjectList{}, g_selectionChangesAreUndoable,
                    QStringLiteral("Selection Change"));
}

void VRObjectDrawingLayer::deselectAll()
{
    changeSelection({}, g_selectionChangesAreUndoable, QStringLiteral("Selection Change"));
}

void VRObjectDrawingLayer::selectAll()
{
    changeSelection(availableObjects(), g_selectionChangesAreUndoable,
                    QStringLiteral("Selection Change"));
}

void VRObjectDrawingLayer::setSelectionVisible(bool visible)
{
    if (visible == m_selectionVisible)
        return;
    m_selectionVisible = visible;
    setNeedsDisplay();
    // The view scrolls only when the selection is being shown, something is selected and the layer
    // belongs to a drawing.
    if (visible && !m_selection.isEmpty() && drawing())
        drawing()->scrollToRect(selectionBounds());
}

void VRObjectDrawingLayer::deleteSelection(QObject *)
{
    // Only visible, unlocked selected objects are deleted. Hidden or locked ones remain in the
    // layer.
    const VRObjectList victims = selectedAvailableObjects();
    if (victims.isEmpty())
        return;
    VRUndoManager *um = undoManager();
    if (um)
        um->beginUndoGrouping();
    // The selection is cleared as an undoable step inside the same group, so undoing the delete
    // restores the selection along with the objects.
    changeSelection({}, true, QStringLiteral("Delete"));
    QSet<const VRDrawableObject *> deleted;
    // Group members are gathered too, so connector ends on elements inside a deleted group are
    // also freed.
    collectObjects(victims, deleted);
    // Connector ends are freed before the removal, while the elements are still in the layer.
    freeEndsOnDeletedElements(objects(), deleted);
    removeObjectsInArray(victims);
    if (um) {
        um->endUndoGrouping();
        // The action name is set after the group ends, so it applies to the whole delete.
        um->setActionName(QStringLiteral("Delete"));
    }
}

void VRObjectDrawingLayer::objectsWillBeRemoved(const VRObjectList &objects)
{
    // Keeps the selection in step when objects leave by any path. The change is always undoable,
    // with an empty action name.
    VRObjectList s = m_selection;
    bool changed = false;
    for (const auto &o : objects)
        changed |= s.removeAll(o) > 0;
    if (changed)
        changeSelection(s, true, QString());
}

QSet<const VRDrawableObject *> VRObjectDrawingLayer::objectsDrawnUnpictured() const
{
    // Returns the selected objects as a set, for constant-time membership tests.
    QSet<const VRDrawableObject *> selected;
    selected.reserve(m_selection.size());
    for (const auto &o : m_selection)
        selected.insert(o.get());
    return selected;
}

void VRObjectDrawingLayer::recordSelectionForUndo()
{
    // This is the first half of a two-step record. commitSelectionUndoWithActionName later
    // compares this snapshot with the current selection.
    m_recordedSelection = m_selection;
    m_selectionRecorded = true;
}

void VRObjectDrawingLayer::commitSelectionUndoWithActionName(const QString &actionName)
{
    // Without an earlier recordSelectionForUndo call, only the action name is set.
    if (m_selectionRecorded) {
        m_selectionRecorded = false;
        const VRObjectList old = m_recordedSelection;
        m_recordedSelection.clear();
        if (old != m_selection) {
            // Undo puts back the recorded selection; redo the present one.
            recordLayerUndo(
                "exchangeSelectionWithObjectsFromArray:", QString(), [old, actionName](VRLayer &l) {
                    static_cast<VRObjectDrawingLayer &>(l).changeSelection(old, true, actionName);
                });
        }
    }
    if (VRUndoManager *um = undoManager())
        um->setActionName(actionName);
}

void VRObjectDrawingLayer::setDefaultSelectionChangesAreUndoable(bool undoable)
{
    g_selectionChangesAreUndoable = undoable;
}

bool VRObjectDrawingLayer::defaultSelectionChangesAreUndoable()
{
    return g_selectionChangesAreUndoable;
}

VRObjectList VRObjectDrawingLayer::polarDuplicate(const VRObjectList &objects, QPointF centre,
                                                  int numberOfCopies, double incrementAngle,
                                                  bool rotateCopies) const
{
    // Zero or negative counts, too many objects, and a non-finite angle or centre all give an
    // empty list.
    if (numberOfCopies < 1 || makesTooManyObjects(objects.size(), numberOfCopies)
        || !std::isfinite(incrementAngle) || !std::isfinite(centre.x())
        || !std::isfinite(centre.y()))
        return {};
    QList<VRObjectList> batches;
    for (int k = 1; k <= numberOfCopies; ++k) {
        // Translating, rotating and translating back turns points about the centre. With centre
        // (0,0) and an angle of π/2, an object at (10,0) lands at (0,10).
        QTransform turn;
        turn.translate(centre.x(), centre.y());
        // Copy k is turned by k increments, so the copies step round from the original, which
        // stays at angle 0.
        turn.rotateRadians(k * incrementAngle);
        turn.translate(-centre.x(), -centre.y());
        VRObjectList &batch = batches.emplace_back();
        for (const auto &o : objects) {
            VRObjectRef c = o->copy();
            // A failed copy is skipped, so a batch can be shorter than the object list.
            if (!c)
                continue;
            if (rotateCopies)
                c->applyTransform(turn);
            else
                c->setLocation(turn.map(o->location()));
            batch.append(c);
        }
    }
    return copiesKeptApart(batches);
}

VRObjectList VRObjectDrawingLayer::copiesKeptApart(const QList<VRObjectList> &batches) const
{
    QntElement::separateHeldCopies(batches, this);
    VRObjectList result;
    // The result is flattened in copy order: all of copy 1, then all of copy 2, and so on.
    for (const VRObjectList &batch : batches)
        result += batch;
    return result;
}

bool VRObjectDrawingLayer::makesTooManyObjects(qsizetype objects, int numberOfCopies)
{
    // One copy of each object is never more than the drawing holds already.
    return numberOfCopies > kMaximumCopies
           || qint64(objects) * numberOfCopies
                  > std::max(qint64(kMaximumObjectsMade), qint64(objects));
}

VRObjectList VRObjectDrawingLayer::autoPolarDuplicate(const VRObjectRef &object,
                                                      QPointF centre) const
{
    if (!object)
        return {};
    // autoPolarCopyCount returns kMaximumCopies + 1 to mean too many, which is rejected here.
    const int n = autoPolarCopyCount(*object, centre);
    if (n < 1 || n > kMaximumCopies)
        return {};
    // Dividing by n + 1 spaces the n copies and the original evenly round the full circle. For n =
    // 5, the steps are 60°, so the copies sit at 60° to 300°.
    return polarDuplicate({object}, centre, n, 2 * M_PI / (n + 1), true);
}

int VRObjectDrawingLayer::autoPolarCopyCount(const VRDrawableObject &object, QPointF centre)
{
    // Example: an object 10 wide at distance 20 gives a circumference of about 125.66 and a
    // spacing of 12.5. floor(10.05) − 1 = 9 copies, with the 1 leaving room for the original.
    const QPointF d = object.location() - centre;
    const double circumference = 2 * M_PI * std::hypot(d.x(), d.y());
    const double width = object.size().width() * 1.25;
    // !(width > 0) also catches NaN and negative widths.
    if (!(width > 0) || !std::isfinite(circumference))
        return 0;
    // Counted as a double first: a huge circle would not fit an int.
    const double n = std::floor(circumference / width) - 1;
    // Written as !(n >= 1) so that NaN gives 0 as well.
    if (!(n >= 1))
        return 0;
    return n > kMaximumCopies ? kMaximumCopies + 1 : int(n);
}

VRObjectList VRObjectDrawingLayer::linearDuplicate(const VRObjectList &objects, QSizeF offset,
                                                   int numberOfCopies) const
{
    if (numberOfCopies < 1 || makesTooManyObjects(objects.size(), numberOfCopies)
        || !std::isfinite(offset.width()) || !std::isfinite(offset.height()))
        return {};
    QList<VRObjectList> batches;
    for (int k = 1; k <= numberOfCopies; ++k) {
        VRObjectList &batch = batches.emplace_back();
        for (const auto &o : objects) {
            VRObjectRef c = o->copy();
            if (!c)
                continue;
            // Copy k is moved k offsets from the original. With offset (10,5), copy 3 sits at
            // location + (30,15).
            c->setLocation(o->location() + QPointF(k * offset.width(), k * offset.height()));
            batch.append(c);
        }
    }
    return copiesKeptApart(batches);
}

bool VRObjectDrawingLayer::alignSelection(Alignment alignment)
{
    const VRObjectList objects = selectedAvailableObjects();
    // Fewer than two objects have nothing to align against.
    if (objects.size() < 2)
        return false;
    QRectF all;
    for (const auto &o : objects)
        all = all.isNull() ? o->logicalBounds() : all.united(o->logicalBounds());
    VRUndoManager *um = undoManager();
    if (um)
        um->beginUndoGrouping();
    for (const auto &o : objects) {
        const QRectF b = o->logicalBounds();
        QPointF delta;
        switch (alignment) {
        case Alignment::LeftEdges: delta.setX(all.left() - b.left()); break;
        case Alignment::HorizontalCentres: delta.setX(all.center().x() - b.center().x()); break;
        case Alignment::RightEdges: delta.setX(all.right() - b.right()); break;
        case Alignment::TopEdges: delta.setY(all.top() - b.top()); break;
        case Alignment::VerticalCentres: delta.setY(all.center().y() - b.center().y()); break;
        case Alignment::BottomEdges: delta.setY(all.bottom() - b.bottom()); break;
        }
        // Objects already in place are not moved, so they add no undo entry.
        if (!delta.isNull())
            o->moveBy(delta);
    }
    if (um) {
        um->endUndoGrouping();
        um->setActionName(QStringLiteral("Align"));
    }
    return true;
}

bool VRObjectDrawingLayer::distributeSelection(Qt::Orientation orientation)
{
    VRObjectList objects = selectedAvailableObjects();
    // Three or more objects are needed, because the two end objects stay put and only the ones
    // between have room to move.
    if (objects.size() < 3)
        return false;
    const bool vertical = orientation == Qt::Vertical;
    auto start = [vertical](const VRObjectRef &o) {
        const QRectF b = o->logicalBounds();
        return vertical ? b.top() : b.left();
    };
    auto extent = [vertical](const VRObjectRef &o) {
        const QRectF b = o->logicalBounds();
        return vertical ? b.height() : b.width();
    };
    // A stable sort keeps objects with equal starts in their selection order.
    std::stable_sort(
        objects.begin(), objects.end(),
        [&](const VRObjectRef &a, const VRObjectRef &b) { return start(a) < start(b); });
    double first = start(objects.first());
    double last = start(objects.last()) + extent(objects.last());
    // The far end is the furthest far edge of any object, not only of the one that starts last.
    for (const auto &o : objects)
        last = std::max(last, start(o) + extent(o));
    double total = 0;
    for (const auto &o : objects)
        total += extent(o);
    // The spare length is shared evenly between neighbours. With first 0, last 100 and extents 10,
    // 20 and 10, the gap is (100 − 0 − 40) / 2 = 30, giving starts 0, 40 and 90. When the objects
    // overlap more than the span allows, the gap is negative.
    const double gap = (last - first - total) / double(objects.size() - 1);
    VRUndoManager *um = undoManager();
    if (um)
        um->beginUndoGrouping();
    double position = first;
    // The first object's delta is zero, so it never moves.
    for (const auto &o : objects) {
        const double delta = position - start(o);
        if (delta != 0.0)
            o->moveBy(vertical ? QPointF(0, delta) : QPointF(delta, 0));
        position += extent(o) + gap;
    }
    if (um) {
        um->endUndoGrouping();
        um->setActionName(QStringLiteral("Distribute"));
    }
    return true;
}

bool VRObjectDrawingLayer::restackSelection(Restacking restacking)
{
    const VRObjectList selected = selectedAvailableObjects();
    if (selected.isEmpty())
        return false;
    // The selected objects bottom to top, so they keep their order among themselves.
    VRObjectList ordered;
    // This uses m_objects order, where index 0 is the bottom of the stack.
    for (const auto &o : std::as_const(m_objects)) {
        if (selected.contains(o))
            ordered.append(o);
    }
    const bool up = restacking == Restacking::ToFront || restacking == Restacking::Forward;
    // For upward moves, the topmost selected object is handled first, so each move is made from
    // the end the selection is travelling toward.
    if (up)
        std::reverse(ordered.begin(), ordered.end());
    // Where an object goes: the end of the list, or the place of the nearest unselected object
    // it overlaps in the direction of the move.
    const auto targetIndex = [&](const VRObjectRef &o) {
        // Forward and backward scan from the current index in the direction of the move for the
        // first visible, unselected object that overlaps. If none is found, the object stays where
        // it is.
        const int from = indexOfObject(o.get());
        if (restacking == Restacking::ToFront)
            return int(m_objects.size()) - 1;
        if (restacking == Restacking::ToBack)
            return 0;
        const QRectF area = o->bounds();
        const int step = up ? 1 : -1;
        for (int i = from + step; i >= 0 && i < int(m_objects.size()); i += step) {
            const VRObjectRef &other = m_objects.at(i);
            if (!isSelectedObject(*other) && other->isVisible() && other->bounds().intersects(area))
                return i;
        }
        return from;
    };
    // Indexed by int(restacking), so this relies on the Restacking values running 0 to 3 in this
    // order.
    static const char *const kNames[] = {"Bring to Front", "Bring Forward", "Send Backward",
                                         "Send to Back"};
    const QString name = QString::fromLatin1(kNames[int(restacking)]);
    VRUndoManager *um = undoManager();
    if (um)
        um->beginUndoGrouping();
    bool moved = false;
    // The next free slot at the front or the back. It steps inward after each object placed there.
    int edge = up ? int(m_objects.size()) - 1 : 0;
    for (const auto &o : std::as_const(ordered)) {
        const int from = indexOfObject(o.get());
        int to = targetIndex(o);
        // To the front or back the selection stacks up below or above what went first.
        if (restacking == Restacking::ToFront || restacking == Restacking::ToBack)
            to = up ? edge-- : edge++;
        if (to != from) {
            moveObjectToIndex(o, to);
            moved = true;
        }
    }
    if (um) {
        um->endUndoGrouping();
        // The group is always closed, but it is named only if something moved.
        if (moved)
            um->setActionName(name);
    }
    return moved;
}

bool VRObjectDrawingLayer::setSelectionLocked(bool locked)
{
    VRObjectList changing;
    for (const auto &o : std::as_const(m_selection)) {
        // Hidden selected objects are skipped, and so are those already in the requested lock
        // state.
        if (o->isVisible() && o->isLocked() != locked)
            changing.append(o);
    }
    if (changing.isEmpty())
        return false;
    VRUndoManager *um = undoManager();
    if (um)
        um->beginUndoGrouping();
    for (const auto &o : std::as_const(changing))
        o->setLocked(locked);
    if (um) {
        um->endUndoGrouping();
        um->setActionName(locked ? QStringLiteral("Lock") : QStringLiteral("Unlock"));
    }
    // The handles of a locked object look different.
    setNeedsDisplay();
    return true;
}

int VRObjectDrawingLayer::sequenceSelectionCount() const
{
    int count = 0;
    for (const auto &o : m_selection) {
        // Counts selected objects that have at least one userInfo key with the given prefix.
        const auto keys = o->userInfo().keys();
        if (std::any_of(keys.cbegin(), keys.cend(), [](const QString &k) {
                return k.startsWith(QLatin1String("SEQUENCE_DIAGRAM_"));
            }))
            ++count;
    }
    return count;
}

QImage VRObjectDrawingLayer::imageOfObject(const VRDrawableObject &object) const
{
    const QRectF b = object.bounds();
    // Sizes are rounded up so partial pixels are covered; bounds of 10.2×3.0 give 11×3 pixels.
    // Empty sizes and sides over 16384 give a null image.
    const QSize pixels(int(std::ceil(b.width())), int(std::ceil(b.height())));
    if (pixels.isEmpty() || pixels.width() > 16384 || pixels.height() > 16384)
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The top-left of the bounds is moved to pixel (0,0).
    painter.translate(-b.topLeft());
    object.render(painter);
    return image;
}

QStringList VRObjectDrawingLayer::pasteboardTypesForOperation(int operation) const
{
    // Operation 8 offers image and URI types in place of the info and plain-text types.
    if (operation == 8) {
        return {kVRDrawableObjectPasteboardType, QStringLiteral("image/png"),
                QStringLiteral("image/tiff"), QStringLiteral("image/jpeg"),
                QStringLiteral("text/uri-list")};
    }
    return {kVRDrawableObjectPasteboardType, kVRPasteboardInfoType, QStringLiteral("image/png"),
            QStringLiteral("text/plain")};
}

void VRObjectDrawingLayer::removeDragPendingObjects()
{
    // Each index is saved before removal so the object can go back to the same place.
    m_removedDragPending.clear();
    for (const auto &o : std::as_const(m_dragPending)) {
        const int index = indexOfObject(o.get());
        if (index >= 0)
            m_removedDragPending.append({index, o});
    }
    if (m_removedDragPending.isEmpty())
        return;
    VRUndoManager *um = undoManager();
    if (um)
        um->beginUndoGrouping();
    // Removes the whole pending list, including entries that were not found in the layer.
    removeObjectsInArray(m_dragPending);
    if (um) {
        um->endUndoGrouping();
        um->setActionName(QStringLiteral("Drag Out"));
    }
}

void VRObjectDrawingLayer::restoreAfterRemovingPengingDrag()
{
    VRUndoManager *um = undoManager();
    // With undo registration off, putting the objects back records no undo entry.
    if (um)
        um->disableUndoRegistration();
    for (const auto &r : std::as_const(m_removedDragPending))
        insertObjects({r.second}, r.first);
    if (um)
        um->enableUndoRegistration();
    m_removedDragPending.clear();
    // Both lists are emptied, so a second restore does nothing.
    m_dragPending.clear();
}

bool VRObjectDrawingLayer::layout(QObject *)
{
    VRAutomaticLayout layout(*this);
    // Any emptiness other than None returns false without computing a layout.
    if (layout.emptiness() != VRAutomaticLayout::Emptiness::None)
        return false;
    const VRResult<void> computed = layout.compute();
    if (!computed) {
        // A failed computation is logged and nothing is applied.
        qWarning("vr: automatic layout: %s", qPrintable(computed.errorMessage()));
        return false;
    }
    return layout.apply();
}

QVariant VRObjectDrawingLayer::valueForKey(const QString &key) const
{
    if (key == QLatin1String("selectionColour"))
        return m_selectionColour.isValid() ? QVariant(m_selectionColour) : QVariant();
    return VRObjectOwnerLayer::valueForKey(key);
}

bool VRObjectDrawingLayer::setValueForKey(const QVariant &value, const QString &key)
{
    if (key == QLatin1String("selectionColour")) {
        // A value that is not a colour converts to an invalid QColor, which clears the setting.
        setSelectionColour(value.value<QColor>());
        return true;
    }
    return VRObjectOwnerLayer::setValueForKey(value, key);
}

void VRObjectDrawingLayer::setSelectionColour(const QColor &colour)
{
    // An unchanged colour returns early and records no undo.
    if (colour == m_selectionColour)
        return;
    recordLayerUndo("setSelectionColour:", QStringLiteral("Change Selection Colour"),
                    [old = m_selectionColour](VRLayer &l) {
                        static_cast<VRObjectDrawingLayer &>(l).setSelectionColour(old);
                    });
    m_selectionColour = colour;
    setNeedsDisplay();
}

bool VRObjectDrawingLayer::layerMayBeDeleted() const
{
    return VRObjectOwnerLayer::layerMayBeDeleted();
}
