// The router's obstacles and connectors, the changes made to them since the last update, and the
// update that routes what those changes affect.
#include "framework/routing/VRConnectorRouter.h"

#include "framework/routing/VRConnectorGeometry.h"
#include "framework/routing/VRConnectorRouterDetail.h"
#include "framework/routing/VRRouteSpatialIndex.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcRouter, "vr.router")

using namespace VRConnectorRouterDetail;

namespace {

// Searches of connectors that end at a shape with more connectors than this (a hub) do not weigh
// crossings: those fanning into it cross one another next to it whatever their ways, and a search
// weighing those crossings wanders round the hub looking for a way with fewer.
constexpr int kHubConnectors = 16;

const VRRouteParameters kDefaults;

bool pathTouches(const QList<QPointF> &path, const QRectF &area)
{
    for (qsizetype i = 0; i + 1 < path.size(); ++i) {
        const QPointF &a = path[i], &b = path[i + 1];
        if (std::max(a.x(), b.x()) < area.left() || std::min(a.x(), b.x()) > area.right()
            || std::max(a.y(), b.y()) < area.top() || std::min(a.y(), b.y()) > area.bottom())
            continue;
        if (segmentCrossesInterior(a, b, area.adjusted(-0.5, -0.5, 0.5, 0.5)))
            return true;
    }
    return false;
}

} // namespace

VRConnectorRouter::VRConnectorRouter()
    : m_index(std::make_unique<VRRouteSpatialIndex>())
    , m_routeIndex(std::make_unique<VRRouteSpatialIndex>())
{
}

VRConnectorRouter::~VRConnectorRouter() = default;

void VRConnectorRouter::setParameters(const VRRouteParameters &parameters)
{
    VRRouteParameters p = parameters;
    if (!(p.segmentPenalty > 0) || !std::isfinite(p.segmentPenalty))
        p.segmentPenalty = kDefaults.segmentPenalty;
    if (!(p.bufferDistance > 0) || !std::isfinite(p.bufferDistance))
        p.bufferDistance = kDefaults.bufferDistance;
    if (!(p.nudgeDistance > 0) || !std::isfinite(p.nudgeDistance))
        p.nudgeDistance = kDefaults.nudgeDistance;
    if (p == m_parameters)
        return;
    abandonNudge();
    const bool inflationChanged = p.bufferDistance != m_parameters.bufferDistance;
    const bool routesChanged = inflationChanged || p.segmentPenalty != m_parameters.segmentPenalty;
    m_parameters = p;
    if (!routesChanged) {
        // Only the nudging changed: the routes stay, their channels are spread again. A route
        // taken as it lies holds its old spreading, and is laid again.
        m_renudgeAll = true;
        for (auto &[id, c] : m_connectors)
            if (c.asItLies) {
                c.dirty = true;
                m_anyDirty = true;
            }
        return;
    }
    if (inflationChanged) {
        m_index->clear();
        for (const auto &[id, o] : m_obstacles)
            m_index->insert(id, inflated(o));
        m_gridDirty = true;
        m_corridorsDirty = true;
    }
    // Every connector known now is routed again, and every channel spread; a route taken as
    // laid after this (a drawing read with its settings) stays.
    for (auto &[id, c] : m_connectors)
        c.dirty = true;
    m_anyDirty = m_anyDirty || !m_connectors.empty();
    m_renudgeAll = true;
}

void VRConnectorRouter::setObstacle(VRRouteId id, const QRectF &rect)
{
    const QRectF r = rect.normalized();
    auto it = m_obstacles.find(id);
    if (it != m_obstacles.end()) {
        if (it->second.rect == r)
            return;
        m_changedAreas.push_back(inflated(it->second));
        m_index->remove(id, inflated(it->second));
        it->second.rect = r;
    } else {
        it = m_obstacles.emplace(id, Obstacle{r}).first;
    }
    m_index->insert(id, inflated(it->second));
    m_changedAreas.push_back(inflated(it->second));
    m_gridDirty = true;
    m_corridorsDirty = true;
}

void VRConnectorRouter::releaseChangedAreas()
{
    // With their room: reading a drawing puts in every shape at once, and the room for them
    // all would stay while the drawing is routed.
    std::vector<QRectF>().swap(m_changedAreas);
}

void VRConnectorRouter::removeObstacle(VRRouteId id)
{
    auto it = m_obstacles.find(id);
    if (it == m_obstacles.end())
        return;
    m_index->remove(id, inflated(it->second));
    m_changedAreas.push_back(inflated(it->second));
    m_obstacles.erase(it);
    m_gridDirty = true;
    m_corridorsDirty = true;
}

