#include "framework/routing/VRAvoidRouter.h"

#include "framework/routing/VRConnectorGeometry.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntStickySpot.h"
#include "framework/base/VRConstants.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectOwnerLayer.h"
#include "framework/model/VRShapeGroup.h"
#include "framework/undo/VRUndoManager.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPair>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const VRRouteParameters kDefaults;

// Elements are known by their identity as drawables, as the entries are.
QPair<const void *, int> keyOf(const QntElement &element, int spot)
{
    return {static_cast<const void *>(static_cast<const VRDrawableObject *>(&element)), spot};
}

bool isAutomatic(const QntConnector &connector)
{
    return connector.routing() == 3 || connector.routing() == 4;
}

const VRDrawableObject *enclosingObject(const VRDrawableObject &object)
{
    return dynamic_cast<const VRDrawableObject *>(object.container());
}

// Whether a route changes direction somewhere (points on one line do not).
bool turns(const QList<QPointF> &route)
{
    for (qsizetype k = 2; k < route.size(); ++k) {
        const QPointF u = route[k - 1] - route[k - 2], v = route[k] - route[k - 1];
        const double scale = std::abs(u.x()) + std::abs(u.y()) + std::abs(v.x()) + std::abs(v.y());
        if (std::abs(u.x() * v.y() - u.y() * v.x()) > 1e-9 * scale * scale)
            return true;
    }
    return false;
}

// Shown in the drawing: visible, in visible groups, on a visible layer.
bool isShown(const VRDrawableObject &object)
{
    for (const VRDrawableObject *o = &object; o; o = enclosingObject(*o))
        if (!o->isVisible())
            return false;
    const VRObjectOwnerLayer *layer = object.layer();
    return !layer || layer->isVisible();
}

// The shapes inside a group, nested groups and their shapes included; connectors are not
// obstacles.
void collectShapes(const VRShapeGroup &group, QList<std::shared_ptr<VRDrawableObject>> &shapes)
{
    for (const VRObjectRef &m : group.groupObjects()) {
        if (!m || m->isKindOf<QntConnector>() || !m->isKindOf<VRDrawableShape>())
            continue;
        shapes.append(m);
        if (m->isMemberOf<VRShapeGroup>())
            collectShapes(static_cast<const VRShapeGroup &>(*m), shapes);
    }
}

} // namespace

VRAvoidRouter::VRAvoidRouter(VRDrawing &drawing)
    : m_drawing(drawing)
    , m_timerContext(std::make_unique<QObject>())
{
    m_engine.setParameters(m_parameters);
    m_changeToken = NotificationCenter::defaultCenter().addObserver(
        kVRDrawableDidChangeNotification, nullptr,
        [this](const Notification &n) { objectDidChange(n.object); });
    m_layerToken = NotificationCenter::defaultCenter().addObserver(
        kVRLayerVisibleStateDidChange, nullptr,
        [this](const Notification &n) { layerVisibilityDidChange(n.object); });
    // The routes still to be laid for the steps are laid, and recorded with them, before one
    // is undone or redone; once it is, the routes it put back are the ones shown.
    for (const QString &name :
         {kVRUndoManagerWillUndoChangeNotification, kVRUndoManagerWillRedoChangeNotification})
        m_undoTokens.push_back(NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [this](const Notification &n) {
                // Routes still to be laid after an undo or redo belong to no step: those
                // shown stay, as the undo or redo to come puts back the others.
                const VRUndoManager *um = m_drawing.undoManager();
                if (n.object == um && !isHeld() && um->latestStep())
                    processPendingChanges();
            }));
    for (const QString &name :
         {kVRUndoManagerDidUndoChangeNotification, kVRUndoManagerDidRedoChangeNotification})
        m_undoTokens.push_back(NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [this](const Notification &n) {
                if (n.object == m_drawing.undoManager())
                    keepReplayedRoutes();
            }));
}

VRAvoidRouter::~VRAvoidRouter() = default;

void VRAvoidRouter::setRoutingParameter(int index, double value)
{
    if (!std::isfinite(value))
        return;
    const double v = value > 0 ? value : -1;
    switch (index) {
    case 0: m_parameters.segmentPenalty = v > 0 ? v : kDefaults.segmentPenalty; break;
    case 6: m_parameters.bufferDistance = v > 0 ? v : kDefaults.bufferDistance; break;
    case 7: m_parameters.nudgeDistance = v > 0 ? v : kDefaults.nudgeDistance; break;
    default: return;
    }
    applyParameters();
}

