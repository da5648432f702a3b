// The polyline route search: A* over the visibility graph of the shapes' inflated corners.
#include "framework/routing/VRConnectorRouter.h"

#include "framework/routing/VRConnectorRouterDetail.h"
#include "framework/routing/VRRouteSpatialIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

using namespace VRConnectorRouterDetail;

namespace {

// Above this many shapes near a polyline's ends its visibility graph gets too slow to search.
constexpr size_t kMaxVisibilityObstacles = 40;

} // namespace

QList<QPointF> VRConnectorRouter::routePolyline(const VRRouteRequest &request, bool *found)
{
    Port from = port(request.start, request.end.point);
    Port to = port(request.end, request.start.point);
    // Polylines leave from the spot itself; the own shapes block only with their real outline.
    from.exit = from.spot;
    to.exit = to.spot;
    QList<QPointF> out;
    const QRectF span = QRectF(from.spot, to.spot).normalized();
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
    const std::vector<VRRouteId> ignored = ignoredAt({from.spot, to.spot});
    out = {ortho.first()};
    qsizetype i = 0;
    while (i + 1 < ortho.size()) {
        qsizetype j = ortho.size() - 1;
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
    const QRectF seg = QRectF(a, b).normalized().adjusted(-1, -1, 1, 1);
    for (VRRouteId id : m_index->query(seg)) {
        if (std::find(ignored.begin(), ignored.end(), id) != ignored.end())
            continue;
        const Obstacle &o = m_obstacles.at(id);
        const bool own = id == request.start.shape || id == request.end.shape;
        if (segmentCrossesInterior(a, b, own ? o.rect : o.inflated))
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
    std::vector<QPointF> nodes{from.spot, to.spot};
    for (VRRouteId id : m_index->query(window)) {
        const Obstacle &o = m_obstacles.at(id);
        const bool own = id == request.start.shape || id == request.end.shape;
        if (own)
            blockers.push_back(o.rect);
        else if (!isIgnored(id))
            blockers.push_back(o.inflated);
        const QRectF c = o.inflated.adjusted(-0.01, -0.01, 0.01, 0.01);
        for (const QPointF &p : {c.topLeft(), c.topRight(), c.bottomLeft(), c.bottomRight()})
            nodes.push_back(p);
    }
    // Corners buried in other shapes can never be visited.
    std::vector<QPointF> usable;
    usable.reserve(nodes.size());
    for (size_t k = 0; k < nodes.size(); ++k) {
        bool buried = false;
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
            if (r.right() <= seg.left() || r.left() >= seg.right() || r.bottom() <= seg.top()
                || r.top() >= seg.bottom())
                continue;
            if (segmentCrossesInterior(a, b, r))
                return false;
        }
        return true;
    };
    const size_t n = usable.size();
    const double penalty = m_parameters.segmentPenalty;
    std::vector<double> g(n, std::numeric_limits<double>::infinity());
    std::vector<int> parent(n, -1);
    std::vector<char> closed(n, 0);
    const auto dist = [](const QPointF &a, const QPointF &b) {
        return std::hypot(a.x() - b.x(), a.y() - b.y());
    };
    std::priority_queue<QueueItem> open;
    g[0] = 0;
    open.push({dist(usable[0], usable[1]) + penalty, 0, 0});
    while (!open.empty()) {
        const QueueItem item = open.top();
        open.pop();
        const size_t u = size_t(item.state);
        if (closed[u] || item.g > g[u])
            continue;
        closed[u] = 1;
        ++m_expansions;
        if (u == 1)
            break;
        for (size_t v = 1; v < n; ++v) {
            if (closed[v])
                continue;
            const double ng = g[u] + dist(usable[u], usable[v]) + penalty;
            if (ng >= g[v] || !visible(usable[u], usable[v]))
                continue;
            g[v] = ng;
            parent[v] = int(u);
            const double h = v == 1 ? 0.0 : dist(usable[v], usable[1]) + penalty;
            open.push({ng + h, ng, quint64(v)});
        }
    }
    if (parent[1] < 0 && !(usable[0] == usable[1]))
        return false;
    QList<QPointF> pts;
    for (int k = 1; k >= 0; k = parent[k]) {
        pts.push_back(usable[k]);
        if (k == 0)
            break;
    }
    std::reverse(pts.begin(), pts.end());
    *out = simplified(pts);
    return true;
}