void VRConnectorRouter::countEnds(VRRouteId id, const VRRouteRequest &request, int change)
{
    for (const VRRouteId shape : {request.start.shape, request.end.shape}) {
        if (shape < 0)
            continue;
        std::vector<VRRouteId> &ids = m_endsAtShape[shape];
        if (change > 0) {
            ids.push_back(id);
        } else if (const auto found = std::find(ids.begin(), ids.end(), id); found != ids.end()) {
            ids.erase(found);
            if (ids.empty())
                m_endsAtShape.erase(shape);
        }
        m_spreadShapes.insert(shape);
    }
}

bool VRConnectorRouter::joinsAHub(const VRRouteRequest &request) const
{
    for (const VRRouteId shape : {request.start.shape, request.end.shape}) {
        const auto it = shape < 0 ? m_endsAtShape.end() : m_endsAtShape.find(shape);
        if (it != m_endsAtShape.end() && it->second.size() > size_t(kHubConnectors))
            return true;
    }
    return false;
}

void VRConnectorRouter::setConnector(VRRouteId id, const VRRouteRequest &request)
{
    const auto [it, added] = m_connectors.try_emplace(id);
    if (!added) {
        if (it->second.request == request && !it->second.raw.isEmpty())
            return;
        countEnds(id, it->second.request, -1);
    }
    countEnds(id, request, 1);
    Connector &c = it->second;
    c.request = request;
    c.dirty = true;
    m_anyDirty = true;
}

void VRConnectorRouter::setConnectorRoute(VRRouteId id, const VRRouteRequest &request,
                                          const QList<QPointF> &route, Laid laid)
{
    abandonNudge();
    if (const auto known = m_connectors.find(id); known != m_connectors.end())
        countEnds(id, known->second.request, -1);
    countEnds(id, request, 1);
    Connector &c = m_connectors[id];
    if (!c.raw.isEmpty()) {
        removeRoutedSegments(id, c.raw);
        addNudgeSeeds(c.raw);
        if (!c.unindexed)
            indexRoute(id, c.raw, false);
    }
    c.request = request;
    c.raw = route;
    indexRoute(id, c.raw, true);
    c.unindexed = false;
    c.routed = true;
    c.dirty = false;
    m_taken.insert(id);
    c.asItLies = laid == Laid::AsItLies;
    if (c.asItLies) {
        // Drawn as it lies; the routes beside it keep clear of it when they are spread again.
        c.path = route;
        c.offsets.clear();
        m_rerouted.erase(id);
        if (request.kind == VRRouteKind::Orthogonal)
            addRoutedSegments(id, route, true);
        return;
    }
    m_rerouted.insert(id);
    if (request.kind == VRRouteKind::Orthogonal) {
        // The channels it runs through are spread again with it.
        addRoutedSegments(id, route);
        addNudgeSeeds(route);
    }
}

void VRConnectorRouter::removeConnector(VRRouteId id)
{
    auto it = m_connectors.find(id);
    if (it == m_connectors.end())
        return;
    abandonNudge();
    m_taken.erase(id);
    countEnds(id, it->second.request, -1);
    removeRoutedSegments(id, it->second.raw);
    if (!it->second.unindexed)
        indexRoute(id, it->second.raw, false);
    // The channels it ran through are spread again without it.
    addNudgeSeeds(it->second.raw);
    m_rerouted.erase(id);
    m_connectors.erase(it);
}

bool VRConnectorRouter::couldHaveLaid(const VRRouteRequest &request,
                                      const QList<QPointF> &route) const
{
    if (route.size() < 2)
        return false;
    for (qsizetype k = 1; k < route.size(); ++k) {
        const QPointF &a = route[k - 1], &b = route[k];
        if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x())
            || !std::isfinite(b.y()))
            return false;
        if (request.kind == VRRouteKind::Orthogonal && std::abs(a.x() - b.x()) > kEps
            && std::abs(a.y() - b.y()) > kEps)
            return false;
    }
    // The shapes the ends lie on are passed through where the ends leave them, and so are the
    // shapes an end lies in or near (within the free space kept round them), as the searches
    // pass them. Nudging may move a segment a little into a shape, within that free space: only
    // a route through a shape's middle, inside that space from each side, was never laid.
    const double margin = m_parameters.bufferDistance;
    const std::vector<VRRouteId> nearAnEnd =
        ignoredAt({route.first(), route.last(), request.start.point, request.end.point});
    const auto atAnEnd = [&](VRRouteId id) {
        return id == request.start.shape || id == request.end.shape
               || std::find(nearAnEnd.begin(), nearAnEnd.end(), id) != nearAnEnd.end();
    };
    for (qsizetype k = 1; k < route.size(); ++k) {
        const QPointF &a = route[k - 1], &b = route[k];
        const bool blocked = m_index->any(
            QRectF(a, b).normalized().adjusted(-1, -1, 1, 1),
            [&](const VRRouteSpatialIndex::Entry &e) {
                const QRectF &body = m_obstacles.at(e.id).rect;
                const QRectF middle = body.adjusted(margin, margin, -margin, -margin);
                return middle.isValid() && !atAnEnd(e.id) && segmentCrossesInterior(a, b, middle);
            });
        if (blocked)
            return false;
    }
    return true;
}