double VRAvoidRouter::routingParameter(int index) const
{
    switch (index) {
    case 0: return m_parameters.segmentPenalty;
    case 6: return m_parameters.bufferDistance;
    case 7: return m_parameters.nudgeDistance;
    default: return 0.0;
    }
}

void VRAvoidRouter::setRoutingOption(int index, bool value)
{
    if (index != 0)
        return;
    m_parameters.nudgeOrthogonalSegments = value;
    applyParameters();
}

bool VRAvoidRouter::routingOption(int index) const
{
    return index == 0 && m_parameters.nudgeOrthogonalSegments;
}

void VRAvoidRouter::takeDrawingSettings()
{
    if (m_drawing.shapeBufferDistance() > 0)
        setRoutingParameter(kShapeBufferDistance, m_drawing.shapeBufferDistance());
    if (m_drawing.segmentPenalty() > 0)
        setRoutingParameter(kSegmentPenalty, m_drawing.segmentPenalty());
    if (m_drawing.wasChangedFromDefaultNudgeOrthogonalSegments())
        setRoutingOption(kNudgeOrthogonalSegments, m_drawing.nudgeOrthogonalSegments());
}

void VRAvoidRouter::applyParameters()
{
    m_engine.setParameters(m_parameters);
    schedule();
}

VRAvoidRouter::Entry &VRAvoidRouter::enter(VRDrawableObject *object, bool connector, bool member)
{
    Entry &e = m_entries[object];
    e.object = object;
    e.connector = connector;
    e.member = member;
    if (e.id < 0) {
        e.id = m_nextId++;
        m_objectsById.insert(e.id, object);
    }
    return e;
}

QList<const VRAvoidRouter::Entry *> VRAvoidRouter::entriesInOrder() const
{
    QList<const Entry *> entries;
    entries.reserve(m_entries.size());
    for (const Entry &e : m_entries)
        entries.append(&e);
    std::sort(entries.begin(), entries.end(),
              [](const Entry *a, const Entry *b) { return a->id < b->id; });
    return entries;
}

VRRouteId VRAvoidRouter::routeIdOf(const VRDrawableObject *object) const
{
    const auto it = m_entries.constFind(object);
    return it == m_entries.cend() ? -1 : it->id;
}

void VRAvoidRouter::registerObject(VRDrawableObject *object)
{
    if (!object || object->isPrototype())
        return;
    if (object->isKindOf<QntConnector>()) {
        enter(object, true, false);
        updateConnector(static_cast<QntConnector &>(*object));
        return;
    }
    if (!object->isKindOf<VRDrawableShape>())
        return;
    enter(object, false, false);
    updateObstacle(*object);
    if (object->isMemberOf<VRShapeGroup>()) {
        m_groupMembers.insert(object, {});
        syncGroup(static_cast<VRShapeGroup &>(*object));
        // Members may still be on their way in (undo of an ungroup): looked at again later.
        m_staleGroups.insert(object);
        schedule();
    }
}

void VRAvoidRouter::unregisterObject(VRDrawableObject *object)
{
    auto it = m_entries.find(object);
    if (it == m_entries.end())
        return;
    const bool connector = it->connector;
    const VRRouteId id = it->id;
    m_entries.erase(it);
    m_objectsById.remove(id);
    if (connector) {
        m_engine.removeConnector(id);
        m_recordedConnectors.remove(static_cast<QntConnector *>(object));
        m_readRoutes.remove(static_cast<QntConnector *>(object));
        // The ends that shared its spots close up.
        const QList<SpotKey> changed =
            updateSpotMembership(static_cast<QntConnector &>(*object), false);
        for (const SpotKey &key : changed)
            for (QntConnector *member : m_spotMembers.value(key))
                submitRequest(*member);
    } else {
        m_engine.removeObstacle(id);
        forgetGroup(object);
    }
    schedule();
}

bool VRAvoidRouter::isRegistered(const VRDrawableObject *object) const
{
    return m_entries.contains(object);
}

