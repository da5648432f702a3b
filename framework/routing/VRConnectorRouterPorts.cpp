// Where a connector's ends leave their shapes, and which shapes a point of a route lies in or near.
#include "framework/routing/VRConnectorRouter.h"

#include "framework/routing/VRConnectorGeometry.h"
#include "framework/routing/VRConnectorRouterDetail.h"
#include "framework/routing/VRRouteSpatialIndex.h"

#include <algorithm>
#include <cmath>

using namespace VRConnectorRouterDetail;

VRConnectorRouter::Port VRConnectorRouter::port(const VRRouteEnd &end, const QPointF &toward) const
{
    return candidatePorts(end, toward).front();
}

std::vector<VRConnectorRouter::Port> VRConnectorRouter::candidatePorts(const VRRouteEnd &end,
                                                                       const QPointF &toward) const
{
    auto it = m_obstacles.find(end.shape);
    if (end.shape < 0 || it == m_obstacles.end())
        return {freePort(end)};
    const QRectF &rect = it->second.rect;
    // An end inside its shape (its centre, say) has no nearest side that means anything: every
    // side is a candidate and the search takes the cheapest route through any of them, so the
    // route never crosses its own shape. The side facing the other end comes first.
    if (end.side == VRRouteSide::Any && rect.adjusted(kEps, kEps, -kEps, -kEps).contains(end.point)
        && !rect.contains(toward)) {
        const VRRouteSide first = VRConnectorGeometry::sideOf(rect, toward);
        const VRRouteSide across =
            toward.x() < rect.center().x() ? VRRouteSide::Left : VRRouteSide::Right;
        const VRRouteSide upDown =
            toward.y() < rect.center().y() ? VRRouteSide::Top : VRRouteSide::Bottom;
        const VRRouteSide second = first == across ? upDown : across;
        std::vector<Port> ports{portOnSide(end, first), portOnSide(end, second)};
        for (VRRouteSide side :
             {VRRouteSide::Left, VRRouteSide::Top, VRRouteSide::Right, VRRouteSide::Bottom})
            if (side != first && side != second)
                ports.push_back(portOnSide(end, side));
        return ports;
    }
    const VRRouteSide side =
        end.side != VRRouteSide::Any ? end.side : VRConnectorGeometry::sideOf(rect, end.point);
    return {portOnSide(end, side)};
}

VRConnectorRouter::Port VRConnectorRouter::freePort(const VRRouteEnd &end) const
{
    // A free end with a side leaves that way, a buffer's length before it may turn.
    const QPointF p = end.point;
    const double b = m_parameters.bufferDistance;
    switch (end.side) {
    case VRRouteSide::Right: return {p, QPointF(p.x() + b, p.y()), 0};
    case VRRouteSide::Left: return {p, QPointF(p.x() - b, p.y()), 1};
    case VRRouteSide::Bottom: return {p, QPointF(p.x(), p.y() + b), 2};
    case VRRouteSide::Top: return {p, QPointF(p.x(), p.y() - b), 3};
    case VRRouteSide::Any: break;
    }
    return {p, p, kNoDir};
}

VRConnectorRouter::Port VRConnectorRouter::portOnSide(const VRRouteEnd &end, VRRouteSide side) const
{
    const Obstacle &own = m_obstacles.at(end.shape);
    const QRectF infl = inflated(own);
    const QPointF p = end.point;
    Port port;
    switch (side) {
    case VRRouteSide::Left: port = {p, QPointF(std::min(infl.left(), p.x()), p.y()), 1}; break;
    case VRRouteSide::Right: port = {p, QPointF(std::max(infl.right(), p.x()), p.y()), 0}; break;
    case VRRouteSide::Top: port = {p, QPointF(p.x(), std::min(infl.top(), p.y())), 3}; break;
    case VRRouteSide::Bottom:
    case VRRouteSide::Any: port = {p, QPointF(p.x(), std::max(infl.bottom(), p.y())), 2}; break;
    }
    // Another shape closer to the side than the free space kept round shapes (one moved up to
    // it): the route turns half way between the two, so that it goes round that shape rather
    // than through it.
    const bool horizontal = port.outDir < 2;
    const double sign = (port.outDir == 0 || port.outDir == 2) ? 1.0 : -1.0;
    const double from =
        horizontal
            ? (sign > 0 ? std::max(own.rect.right(), p.x()) : std::min(own.rect.left(), p.x()))
            : (sign > 0 ? std::max(own.rect.bottom(), p.y()) : std::min(own.rect.top(), p.y()));
    const QPointF edge = horizontal ? QPointF(from, p.y()) : QPointF(p.x(), from);
    double nearest = horizontal ? port.exit.x() : port.exit.y();
    m_index->any(QRectF(edge, port.exit).normalized().adjusted(-kEps, -kEps, kEps, kEps),
                 [&](const VRRouteSpatialIndex::Entry &e) {
                     if (e.id == end.shape)
                         return false;
                     const QRectF &body = m_obstacles.at(e.id).rect;
                     const double lo = horizontal ? body.top() : body.left();
                     const double hi = horizontal ? body.bottom() : body.right();
                     const double across = horizontal ? p.y() : p.x();
                     if (across <= lo + kEps || across >= hi - kEps)
                         return false;
                     const double near = sign > 0 ? (horizontal ? body.left() : body.top())
                                                  : (horizontal ? body.right() : body.bottom());
                     if ((near - from) * sign > kEps && (nearest - near) * sign > 0)
                         nearest = near;
                     return false;
                 });
    const double exitAt = horizontal ? port.exit.x() : port.exit.y();
    if (nearest != exitAt) {
        const double at = (from + nearest) / 2;
        port.exit = horizontal ? QPointF(at, p.y()) : QPointF(p.x(), at);
    }
    return port;
}

std::vector<VRRouteId> VRConnectorRouter::ignoredAt(const std::vector<QPointF> &points) const
{
    // An end that starts inside another shape (overlapping shapes) must be able to leave it.
    std::vector<VRRouteId> ids;
    for (const QPointF &p : points) {
        m_index->anyAt(p.x(), p.y(), [&](const VRRouteSpatialIndex::Entry &e) {
            if (strictlyInside(e.rect, p.x(), p.y()))
                ids.push_back(e.id);
            return false;
        });
    }
    return ids;
}

bool VRConnectorRouter::nearObstacle(double x, double y,
                                     const std::vector<VRRouteId> &ignored) const
{
    constexpr double kNear = 1e-3;
    const bool near = m_index->anyAt(x, y, [&](const VRRouteSpatialIndex::Entry &e) {
        if (x < e.rect.left() - kNear || x > e.rect.right() + kNear || y < e.rect.top() - kNear
            || y > e.rect.bottom() + kNear)
            return false;
        return ignored.empty() || std::find(ignored.begin(), ignored.end(), e.id) == ignored.end();
    });
    // A shape just across the border of the point's cell is not in its entries.
    return near || !m_index->deepInsideCell(x, y, kNear);
}

bool VRConnectorRouter::blockedAt(double x, double y, const std::vector<VRRouteId> &ignored) const
{
    return m_index->anyAt(x, y, [&](const VRRouteSpatialIndex::Entry &e) {
        if (!strictlyInside(e.rect, x, y))
            return false;
        return ignored.empty() || std::find(ignored.begin(), ignored.end(), e.id) == ignored.end();
    });
}