void VRConnectorRouter::keepShownRoutes(const std::function<QList<QPointF>(VRRouteId)> &shown,
                                        const std::vector<VRRouteId> &changed)
{
    if (m_pass.active)
        return; // a pass under way is finished by the next update, as it would be
    if (m_allDirty) {
        for (auto &[id, c] : m_connectors)
            c.dirty = true;
        m_allDirty = false;
    }
    for (const QRectF &area : m_changedAreas)
        markAffectedBy(area);
    releaseChangedAreas();
    m_taken.clear();
    std::vector<VRRouteId> ids = changed;
    for (const auto &[id, c] : m_connectors)
        if (c.dirty)
            ids.push_back(id);
    // In the order of the ids, so that the same changes leave the same state.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (const VRRouteId id : ids) {
        const auto it = m_connectors.find(id);
        if (it == m_connectors.end())
            continue;
        Connector &c = it->second;
        const QList<QPointF> route = shown(id);
        if (route.size() < 2) {
            c.dirty = true;
            continue;
        }
        if (route == c.path && !c.raw.isEmpty()) {
            c.dirty = false;
            m_rerouted.erase(id);
            continue;
        }
        setConnectorRoute(id, c.request, route, Laid::AsItLies);
        // A line the search could not have laid (drawn straight across the shapes where it
        // found no way when the step was made) looks again when a shape changes, as it did
        // before the step: a drawing read afresh looks for a way at once.
        c.routed = couldHaveLaid(c.request, route);
    }
    m_taken.clear();
    m_nudgeSeeds.clear();
    m_spreadShapes.clear();
    m_renudgeAll = false;
    m_anyDirty = std::any_of(m_connectors.begin(), m_connectors.end(),
                             [](const auto &entry) { return entry.second.dirty; });
}

bool VRConnectorRouter::hasConnector(VRRouteId id) const
{
    return m_connectors.count(id) != 0;
}

bool VRConnectorRouter::hasPendingChanges() const
{
    return m_pass.active || m_nudgeJob || m_allDirty || m_anyDirty || m_renudgeAll
           || !m_changedAreas.empty() || !m_nudgeSeeds.empty();
}

QList<QPointF> VRConnectorRouter::route(VRRouteId id) const
{
    auto it = m_connectors.find(id);
    return it == m_connectors.end() ? QList<QPointF>() : it->second.path;
}

bool VRConnectorRouter::wasRouted(VRRouteId id) const
{
    auto it = m_connectors.find(id);
    return it != m_connectors.end() && it->second.routed;
}

void VRConnectorRouter::prepare()
{
    if (!m_gridDirty)
        return;
    m_xs.clear();
    m_ys.clear();
    m_xs.reserve(m_obstacles.size() * 2);
    m_ys.reserve(m_obstacles.size() * 2);
    for (const auto &[id, o] : m_obstacles) {
        const QRectF r = inflated(o);
        m_xs.push_back(r.left());
        m_xs.push_back(r.right());
        m_ys.push_back(r.top());
        m_ys.push_back(r.bottom());
    }
    std::sort(m_xs.begin(), m_xs.end());
    m_xs.erase(std::unique(m_xs.begin(), m_xs.end()), m_xs.end());
    std::sort(m_ys.begin(), m_ys.end());
    m_ys.erase(std::unique(m_ys.begin(), m_ys.end()), m_ys.end());
    m_gridDirty = false;
}

void VRConnectorRouter::markAffectedBy(const QRectF &area)
{
    for (const VRRouteId id : m_routeIndex->query(area)) {
        const auto it = m_connectors.find(id);
        if (it == m_connectors.end())
            continue;
        Connector &c = it->second;
        if (c.dirty || c.raw.isEmpty() || m_taken.count(id))
            continue;
        ++m_examined;
        if (pathTouches(c.raw, area)) {
            c.dirty = true;
            m_anyDirty = true;
        }
    }
}