void VRAvoidRouter::rerouteAll()
{
    for (const void *group : m_groupMembers.keys())
        m_staleGroups.insert(group);
    syncStaleGroups();
    for (const Entry *e : entriesInOrder()) {
        if (e->member)
            continue; // brought up to date with their groups
        if (e->connector)
            updateConnector(static_cast<QntConnector &>(*e->object));
        else
            updateObstacle(*e->object);
    }
    m_engine.routeAll();
    // routeAll reports only what changed; a forced reroute applies every automatic route.
    for (const Entry &e : std::as_const(m_entries)) {
        if (!e.connector)
            continue;
        auto &c = static_cast<QntConnector &>(*e.object);
        if (!isAutomatic(c))
            continue;
        const QList<QPointF> points = m_engine.route(e.id);
        if (points.size() >= 2)
            layRoute(c, points);
    }
}

void VRAvoidRouter::objectDidChange(const void *identity)
{
    auto it = m_entries.find(identity);
    if (it == m_entries.end())
        return;
    if (it->connector)
        return; // connectors report through the hook when their ends move
    updateObstacle(*it->object);
    // A group that moved or changed carries its shapes along. An undo or redo gives a group
    // back its shapes without a word (an ungroup undone): it is looked at again once the
    // step is replayed.
    if (m_groupMembers.contains(identity)) {
        syncGroup(static_cast<VRShapeGroup &>(*it->object));
        if (isReplaying())
            m_staleGroups.insert(identity);
    }
}

void VRAvoidRouter::layerVisibilityDidChange(const void *layer)
{
    for (const Entry *e : entriesInOrder()) {
        if (e->member)
            continue;
        const VRObjectOwnerLayer *owner = e->object->layer();
        if (!e->connector && owner && static_cast<const VRLayer *>(owner) == layer) {
            updateObstacle(*e->object);
            if (m_groupMembers.contains(e->object))
                m_staleGroups.insert(e->object);
        }
    }
    syncStaleGroups();
}

void VRAvoidRouter::updateObstacle(VRDrawableObject &object)
{
    const VRRouteId id = routeIdOf(&object);
    if (id < 0)
        return;
    if (!isShown(object)) {
        m_engine.removeObstacle(id);
    } else {
        const QRectF r = object.logicalBounds();
        if (!std::isfinite(r.width()) || !std::isfinite(r.height()))
            return;
        m_engine.setObstacle(id, r);
    }
    if (m_engine.hasPendingChanges())
        schedule();
}

void VRAvoidRouter::syncGroup(VRShapeGroup &group)
{
    const void *key = static_cast<const VRDrawableObject *>(&group);
    auto it = m_groupMembers.find(key);
    if (it == m_groupMembers.end())
        return;
    m_staleGroups.remove(key);
    QList<std::shared_ptr<VRDrawableObject>> shapes;
    collectShapes(group, shapes);
    QSet<const void *> now;
    for (const auto &shape : std::as_const(shapes))
        now.insert(shape.get());
    // Shapes gone from the group (or destroyed) are no obstacles of it any more; a shape that
    // went to a layer has its own entry there.
    for (const Member &old : std::as_const(*it)) {
        if (now.contains(old.identity) && !old.object.expired())
            continue;
        auto e = m_entries.find(old.identity);
        if (e != m_entries.end() && e->member) {
            m_engine.removeObstacle(e->id);
            m_objectsById.remove(e->id);
            m_entries.erase(e);
        }
    }
    QList<Member> kept;
    QSet<const void *> added;
    for (const auto &shape : std::as_const(shapes)) {
        auto e = m_entries.find(shape.get());
        if (e == m_entries.end()) {
            enter(shape.get(), false, true);
            added.insert(shape.get());
        } else if (!e->member) {
            continue;
        }
        kept.append({shape.get(), shape});
        updateObstacle(*shape);
    }
    *it = kept;
    if (added.isEmpty())
        return;
    // Connectors on the elements that just became shapes of their own leave them by their
    // spots' sides.
    QList<QntConnector *> attached;
    for (const Entry *e : entriesInOrder()) {
        if (!e->connector)
            continue;
        auto &c = static_cast<QntConnector &>(*e->object);
        const auto on = [&added](const QntConnectorEndPoint *end) {
            return added.contains(
                static_cast<const VRDrawableObject *>(end->targetElement().get()));
        };
        if (on(c.startEndPoint()) || on(c.endEndPoint()))
            attached.append(&c);
    }
    for (QntConnector *c : std::as_const(attached))
        updateConnector(*c);
}

