// The polyline route search: A* over the visibility graph of the shapes' inflated corners.
#include "framework/routing/VRConnectorRouter.h"

#include "framework/routing/VRConnectorRouterDetail.h"
#include "framework/routing/VRRouteSpatialIndex.h"

#include <algorithm>
#include <cmath>

using namespace VRConnectorRouterDetail;

namespace {

// Above this many shapes near a polyline's ends its visibility graph gets too slow to search.
constexpr size_t kMaxVisibilityObstacles = 40;

} // namespace

// Tries the visibility-graph search when few enough shapes lie near the ends; otherwise it falls
// back to the orthogonal route and shortens it. Sets *found to the outcome of whichever path
// produced the result.
QList<QPointF> VRConnectorRouter::routePolyline(const VRRouteRequest &request, bool *found)
{
    Port from = port(request.start, request.end.point);
    Port to = port(request.end, request.start.point);
    // Polylines leave from the spot itself; the own shapes block only with their real outline.
    from.exit = from.spot;
    to.exit = to.spot;
    QList<QPointF> out;
    const QRectF span = QRectF(from.spot, to.spot).normalized();
    // The search window grows with the distance between the spots. For spots (0,0) and (400,100)
    // the margin is max(150, 200, 50) = 200, giving a window from (-200,-200) to (600,300).
    const double margin = std::max({150.0, span.width() / 2, span.height() / 2});
    const QRectF window = span.adjusted(-margin, -margin, margin, margin);
    if (m_index->query(window).size() <= kMaxVisibilityObstacles
        && polylineSearch(from, to, request, window, &out)) {
        *found = true;
        return out;
    }
    // A crowded neighbourhood makes the visibility graph too slow for dragging: pull the
    // orthogonal route taut instead, which keeps it clear of the same shapes.
    bool ok = false;
    const QList<QPointF> ortho = routeOrthogonal(request, &ok);
    *found = ok;
    if (!ok) {
        qCDebug(lcRouter) << "no polyline route from" << from.spot << "to" << to.spot;
        return ortho;
    }
    // Greedy tautening: from each kept point, step back from the last point until a straight
    // segment is clear, then jump there. If only the segment from the first to the fourth of four
    // points is clear, the result is just those two points.
    const std::vector<VRRouteId> ignored = ignoredAt({from.spot, to.spot});
    out = {ortho.first()};
    qsizetype i = 0;
    while (i + 1 < ortho.size()) {
        qsizetype j = ortho.size() - 1;
        // The j > i + 1 bound means the next point is always accepted without a check, so the loop
        // always advances.
        while (j > i + 1 && !segmentClear(ortho[i], ortho[j], request, ignored))
            --j;
        out.push_back(ortho[j]);
        i = j;
    }
    return simplified(out);
}

bool VRConnectorRouter::segmentClear(const QPointF &a, const QPointF &b,
                                     const VRRouteRequest &request,
                                     const std::vector<VRRouteId> &ignored) const
{
    // Growing the box by 1 gives a horizontal or vertical segment a nonzero area, so the index
    // still returns shapes it runs along or touches.
    const QRectF seg = QRectF(a, b).normalized().adjusted(-1, -1, 1, 1);
    for (VRRouteId id : m_index->query(seg)) {
        if (std::find(ignored.begin(), ignored.end(), id) != ignored.end())
            continue;
        const Obstacle &o = m_obstacles.at(id);
        const bool own = id == request.start.shape || id == request.end.shape;
        // The two end shapes are tested with their real outline and every other shape with its
        // inflated outline, matching the blockers used in polylineSearch.
        if (segmentCrossesInterior(a, b, own ? o.rect : inflated(o)))
            return false;
    }
    return true;
}

bool VRConnectorRouter::polylineSearch(const Port &from, const Port &to,
                                       const VRRouteRequest &request, const QRectF &window,
                                       QList<QPointF> *out)
{
    const std::vector<VRRouteId> ignored = ignoredAt({from.spot, to.spot});
    const auto isIgnored = [&](VRRouteId id) {
        return std::find(ignored.begin(), ignored.end(), id) != ignored.end();
    };
    std::vector<QRectF> blockers;
    // Indexes 0 and 1 hold the two spots; the filter below keeps them there, so the result runs
    // between them.
    std::vector<QPointF> nodes{from.spot, to.spot};
    for (VRRouteId id : m_index->query(window)) {
        const Obstacle &o = m_obstacles.at(id);
        const bool own = id == request.start.shape || id == request.end.shape;
        // Ignored shapes still add their corners as nodes but never block a segment.
        if (own)
            blockers.push_back(o.rect);
        else if (!isIgnored(id))
            blockers.push_back(inflated(o));
        // Nudging each corner 0.01 outward keeps it off the inflated rectangle's edge, so segments
        // to it are not counted as crossing that rectangle's interior.
        const QRectF c = inflated(o).adjusted(-0.01, -0.01, 0.01, 0.01);
        for (const QPointF &p : {c.topLeft(), c.topRight(), c.bottomLeft(), c.bottomRight()})
            nodes.push_back(p);
    }
    // Corners buried in other shapes can never be visited.
    std::vector<QPointF> usable;
    usable.reserve(nodes.size());
    for (size_t k = 0; k < nodes.size(); ++k) {
        bool buried = false;
        // The two spots are never discarded, even when they lie inside a blocker.
        if (k >= 2) {
            for (const QRectF &b : blockers)
                if (strictlyInside(b, nodes[k].x(), nodes[k].y())) {
                    buried = true;
                    break;
                }
        }
        if (!buried)
            usable.push_back(nodes[k]);
    }
    const auto visible = [&](const QPointF &a, const QPointF &b) {
        const QRectF seg = QRectF(a, b).normalized();
        for (const QRectF &r : blockers) {
            // Cheap bounding-box rejection; only overlapping rectangles get the exact crossing
            // test.
            if (r.right() <= seg.left() || r.left() >= seg.right() || r.bottom() <= seg.top()
                || r.top() >= seg.bottom())
                continue;
            if (segmentCrossesInterior(a, b, r))
                return false;
        }
        return true;
    };
    const std::vector<int> way =
        shortestWayThrough(usable, visible, m_parameters.segmentPenalty, m_expansions);
    // An empty index list means the search found no way between the spots, and the caller falls
    // back to the orthogonal route.
    if (way.empty())
        return false;
    QList<QPointF> pts;
    for (const int k : way)
        pts.push_back(usable[size_t(k)]);
    *out = simplified(pts);
    return true;
}