void VRConnectorRouter::indexRoute(VRRouteId id, const QList<QPointF> &raw, bool add)
{
    for (qsizetype k = 1; k < raw.size(); ++k) {
        const QRectF segment = QRectF(raw[k - 1], raw[k]).normalized();
        if (add)
            m_routeIndex->insert(id, segment);
        else
            m_routeIndex->remove(id, segment);
    }
}

void VRConnectorRouter::indexPassRoutes()
{
    // By the place where each route starts, in squares of a few cells of the index.
    const auto square = [](double v) {
        const double c = std::floor(v / 512.0);
        return c > -1e15 && c < 1e15 ? qint64(c) : qint64(0);
    };
    std::vector<std::pair<std::pair<qint64, qint64>, VRRouteId>> order;
    order.reserve(m_pass.order.size());
    for (const auto &[span, id] : m_pass.order) {
        const auto it = m_connectors.find(id);
        if (it == m_connectors.end() || !it->second.unindexed)
            continue;
        const QList<QPointF> &raw = it->second.raw;
        const QPointF start = raw.isEmpty() ? QPointF() : raw.first();
        order.push_back({{square(start.y()), square(start.x())}, id});
    }
    std::sort(order.begin(), order.end());
    for (const auto &[square, id] : order) {
        Connector &c = m_connectors.at(id);
        indexRoute(id, c.raw, true);
        c.unindexed = false;
    }
}