void VRAvoidRouter::forgetGroup(const void *group)
{
    auto it = m_groupMembers.find(group);
    if (it == m_groupMembers.end())
        return;
    for (const Member &member : std::as_const(*it)) {
        auto e = m_entries.find(member.identity);
        if (e != m_entries.end() && e->member) {
            m_engine.removeObstacle(e->id);
            m_objectsById.remove(e->id);
            m_entries.erase(e);
        }
    }
    m_groupMembers.erase(it);
    m_staleGroups.remove(group);
}

void VRAvoidRouter::syncStaleGroups()
{
    if (m_staleGroups.isEmpty())
        return;
    // In the order of the groups' registration: the shapes they bring get their ids so.
    QList<const Entry *> stale;
    for (const void *group : std::as_const(m_staleGroups)) {
        const auto it = m_entries.constFind(group);
        if (it != m_entries.cend())
            stale.append(&*it);
    }
    m_staleGroups.clear();
    std::sort(stale.begin(), stale.end(),
              [](const Entry *a, const Entry *b) { return a->id < b->id; });
    QList<VRDrawableObject *> groups;
    for (const Entry *e : std::as_const(stale))
        groups.append(e->object);
    for (VRDrawableObject *group : std::as_const(groups))
        if (m_entries.contains(group))
            syncGroup(static_cast<VRShapeGroup &>(*group));
}

void VRAvoidRouter::updateConnector(QntConnector &connector)
{
    const bool routed = isAutomatic(connector);
    if (!routed)
        m_engine.removeConnector(routeIdOf(&connector));
    const QList<SpotKey> changed = updateSpotMembership(connector, routed);
    if (routed)
        submitRequest(connector);
    for (const SpotKey &key : changed) {
        for (QntConnector *member : m_spotMembers.value(key))
            if (member != &connector)
                submitRequest(*member);
    }
    schedule();
}

QList<VRAvoidRouter::SpotKey> VRAvoidRouter::updateSpotMembership(QntConnector &connector,
                                                                  bool routed)
{
    QList<SpotKey> keys;
    if (routed) {
        for (const QntConnectorEndPoint *end :
             {connector.startEndPoint(), connector.endEndPoint()}) {
            std::shared_ptr<QntElement> element = end->targetElement();
            if (element && end->targetStickySpot() && m_entries.contains(element.get()))
                keys.append(keyOf(*element, end->spotIndex()));
        }
    }
    const QList<SpotKey> old = m_connectorSpots.value(&connector);
    if (old == keys)
        return keys; // the members' order may follow the moved other end
    for (const SpotKey &key : old) {
        auto it = m_spotMembers.find(key);
        if (it == m_spotMembers.end())
            continue;
        it->removeAll(&connector);
        if (it->isEmpty())
            m_spotMembers.erase(it);
    }
    for (const SpotKey &key : std::as_const(keys)) {
        QList<QntConnector *> &members = m_spotMembers[key];
        if (!members.contains(&connector))
            members.append(&connector);
    }
    if (keys.isEmpty())
        m_connectorSpots.remove(&connector);
    else
        m_connectorSpots.insert(&connector, keys);
    QList<SpotKey> changed = old;
    for (const SpotKey &key : std::as_const(keys))
        if (!changed.contains(key))
            changed.append(key);
    return changed;
}

