// Constants and geometry helpers shared by the files that implement VRConnectorRouter; not for use
// outside them.
#pragma once

#include "framework/routing/VRRouteTypes.h"

#include <QList>
#include <QLoggingCategory>
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcRouter)

namespace VRConnectorRouterDetail {

inline constexpr double kEps = 1e-6;

inline constexpr int kNoDir = 4;
// A route pays for crossing another connector's route a little over half as much as for one
// more bend.
inline constexpr double kCrossingWeight = 0.6;

// Moves longer than this (the rim of a search over the whole drawing) are not checked for
// crossings.
inline constexpr double kMaxCrossingSpan = 4000.0;
inline constexpr double kSegmentBucketSize = 64.0;

inline constexpr double kAlongBucketSize = 256.0;

// Routed segments are kept in cells: by their line's coordinate, then by their extent along
// it, so a move looks only at segments near the place it crosses their line.
inline qint64 segmentBucket(double v)
{
    return qint64(std::floor(v / kSegmentBucketSize));
}

inline qint64 alongBucket(double v)
{
    return qint64(std::floor(v / kAlongBucketSize));
}

inline qint64 bucketKey(qint64 line, qint64 along)
{
    return (line << 32) ^ qint64(quint32(along));
}

// The line and the place along it of a cell's key.
inline qint64 bucketLine(qint64 key)
{
    return key >> 32;
}

inline qint64 bucketAlong(qint64 key)
{
    return qint64(qint32(quint32(key)));
}

inline bool strictlyInside(const QRectF &r, double x, double y)
{
    return x > r.left() + kEps && x < r.right() - kEps && y > r.top() + kEps
           && y < r.bottom() - kEps;
}

// True when the segment a-b passes through the open interior of r (Liang-Barsky clipping).
inline bool segmentCrossesInterior(const QPointF &a, const QPointF &b, const QRectF &r)
{
    const double l = r.left() + 1e-4, t = r.top() + 1e-4;
    const double rr = r.right() - 1e-4, bb = r.bottom() - 1e-4;
    if (l >= rr || t >= bb)
        return false;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - l, rr - a.x(), a.y() - t, bb - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (std::abs(p[i]) < 1e-12) {
            if (q[i] <= 0)
                return false;
            continue;
        }
        const double v = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, v);
        else
            t1 = std::min(t1, v);
        if (t0 >= t1)
            return false;
    }
    return t1 - t0 > 1e-9;
}

// The points without repeats, and without the middle one of three in a line that goes on (not
// back) at it.
inline QList<QPointF> simplified(const QPointF *first, const QPointF *last)
{
    // Gathered in storage kept between calls, then copied once: routes are kept for long, in
    // lists no larger than they need.
    static thread_local std::vector<QPointF> out;
    out.clear();
    for (const QPointF *it = first; it != last; ++it) {
        const QPointF &p = *it;
        if (!out.empty() && std::abs(out.back().x() - p.x()) < kEps
            && std::abs(out.back().y() - p.y()) < kEps)
            continue;
        if (out.size() >= 2) {
            const QPointF &a = out[out.size() - 2], &b = out.back();
            const double cross =
                (b.x() - a.x()) * (p.y() - a.y()) - (b.y() - a.y()) * (p.x() - a.x());
            const double dot =
                (b.x() - a.x()) * (p.x() - b.x()) + (b.y() - a.y()) * (p.y() - b.y());
            if (std::abs(cross) < 1e-6 && dot >= 0) {
                out.back() = p;
                continue;
            }
        }
        out.push_back(p);
    }
    return QList<QPointF>(out.begin(), out.end());
}

inline QList<QPointF> simplified(const QList<QPointF> &pts)
{
    return simplified(pts.constData(), pts.constData() + pts.size());
}

// One segment of a route, seen along its line.
struct LineSegment {
    bool horizontal;
    double coord;       // y of a horizontal segment, x of a vertical one
    double lo, hi;      // its extent along the line
    int turnLo, turnHi; // where the route goes at each end: -1 to a lower, +1 to a higher
                        // coordinate across the line, 0 at the route's end
    int nextLo, nextHi; // index of the neighbouring segment at each end, -1 at the route's end
};

inline LineSegment lineSegment(const QList<QPointF> &p, int k)
{
    const QPointF &a = p[k], &b = p[k + 1];
    const bool horizontal = std::abs(a.y() - b.y()) < kEps;
    const auto along = [&](const QPointF &q) { return horizontal ? q.x() : q.y(); };
    const auto across = [&](const QPointF &q) { return horizontal ? q.y() : q.x(); };
    const auto turn = [&](int from, int to) {
        if (to < 0 || to >= int(p.size()))
            return 0;
        const double d = across(p[to]) - across(p[from]);
        return d < -kEps ? -1 : (d > kEps ? 1 : 0);
    };
    const int ta = turn(k, k - 1), tb = turn(k + 1, k + 2);
    const int na = k - 1, nb = k + 2 < int(p.size()) ? k + 1 : -1;
    if (along(a) <= along(b))
        return {horizontal, across(a), along(a), along(b), ta, tb, na, nb};
    return {horizontal, across(a), along(b), along(a), tb, ta, nb, na};
}

// An entry of a search's open list.
struct QueueItem {
    double f;
    double g;
    quint64 state;
    bool operator<(const QueueItem &o) const
    {
        if (f != o.f)
            return f > o.f;
        return g < o.g; // deeper first among equals: fewer expansions on open ground
    }
};

// The shortest way from nodes[0] to nodes[1] through the other nodes, each step one that
// `visible(a, b)` allows, each costing its length and `penalty`: A* over the visibility graph.
// The indices of its nodes, from 0 to 1; just {1} when nodes[1] could not be reached from an
// end that is not nodes[0] itself, empty when it could not be reached at all. `expansions`
// counts the nodes settled.
template <typename Visible>
std::vector<int> shortestWayThrough(const std::vector<QPointF> &nodes, Visible &&visible,
                                    double penalty, qint64 &expansions)
{
    const size_t n = nodes.size();
    std::vector<double> g(n, std::numeric_limits<double>::infinity());
    std::vector<int> parent(n, -1);
    std::vector<char> closed(n, 0);
    const auto dist = [](const QPointF &a, const QPointF &b) {
        return std::hypot(a.x() - b.x(), a.y() - b.y());
    };
    std::priority_queue<QueueItem> open;
    g[0] = 0;
    open.push({dist(nodes[0], nodes[1]) + penalty, 0, 0});
    while (!open.empty()) {
        const QueueItem item = open.top();
        open.pop();
        const size_t u = size_t(item.state);
        if (closed[u] || item.g > g[u])
            continue;
        closed[u] = 1;
        ++expansions;
        if (u == 1)
            break;
        for (size_t v = 1; v < n; ++v) {
            if (closed[v])
                continue;
            const double ng = g[u] + dist(nodes[u], nodes[v]) + penalty;
            if (ng >= g[v] || !visible(nodes[u], nodes[v]))
                continue;
            g[v] = ng;
            parent[v] = int(u);
            const double h = v == 1 ? 0.0 : dist(nodes[v], nodes[1]) + penalty;
            open.push({ng + h, ng, quint64(v)});
        }
    }
    if (parent[1] < 0 && !(nodes[0] == nodes[1]))
        return {};
    std::vector<int> way;
    for (int k = 1; k >= 0; k = parent[k]) {
        way.push_back(k);
        if (k == 0)
            break;
    }
    std::reverse(way.begin(), way.end());
    return way;
}

} // namespace VRConnectorRouterDetail