QList<VRRouteId> VRConnectorRouter::update(qint64 timeLimitMs)
{
    QElapsedTimer clock;
    clock.start();
    // Each call gets one step done at least, however short its time.
    bool stepped = false;
    const auto outOfTime = [&] {
        return stepped && timeLimitMs >= 0 && clock.elapsed() >= timeLimitMs;
    };
    // The nudging's steps: the same clock, one step at least.
    const OutOfTime nudgeOutOfTime = [&] {
        if (outOfTime())
            return true;
        stepped = true;
        return false;
    };
    // Routing every connector again makes the nudging under way moot.
    if (m_nudgeJob && m_allDirty)
        abandonNudge();
    if (m_nudgeJob)
        return continueNudge(nudgeOutOfTime);
    if (!m_pass.active) {
        bool everything = m_renudgeAll;
        m_renudgeAll = false;
        if (m_allDirty) {
            for (auto &[id, c] : m_connectors)
                c.dirty = true;
            m_allDirty = false;
            m_anyDirty = true;
            everything = true;
        }
        m_examined = 0;
        // A connector the search found no way for (drawn straight) looks again whenever a
        // shape changes: the way may be open now, as it would be to a drawing read afresh.
        if (!m_changedAreas.empty())
            for (auto &[id, c] : m_connectors)
                if (!c.routed && !c.dirty && !m_taken.count(id)) {
                    c.dirty = true;
                    m_anyDirty = true;
                }
        for (const QRectF &area : m_changedAreas)
            markAffectedBy(area);
        releaseChangedAreas();
        m_taken.clear();
        if (!m_anyDirty)
            return everything || !m_nudgeSeeds.empty() ? nudge(everything, nudgeOutOfTime)
                                                       : QList<VRRouteId>();
        for (auto &[id, c] : m_connectors) {
            if (!c.dirty)
                continue;
            m_rerouted.insert(id);
            if (c.raw.isEmpty())
                continue;
            removeRoutedSegments(id, c.raw);
            if (!everything)
                addNudgeSeeds(c.raw);
        }
        // Short connectors first: they have the fewest ways round, and the long ones, which
        // have the most, then find the way that crosses them least. Ties by id, so a drawing
        // routes the same way every time.
        m_pass.order.clear();
        for (const auto &[id, c] : m_connectors)
            if (c.dirty) {
                const QPointF d = c.request.end.point - c.request.start.point;
                m_pass.order.emplace_back(std::abs(d.x()) + std::abs(d.y()), id);
            }
        std::sort(m_pass.order.begin(), m_pass.order.end());
        m_pass.active = true;
        m_pass.everything = everything;
        // When every connector is routed (a drawing opened, the routing changed), the routes
        // laid first cannot see the later ones: with every route in place, each then moves its
        // inner segments to the lines where they cross the others least. A drag re-routes a
        // few connectors among routes already laid, so it skips this.
        m_pass.whole = m_pass.order.size() == m_connectors.size();
        if (m_pass.whole)
            makeRoomForRoutes(m_pass.order.size());
        m_pass.searched = 0;
        m_pass.shifted = 0;
    }
    // The searches, as many as the time allows (one at least); a connector removed or laid
    // again meanwhile is passed over, and one changed again after its search waits for the
    // next update.
    while (m_pass.searched < m_pass.order.size()) {
        if (outOfTime())
            return {};
        stepped = true;
        const VRRouteId id = m_pass.order[m_pass.searched++].second;
        const auto it = m_connectors.find(id);
        if (it == m_connectors.end() || !it->second.dirty)
            continue;
        Connector &c = it->second;
        bool found = false;
        if (!c.unindexed)
            indexRoute(id, c.raw, false);
        c.raw = search(c.request, &found);
        c.routed = found;
        c.weighedCrossings = found && m_weighedCrossings;
        c.dirty = false;
        c.asItLies = false;
        // Nothing asks the route index until the pass is done: a pass over every connector
        // files the routes then, in an order that keeps the index's writes near one another.
        if (m_pass.whole)
            c.unindexed = true;
        else
            indexRoute(id, c.raw, true);
        if (c.request.kind == VRRouteKind::Orthogonal)
            addRoutedSegments(id, c.raw);
    }
    // Routes whose search did not weigh crossings are left as they are.
    if (m_pass.whole)
        prepare();
    while (m_pass.whole && m_pass.shifted < m_pass.order.size()) {
        if (outOfTime())
            return {};
        stepped = true;
        const VRRouteId id = m_pass.order[m_pass.shifted++].second;
        const auto it = m_connectors.find(id);
        if (it == m_connectors.end())
            continue;
        Connector &c = it->second;
        if (c.dirty || c.request.kind != VRRouteKind::Orthogonal || !c.weighedCrossings)
            continue;
        removeRoutedSegments(id, c.raw);
        // The route index only says which routes pass an area: a route that stays where it
        // was keeps its entries.
        const QList<QPointF> before = c.raw;
        if (shiftSegments(c.request, c.raw) && !c.unindexed) {
            indexRoute(id, before, false);
            indexRoute(id, c.raw, true);
        }
        addRoutedSegments(id, c.raw);
    }
    if (m_pass.whole)
        indexPassRoutes();
    m_pass.active = false;
    m_anyDirty = std::any_of(m_connectors.begin(), m_connectors.end(),
                             [](const auto &entry) { return entry.second.dirty; });
    // When every connector was routed, every channel is nudged: looking for the channels
    // near each segment of every route costs more the longer the routes are.
    const bool everything = m_pass.everything || m_pass.whole;
    if (!everything)
        for (const auto &[span, id] : m_pass.order)
            if (const auto it = m_connectors.find(id);
                it != m_connectors.end() && !it->second.dirty
                && it->second.request.kind == VRRouteKind::Orthogonal)
                addNudgeSeeds(it->second.raw);
    m_pass.order.clear();
    return nudge(everything, nudgeOutOfTime);
}

QList<VRRouteId> VRConnectorRouter::routeAll()
{
    m_allDirty = true;
    return update();
}

QList<QPointF> VRConnectorRouter::routeOnce(const VRRouteRequest &request, bool *found)
{
    bool ok = false;
    QList<QPointF> path = search(request, &ok);
    if (found)
        *found = ok;
    return path;
}

QList<QPointF> VRConnectorRouter::search(const VRRouteRequest &request, bool *found)
{
    const auto once = [this, found](const VRRouteRequest &r) {
        return r.kind == VRRouteKind::Orthogonal ? routeOrthogonal(r, found)
                                                 : routePolyline(r, found);
    };
    QList<QPointF> path = once(request);
    if (*found)
        return path;
    // The sides a straight line from one end to the other leaves by, as a reader derives them
    // from the straight line drawn when no route is found: a free end that may leave any way
    // (one freed from its element) and finds none is read back leaving that way, and where that
    // finds a route the window shows it too.
    const QPointF d = request.end.point - request.start.point;
    if (d.isNull())
        return path;
    VRRouteRequest straight = request;
    if (request.start.shape < 0)
        straight.start.side = VRConnectorGeometry::sideOfDirection(d);
    if (request.end.shape < 0)
        straight.end.side = VRConnectorGeometry::sideOfDirection(-d);
    if (straight == request)
        return path;
    QList<QPointF> again = once(straight);
    return *found ? again : path;
}