QPointF VRAvoidRouter::spreadEndPoint(const QntConnector &connector, QPointF spot,
                                      const SpotKey &key) const
{
    const QList<QntConnector *> members = m_spotMembers.value(key);
    if (members.size() < 2)
        return spot;
    const auto *element = static_cast<const VRDrawableObject *>(key.first);
    const QRectF bounds = element->logicalBounds();
    const VRRouteSide side = VRConnectorGeometry::sideOf(bounds, spot);
    const bool horizontal = side == VRRouteSide::Top || side == VRRouteSide::Bottom;
    // Members in the order of where their other ends lie along the side, so they do not cross.
    const auto otherEnd = [&key](const QntConnector *c) {
        const QntConnectorEndPoint *s = c->startEndPoint();
        const std::shared_ptr<QntElement> element = s->targetElement();
        const bool startHere = element && keyOf(*element, s->spotIndex()) == key;
        return (startHere ? c->endEndPoint() : s)->location();
    };
    // Ends whose other ends lie level go in the order of the connectors' ids.
    struct Member {
        double along;
        VRRouteId id;
        const QntConnector *connector;
    };
    QList<Member> order;
    order.reserve(members.size());
    for (const QntConnector *member : members) {
        const QPointF p = otherEnd(member);
        order.append({horizontal ? p.x() : p.y(), routeIdOf(member), member});
    }
    std::sort(order.begin(), order.end(), [](const Member &a, const Member &b) {
        return a.along != b.along ? a.along < b.along : a.id < b.id;
    });
    int rank = 0;
    for (int i = 0; i < order.size(); ++i)
        if (order.at(i).connector == &connector)
            rank = i;
    const int n = int(members.size());
    const double length = horizontal ? bounds.width() : bounds.height();
    const double gap = std::min(kEndSpacing, length * 0.8 / std::max(1, n - 1));
    double shift = (rank - (n - 1) / 2.0) * gap;
    const double lo = horizontal ? bounds.left() : bounds.top();
    const double hi = horizontal ? bounds.right() : bounds.bottom();
    const double at = (horizontal ? spot.x() : spot.y()) + shift;
    shift = std::clamp(at, lo + 1, hi - 1) - (horizontal ? spot.x() : spot.y());
    return horizontal ? QPointF(spot.x() + shift, spot.y()) : QPointF(spot.x(), spot.y() + shift);
}

VRRouteEnd VRAvoidRouter::routeEnd(const QntConnector &connector, const QntConnectorEndPoint &point,
                                   bool spread) const
{
    VRRouteEnd e;
    e.point = point.location();
    e.side = point.freeSide();
    std::shared_ptr<QntElement> element = point.targetElement();
    if (element && point.targetStickySpot() && m_entries.contains(element.get())) {
        e.shape = routeIdOf(element.get());
        // A spot inside the element leaves through whichever side the router finds best.
        const QRectF bounds = element->logicalBounds();
        const bool inside = bounds.adjusted(1e-6, 1e-6, -1e-6, -1e-6).contains(e.point);
        e.side = inside ? VRRouteSide::Any : VRConnectorGeometry::sideOf(bounds, e.point);
        if (inside || !spread)
            return e;
        e.point = spreadEndPoint(connector, e.point, keyOf(*element, point.spotIndex()));
    } else if (element && point.targetStickySpot()) {
        // An element the router does not know as a shape: the end leaves it straight out of
        // the side its spot is on.
        const QRectF bounds = element->logicalBounds();
        if (!bounds.adjusted(1e-6, 1e-6, -1e-6, -1e-6).contains(e.point))
            e.side = VRConnectorGeometry::sideOf(bounds, e.point);
    }
    return e;
}

void VRAvoidRouter::submitRequest(QntConnector &connector)
{
    if (!isAutomatic(connector) || !m_entries.contains(&connector))
        return;
    VRRouteRequest request;
    request.kind = connector.routing() == 4 ? VRRouteKind::Polyline : VRRouteKind::Orthogonal;
    request.start = routeEnd(connector, *connector.startEndPoint(), true);
    request.end = routeEnd(connector, *connector.endEndPoint(), true);
    const VRRouteId id = routeIdOf(&connector);
    // A route the connector comes with (copied with it, or read from a file) is taken when it
    // meets its ends and the router could have laid it where it lies now; a copy's route that
    // runs through a shape there (a copy pasted beside its original) is laid anew. A route read
    // from a file is the one the drawing showed when it turns (a router laid it); a straight
    // one is laid anew when it could not have been laid (a file saved before its routes were
    // laid: straight across the shapes).
    const auto read = m_readRoutes.find(&connector);
    const bool isRead = read != m_readRoutes.end();
    bool keeps = connector.takeLaidRoute();
    const QList<QPointF> laid =
        keeps || isRead ? VRConnectorGeometry::pointsOf(connector.path()) : QList<QPointF>();
    // A connector read (one of a layer's own) is asked once, when it comes, whether its route
    // meets its ends.
    keeps = keeps
            || (isRead && *read == ReadRoute::Unasked && !connector.isCurve()
                && connector.laidRouteMeetsEnds(laid));
    const bool takes = keeps && ((isRead && turns(laid)) || m_engine.couldHaveLaid(request, laid));
    if (isRead) {
        // Asked once; nothing moves while the drawing is read, and the route is taken again as
        // the ends' spots fill and the request changes.
        if (*read == ReadRoute::Unasked)
            *read = takes ? ReadRoute::Taken : ReadRoute::Laid;
        if (*read == ReadRoute::Taken) {
            m_engine.setConnectorRoute(id, request, laid, VRConnectorRouter::Laid::AsItLies);
            return;
        }
    }
    if (takes)
        m_engine.setConnectorRoute(id, request, laid);
    else
        m_engine.setConnector(id, request);
}

QList<QPointF> VRAvoidRouter::routeInsideGroup(QntConnector &connector)
{
    if (!isAutomatic(connector) || m_drawing.avoidRouterIsDisabled()
        || connector.drawing() != &m_drawing)
        return {};
    // The group that lies in the layer holds the shapes the route goes round.
    const VRDrawableObject *outermost = &connector;
    while (const VRDrawableObject *up = enclosingObject(*outermost))
        outermost = up;
    auto it = m_entries.find(outermost);
    if (outermost == &connector || it == m_entries.end() || !m_groupMembers.contains(outermost))
        return {};
    syncGroup(static_cast<VRShapeGroup &>(*it->object));
    VRRouteRequest request;
    request.kind = connector.routing() == 4 ? VRRouteKind::Polyline : VRRouteKind::Orthogonal;
    request.start = routeEnd(connector, *connector.startEndPoint(), false);
    request.end = routeEnd(connector, *connector.endEndPoint(), false);
    // A free end inside a group lies in the group's content coordinates.
    const QTransform toDrawing = connector.container()->contentTransform();
    if (!connector.startEndPoint()->targetStickySpot())
        request.start.point = toDrawing.map(request.start.point);
    if (!connector.endEndPoint()->targetStickySpot())
        request.end.point = toDrawing.map(request.end.point);
    return m_engine.routeOnce(request);
}

bool VRAvoidRouter::routeConnector(QntConnector &connector)
{
    if (!isAutomatic(connector))
        return false;
    if (!m_entries.contains(&connector)) {
        // Not in a layer of this drawing yet: route it at once, on its own.
        if (connector.layer() && connector.drawing() == &m_drawing) {
            registerObject(&connector);
        } else {
            return false;
        }
    }
    updateConnector(connector);
    // A connector without any route yet gets one immediately, so it never shows empty (one
    // read from a file gets it with the others once the reading is done).
    if (connector.path().isEmpty() && !isHeld() && !isReplaying())
        processPendingChanges();
    return true;
}

bool VRAvoidRouter::routeReadConnector(QntConnector &connector)
{
    if (isHeld() && isAutomatic(connector))
        m_readRoutes.insert(&connector, ReadRoute::Unasked);
    return routeConnector(connector);
}

void VRAvoidRouter::schedule()
{
    if (m_scheduled || isHeld())
        return;
    m_scheduled = true;
    QTimer::singleShot(0, m_timerContext.get(), [this] { applyPendingChanges(m_turnMs); });
}

bool VRAvoidRouter::hasPendingChanges() const
{
    return m_engine.hasPendingChanges() || !m_unappliedRoutes.empty();
}

VRAvoidRouter::Hold::Hold(VRAvoidRouter &router)
    : m_router(router)
{
    ++m_router.m_holds;
}

VRAvoidRouter::Hold::~Hold()
{
    if (--m_router.m_holds == 0) {
        m_router.m_readRoutes.clear();
        m_router.schedule();
    }
}

void VRAvoidRouter::processPendingChanges()
{
    applyPendingChanges(-1);
}

void VRAvoidRouter::applyPendingChanges(qint64 timeLimitMs)
{
    m_scheduled = false;
    if (isHeld())
        return; // scheduled again when the hold ends
    QElapsedTimer clock;
    clock.start();
    syncStaleGroups();
    if (m_drawing.avoidRouterIsDisabled())
        return;
    QList<VRRouteId> changed = m_engine.update(timeLimitMs);
    if (timeLimitMs < 0) {
        // What changed while an update begun in turns was under way.
        while (m_engine.hasPendingChanges())
            changed += m_engine.update();
    }
    m_unappliedRoutes.insert(m_unappliedRoutes.end(), changed.cbegin(), changed.cend());
    // The connectors take their new paths in the order the engine gave them, as many as the
    // time allows (one at least): setting a whole drawing's paths at once would keep input
    // waiting.
    size_t applied = 0;
    for (; applied < m_unappliedRoutes.size(); ++applied) {
        if (applied > 0 && timeLimitMs >= 0 && clock.elapsed() >= timeLimitMs)
            break;
        const VRRouteId id = m_unappliedRoutes[applied];
        const auto object = m_objectsById.constFind(id);
        if (object == m_objectsById.cend())
            continue;
        auto it = m_entries.find(*object);
        if (it == m_entries.end() || !it->connector)
            continue;
        auto &c = static_cast<QntConnector &>(*it->object);
        if (!isAutomatic(c))
            continue;
        const QList<QPointF> points = m_engine.route(id);
        if (points.size() >= 2)
            layRoute(c, points);
    }
    m_unappliedRoutes.erase(m_unappliedRoutes.begin(),
                            m_unappliedRoutes.begin() + std::ptrdiff_t(applied));
    // The rest in the next turn, after the input that came meanwhile.
    if (hasPendingChanges())
        schedule();
}

void VRAvoidRouter::layRoute(QntConnector &connector, const QList<QPointF> &points)
{
    const QPainterPath path = VRConnectorGeometry::pathThrough(points, connector.isCurve());
    if (path != connector.path())
        recordRoute(connector, connector.path(), true);
    connector.setRoutedPath(path);
}

void VRAvoidRouter::recordRoute(QntConnector &connector, const QPainterPath &path,
                                bool withLatestStep)
{
    VRUndoManager *um = m_drawing.undoManager();
    if (!um || connector.isPrototype())
        return;
    if (withLatestStep) {
        // Laid after an undo or redo, or before any step: nothing to record it with.
        if (um->isUndoing() || um->isRedoing())
            return;
        const std::shared_ptr<const VKUndoGroup> step = um->latestStep();
        if (!step)
            return;
        if (m_recordedStep.lock() != step) {
            m_recordedStep = step;
            m_recordedConnectors.clear();
        }
        if (m_recordedConnectors.contains(&connector))
            return;
        m_recordedConnectors.insert(&connector);
    } else if (!um->isUndoRegistrationEnabled()) {
        return;
    }
    std::weak_ptr<VRDrawableObject> weak = connector.weak_from_this();
    if (weak.expired())
        return;
    auto putBack = [weak, path] {
        const std::shared_ptr<VRDrawableObject> object = weak.lock();
        if (!object)
            return;
        auto &c = static_cast<QntConnector &>(*object);
        if (VRDrawing *d = c.drawing())
            d->avoidRouter()->putBackRoute(c, path);
        else
            c.setRoutedPath(path);
    };
    if (withLatestStep)
        um->registerUndoTaskWithLatestStep(&connector, QStringLiteral("setRoutedPath:"),
                                           std::move(putBack));
    else
        um->registerUndo(&connector, "setRoutedPath:", std::move(putBack));
}

void VRAvoidRouter::putBackRoute(QntConnector &connector, const QPainterPath &path)
{
    recordRoute(connector, connector.path(), false);
    connector.setRoutedPath(path);
    m_replayed.insert(&connector);
}

bool VRAvoidRouter::isReplaying() const
{
    const VRUndoManager *um = m_drawing.undoManager();
    return um && (um->isUndoing() || um->isRedoing());
}

void VRAvoidRouter::keepReplayedRoutes()
{
    const QSet<const QntConnector *> replayed = std::exchange(m_replayed, {});
    if (isHeld() || m_drawing.avoidRouterIsDisabled())
        return;
    syncStaleGroups();
    std::vector<VRRouteId> changed;
    for (const QntConnector *c : replayed)
        if (const VRRouteId id = routeIdOf(c); id >= 0)
            changed.push_back(id);
    m_engine.keepShownRoutes(
        [this](VRRouteId id) -> QList<QPointF> {
            const auto object = m_objectsById.constFind(id);
            if (object == m_objectsById.cend())
                return {};
            const auto it = m_entries.constFind(*object);
            if (it == m_entries.cend() || !it->connector)
                return {};
            const auto &c = static_cast<const QntConnector &>(**object);
            const QList<QPointF> points = VRConnectorGeometry::pointsOf(c.path());
            return isAutomatic(c) && c.laidRouteMeetsEnds(points) ? points : QList<QPointF>();
        },
        changed);
    if (m_engine.hasPendingChanges())
        schedule();
}
