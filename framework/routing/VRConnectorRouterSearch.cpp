// The orthogonal route search: A* over the grid of the shapes' edges, its search windows, and the
// straightening of the route it finds.
#include "framework/routing/VRConnectorRouter.h"

#include "framework/routing/VRConnectorRouterDetail.h"
#include "framework/routing/VRRouteSpatialIndex.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

using namespace VRConnectorRouterDetail;

namespace {

constexpr qint64 kMaxExpansions = 400000;
// A search over the whole drawing (a connector spanning most of it) leans towards its goal: a
// route a little longer than the shortest, found within a frame rather than in a tenth of a
// second.
constexpr double kWideGreed = 1.5;
// A window among many shapes leans a little towards the goal; the jogs that leaves are
// straightened afterwards.
constexpr double kCrowdedGreed = 1.2;
// The widest margin of a first search window around a connector's ends.
constexpr double kMaxMargin = 240.0;
// Drawings with fewer shapes than this are searched whole without leaning: it is quick anyway.
constexpr size_t kSmallDrawing = 64;
// Searches among more shapes than this do not weigh crossings (connectors across much of the
// drawing): the cost of crossings, which the search cannot foresee, would make it wander
// through most of the drawing looking for a way round, and a drag would miss its frame.
constexpr size_t kCrossingAwareShapes = 40;

// Searches among more shapes than this (a connector across much of the drawing) first try a
// grid of the corridors between the shapes, with every edge only near the ends.
constexpr size_t kCorridorShapes = 200;
// How far from an end a corridor grid keeps every edge of the shapes.
constexpr double kCorridorEndReach = 240.0;

// A search along the corridors between many shapes pays this much for every unit it runs on a
// line with another route, for each such route: the corridors hold few lines, and the routes
// piling onto one of them would lie on one another where nudging finds no room to spread them.
// Running 2,000 units beside one route costs as much as a bend: where a corridor fills up, the
// later routes take the corridors beside it.
constexpr double kLineShareWeight = 0.005;

// A route's first or last segment (which nudging does not move) pays this much for every unit it
// runs on the line of another route's first or last segment, where the two routes share no
// shape: the two would look like one line joining shapes that are not joined. Twice the length
// outweighs a detour of a bend or two round the place.
constexpr double kEndShareWeight = 2.0;

// A search that weighs crossings leans a little towards its goal (by length, not by bends): it
// finds nearly the same routes with far fewer steps.
constexpr double kCrossingGreed = 1.02;

int opposite(int dir)
{
    return dir == kNoDir ? kNoDir : (dir ^ 1);
}

// Fewest bends still needed to reach the goal from a point moving in dir (a lower bound).
int minBends(double dx, double dy, int dir)
{
    const bool needX = std::abs(dx) > kEps, needY = std::abs(dy) > kEps;
    if (!needX && !needY)
        return 0;
    if (dir == kNoDir)
        return needX && needY ? 1 : 0;
    const int wantX = dx > 0 ? 0 : 1, wantY = dy > 0 ? 2 : 3;
    if (needX && needY)
        return (dir == wantX || dir == wantY) ? 1 : 2;
    const int want = needX ? wantX : wantY;
    if (dir == want)
        return 0;
    return dir == opposite(want) ? 2 : 1;
}

std::vector<double> withExtra(const std::vector<double> &base, const std::vector<double> &extra)
{
    std::vector<double> v;
    v.reserve(base.size() + extra.size());
    v = base;
    for (double e : extra) {
        auto it = std::lower_bound(v.begin(), v.end(), e);
        if (it == v.end() || *it != e)
            v.insert(it, e);
    }
    return v;
}

// Open-addressing table from search state to its best cost and parent, reused between searches.
class StateTable
{
public:
    struct Slot {
        quint64 key;
        double g;
        quint64 parent;
        quint32 stamp;
        // Where the best way here joined its current line (the coordinate along the line), and
        // from which side it came: -1 lower, +1 higher, 0 from the route's start.
        qint8 entry;
        double lineStart;
    };

    void reset()
    {
        // A rare huge search must not leave a table that makes every later small one miss
        // the cache.
        if (m_slots.empty() || m_slots.size() > (1u << 14)) {
            m_slots.assign(1 << 12, Slot{});
            m_stamp = 0;
        }
        if (++m_stamp == 0) {
            for (Slot &s : m_slots)
                s.stamp = 0;
            m_stamp = 1;
        }
        m_count = 0;
    }

    Slot &at(quint64 key, bool *inserted)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        const size_t mask = m_slots.size() - 1;
        size_t i = hash(key) & mask;
        while (true) {
            Slot &s = m_slots[i];
            if (s.stamp != m_stamp) {
                s = {key, std::numeric_limits<double>::infinity(), 0, m_stamp, 0, 0.0};
                ++m_count;
                *inserted = true;
                return s;
            }
            if (s.key == key) {
                *inserted = false;
                return s;
            }
            i = (i + 1) & mask;
        }
    }

    const Slot *find(quint64 key) const
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = hash(key) & mask;
        while (true) {
            const Slot &s = m_slots[i];
            if (s.stamp != m_stamp)
                return nullptr;
            if (s.key == key)
                return &s;
            i = (i + 1) & mask;
        }
    }

private:
    static size_t hash(quint64 k)
    {
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdULL;
        k ^= k >> 33;
        return size_t(k);
    }

    void grow()
    {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.resize(old.size() * 2);
        const quint32 stamp = m_stamp;
        m_count = 0;
        for (const Slot &s : old) {
            if (s.stamp != stamp)
                continue;
            bool inserted = false;
            Slot &n = at(s.key, &inserted);
            n.g = s.g;
            n.parent = s.parent;
            n.entry = s.entry;
            n.lineStart = s.lineStart;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
    quint32 m_stamp = 0;
};

StateTable &stateTable()
{
    static thread_local StateTable table;
    return table;
}

// What a search learns about a point of its grid, kept for the rest of that search: a point is
// reached in up to four directions and each time tries three moves, which ask the same
// questions of the shapes and the routed segments.
class NodeFacts
{
public:
    // Searches over more points than this (the whole of a large drawing) ask afresh.
    static constexpr size_t kMaxNodes = size_t(1) << 18;
    static constexpr quint8 kUnknown = 0xFF;

    struct Node {
        quint32 stamp;
        quint8 free;         // kUnknown, or 0 / 1: no shape on or near the point
        quint8 blocked;      // bits 0-3: move d is known; bits 4-7: move d enters a shape
        quint8 crossings[4]; // routed segments a move crosses; kUnknown when not yet counted
        quint8 shared;       // bit 0: the length shared along the move to the next point in
                             // x is known, bit 1: in y
    };

    // Starts a search over `count` points; false when they are too many to keep. sharing: the
    // search asks how far its moves run along other routes (sharedAlong()).
    bool reset(size_t count, bool sharing)
    {
        if (count > kMaxNodes)
            return false;
        if (m_nodes.size() < count)
            m_nodes.resize(count,
                           Node{0, kUnknown, 0, {kUnknown, kUnknown, kUnknown, kUnknown}, 0});
        if (sharing && m_shared.size() < count)
            m_shared.resize(count);
        if (++m_stamp == 0) {
            for (Node &n : m_nodes)
                n.stamp = 0;
            m_stamp = 1;
        }
        return true;
    }

    Node &at(size_t node)
    {
        Node &n = m_nodes[node];
        if (n.stamp != m_stamp)
            n = Node{m_stamp, kUnknown, 0, {kUnknown, kUnknown, kUnknown, kUnknown}, 0};
        return n;
    }

    // How far the move from the point to the next in x (axis 0) or in y (axis 1) runs along
    // other routes, once its Node's `shared` bit says it is known. Kept apart from the nodes,
    // which most searches need without it.
    double &sharedAlong(size_t node, int axis) { return m_shared[node][size_t(axis)]; }

private:
    std::vector<Node> m_nodes;
    std::vector<std::array<double, 2>> m_shared;
    quint32 m_stamp = 0;
};

NodeFacts &nodeFacts()
{
    static thread_local NodeFacts facts;
    return facts;
}

// The search's open list: a binary heap, as std::priority_queue keeps it (so equal items come
// out in the same order), in storage kept between searches.
class OpenList
{
public:
    OpenList()
        : m_items(store())
    {
        m_items.clear();
    }
    bool empty() const { return m_items.empty(); }
    const QueueItem &top() const { return m_items.front(); }
    void push(const QueueItem &item)
    {
        m_items.push_back(item);
        std::push_heap(m_items.begin(), m_items.end());
    }
    void pop()
    {
        std::pop_heap(m_items.begin(), m_items.end());
        m_items.pop_back();
    }

private:
    static std::vector<QueueItem> &store()
    {
        static thread_local std::vector<QueueItem> items;
        return items;
    }
    std::vector<QueueItem> &m_items;
};

} // namespace

void VRConnectorRouter::prepareCorridors()
{
    if (!m_corridorsDirty)
        return;
    m_corridorXs.clear();
    m_corridorYs.clear();
    m_extent = QRectF();
    std::vector<std::pair<double, double>> across, down; // the shapes' spans in x and in y
    across.reserve(m_obstacles.size());
    down.reserve(m_obstacles.size());
    for (const auto &[id, o] : m_obstacles) {
        const QRectF r = inflated(o);
        across.emplace_back(r.left(), r.right());
        down.emplace_back(r.top(), r.bottom());
        m_extent |= r;
    }
    // The edges no shape's span holds inside it.
    const auto keepFree = [](std::vector<std::pair<double, double>> &spans,
                             std::vector<double> &kept) {
        std::vector<double> lines;
        lines.reserve(spans.size() * 2);
        for (const auto &[lo, hi] : spans)
            lines.insert(lines.end(), {lo, hi});
        std::sort(spans.begin(), spans.end());
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        double reach = -std::numeric_limits<double>::infinity();
        size_t next = 0;
        for (double v : lines) {
            while (next < spans.size() && spans[next].first < v - kEps)
                reach = std::max(reach, spans[next++].second);
            if (reach > v + kEps)
                continue;
            kept.push_back(v);
        }
    };
    keepFree(across, m_corridorXs);
    keepFree(down, m_corridorYs);
    m_corridorsDirty = false;
}

void VRConnectorRouter::corridorLines(const QRectF &area,
                                      const std::array<std::vector<QPointF>, 2> &ends,
                                      std::vector<double> &xs, std::vector<double> &ys)
{
    prepareCorridors();
    xs = {area.left(), area.right()};
    ys = {area.top(), area.bottom()};
    const auto within = [](const std::vector<double> &lines, double lo, double hi,
                           std::vector<double> &to) {
        to.insert(to.end(), std::upper_bound(lines.begin(), lines.end(), lo),
                  std::lower_bound(lines.begin(), lines.end(), hi));
    };
    within(m_corridorXs, area.left(), area.right(), xs);
    within(m_corridorYs, area.top(), area.bottom(), ys);
    // Every edge of the shapes near each end.
    for (const auto &group : ends) {
        QRectF nearEnd;
        for (const QPointF &p : group)
            nearEnd |= QRectF(p, p).adjusted(-kCorridorEndReach, -kCorridorEndReach,
                                             kCorridorEndReach, kCorridorEndReach);
        m_index->any(nearEnd, [&](const VRRouteSpatialIndex::Entry &e) {
            for (double x : {e.rect.left(), e.rect.right()})
                if (x > area.left() && x < area.right())
                    xs.push_back(x);
            for (double y : {e.rect.top(), e.rect.bottom()})
                if (y > area.top() && y < area.bottom())
                    ys.push_back(y);
            return false;
        });
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
}

QList<QPointF> VRConnectorRouter::routeOrthogonal(const VRRouteRequest &request, bool *found)
{
    m_searchShapes = {request.start.shape, request.end.shape};
    QList<QPointF> route =
        routeBetween(candidatePorts(request.start, request.end.point),
                     candidatePorts(request.end, request.start.point), found, !joinsAHub(request));
    m_searchShapes = {-1, -1};
    return route;
}

template <typename Weigh>
double VRConnectorRouter::sumAlong(bool horizontal, double at, double a, double b,
                                   const Weigh &weigh) const
{
    const SegmentBuckets &buckets = horizontal ? m_horizontalSegments : m_verticalSegments;
    const double lo = std::min(a, b), hi = std::max(a, b);
    if (buckets.empty() || hi - lo > kMaxCrossingSpan)
        return 0; // (the rim of a whole-drawing search: nothing is routed out there)
    const qint64 line = segmentBucket(at);
    double shared = 0;
    for (qint64 m = alongBucket(lo); m <= alongBucket(hi); ++m) {
        const std::span<const RoutedSegment> cell = buckets.find(line, m);
        if (cell.empty())
            continue;
        const double from = std::max(lo, double(m) * kAlongBucketSize);
        const double to = std::min(hi, double(m + 1) * kAlongBucketSize);
        for (const RoutedSegment &seg : cell)
            if (std::abs(seg.at - at) < kEps)
                shared += weigh(seg, std::max(0.0, std::min(seg.hi, to) - std::max(seg.lo, from)));
    }
    return shared;
}

double VRConnectorRouter::endSharedAlong(bool horizontal, double at, double a, double b) const
{
    return sumAlong(horizontal, at, a, b, [this](const RoutedSegment &seg, double overlap) {
        if (seg.inner || overlap <= kEps)
            return 0.0;
        const auto other = m_connectors.find(seg.id);
        if (other != m_connectors.end()) {
            const VRRouteRequest &r = other->second.request;
            const auto joins = [&r](VRRouteId shape) {
                return shape >= 0 && (r.start.shape == shape || r.end.shape == shape);
            };
            if (joins(m_searchShapes[0]) || joins(m_searchShapes[1]))
                return 0.0;
        }
        return overlap;
    });
}

QList<QPointF> VRConnectorRouter::routeBetween(const std::vector<Port> &starts,
                                               const std::vector<Port> &ends, bool *found,
                                               bool mayWeighCrossings)
{
    std::vector<QPointF> places;
    std::vector<double> extraXs, extraYs;
    for (const auto *ports : {&starts, &ends}) {
        for (const Port &p : *ports) {
            places.push_back(p.exit);
            places.push_back(p.spot);
            extraXs.push_back(p.exit.x());
            extraYs.push_back(p.exit.y());
        }
    }
    const auto [minX, maxX] = std::minmax_element(extraXs.begin(), extraXs.end());
    const auto [minY, maxY] = std::minmax_element(extraYs.begin(), extraYs.end());
    const QRectF span(QPointF(*minX, *minY), QPointF(*maxX, *maxY));
    const std::vector<VRRouteId> ignored = ignoredAt(places);
    // A shape whose free space an end or its way out lies in is passed through there, but its
    // outline is gone round unless it holds an end too.
    m_bodyOnly.clear();
    for (const VRRouteId id : ignored) {
        const QRectF &body = m_obstacles.at(id).rect;
        if (std::none_of(places.begin(), places.end(),
                         [&body](const QPointF &p) { return strictlyInside(body, p.x(), p.y()); }))
            m_bodyOnly.push_back(id);
    }
    struct ClearBodies {
        std::vector<VRRouteId> &bodies;
        ~ClearBodies() { bodies.clear(); }
    } clearBodies{m_bodyOnly};
    // Search a window around the ends first: the grid then holds only the lines of nearby shapes.
    // The window grows when it holds no route; the last try uses the whole drawing. A long
    // connector's window keeps a bounded margin: its route seldom strays far from the ends' box,
    // and a wider window only makes each step of a drag slower.
    double margin = std::clamp(std::max(span.width(), span.height()) / 6, 60.0, kMaxMargin);
    QList<QPointF> out;
    std::array<std::vector<QPointF>, 2> exits;
    for (const Port &p : starts)
        exits[0].push_back(p.exit);
    for (const Port &p : ends)
        exits[1].push_back(p.exit);
    // A search over many shapes tries the corridors first.
    const auto corridorSearch = [&](const QRectF &area, double greed, std::vector<double> rimXs,
                                    std::vector<double> rimYs) {
        std::vector<double> xs, ys;
        corridorLines(area, exits, xs, ys);
        rimXs.insert(rimXs.end(), extraXs.begin(), extraXs.end());
        rimYs.insert(rimYs.end(), extraYs.begin(), extraYs.end());
        if (!orthogonalSearch(starts, ends, ignored, withExtra(xs, rimXs), withExtra(ys, rimYs),
                              &out, greed, false, true))
            return false;
        m_weighedCrossings = false;
        return true;
    };
    for (int attempt = 0; attempt < 2; ++attempt, margin *= 3) {
        const QRectF window = span.adjusted(-margin, -margin, margin, margin);
        // A window holding many shapes, by the drawing's density, is searched along its
        // corridors first.
        if (m_obstacles.size() > kCorridorShapes) {
            prepareCorridors();
            const QRectF shared = window & m_extent;
            const double share = shared.width() * shared.height()
                                 / std::max(1.0, m_extent.width() * m_extent.height());
            if (share * 2 < 1 && share * double(m_obstacles.size()) > double(kCorridorShapes)
                && corridorSearch(window, kCrowdedGreed, {}, {})) {
                *found = true;
                return straightened(out, ignored);
            }
        }
        std::vector<double> xs{window.left(), window.right()};
        std::vector<double> ys{window.top(), window.bottom()};
        // A window holding half the shapes or more is most of the drawing already: gathering
        // them stops there, where a list of a large drawing's shapes would grow with it.
        const size_t most = (m_obstacles.size() + 1) / 2;
        const std::vector<VRRouteId> near = m_index->queryUpTo(window, most);
        if (near.size() >= most)
            break;
        for (VRRouteId id : near) {
            const QRectF r = inflated(m_obstacles.at(id));
            for (double x : {r.left(), r.right()})
                if (x > window.left() && x < window.right())
                    xs.push_back(x);
            for (double y : {r.top(), r.bottom()})
                if (y > window.top() && y < window.bottom())
                    ys.push_back(y);
        }
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        std::sort(ys.begin(), ys.end());
        ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
        const bool weigh = mayWeighCrossings && near.size() <= kCrossingAwareShapes;
        if (orthogonalSearch(starts, ends, ignored, withExtra(xs, extraXs), withExtra(ys, extraYs),
                             &out, weigh ? kCrossingGreed : kCrowdedGreed, weigh)) {
            *found = true;
            m_weighedCrossings = weigh;
            return straightened(out, ignored);
        }
    }
    // The lines of every shape, gathered only when a search needs the whole drawing: a drag
    // moves a shape on every step.
    prepare();
    const bool small = m_obstacles.size() < kSmallDrawing;
    std::vector<double> rimXs, rimYs;
    for (const QPointF &p : {starts.front().exit, ends.front().exit}) {
        rimXs.push_back(p.x() - 1e5); // room to go around everything
        rimXs.push_back(p.x() + 1e5);
        rimYs.push_back(p.y() - 1e5);
        rimYs.push_back(p.y() + 1e5);
    }
    if (m_obstacles.size() > kCorridorShapes) {
        prepareCorridors();
        if (corridorSearch(m_extent, kWideGreed, rimXs, rimYs)) {
            *found = true;
            return straightened(out, ignored);
        }
    }
    std::vector<double> xs = m_xs, ys = m_ys;
    xs.insert(xs.end(), rimXs.begin(), rimXs.end());
    ys.insert(ys.end(), rimYs.begin(), rimYs.end());
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    const bool weigh = small && mayWeighCrossings;
    if (orthogonalSearch(starts, ends, ignored, withExtra(xs, extraXs), withExtra(ys, extraYs),
                         &out, small ? 1.0 : kWideGreed, weigh)) {
        *found = true;
        m_weighedCrossings = weigh;
        return straightened(out, ignored);
    }
    *found = false;
    m_weighedCrossings = false;
    qCDebug(lcRouter) << "no orthogonal route from" << starts.front().spot << "to"
                      << ends.front().spot;
    return {starts.front().spot, ends.front().spot};
}

bool VRConnectorRouter::orthogonalSearch(const std::vector<Port> &starts,
                                         const std::vector<Port> &ends,
                                         const std::vector<VRRouteId> &ignored,
                                         const std::vector<double> &xs,
                                         const std::vector<double> &ys, QList<QPointF> *out,
                                         double greed, bool weighCrossings, bool exactMoves)
{
    const quint64 ny = ys.size();
    const auto indexOf = [](const std::vector<double> &v, double value) {
        return quint64(std::lower_bound(v.begin(), v.end(), value) - v.begin());
    };
    const auto stub = [](const Port &p) {
        return std::abs(p.exit.x() - p.spot.x()) + std::abs(p.exit.y() - p.spot.y());
    };
    struct Goal {
        quint64 i, j;
        double x, y;
        int outDir;
        int inDir; // direction that continues straight into the end
        double stub;
    };
    std::vector<Goal> goals;
    goals.reserve(ends.size());
    for (const Port &p : ends)
        goals.push_back({indexOf(xs, p.exit.x()), indexOf(ys, p.exit.y()), p.exit.x(), p.exit.y(),
                         p.outDir, opposite(p.outDir), stub(p)});
    const double penalty = m_parameters.segmentPenalty;
    const double crossingCost = weighCrossings ? kCrossingWeight * penalty : 0.0;
    const auto stateOf = [ny](quint64 i, quint64 j, int dir) {
        return ((i * ny + j) << 3) | quint64(dir);
    };
    const double bendGreed = weighCrossings ? 1.0 : greed;
    const auto heuristic = [&](double x, double y, int dir) {
        double h = std::numeric_limits<double>::infinity();
        for (const Goal &goal : goals)
            h = std::min(h, greed * (std::abs(goal.x - x) + std::abs(goal.y - y))
                                + bendGreed * penalty * minBends(goal.x - x, goal.y - y, dir)
                                + greed * goal.stub);
        return h;
    };
    constexpr quint64 kGoal = ~quint64(0);
    constexpr quint64 kStart = ~quint64(0) - 1;

    StateTable &table = stateTable();
    table.reset();
    NodeFacts &factTable = nodeFacts();
    const bool keepFacts = factTable.reset(size_t(xs.size()) * size_t(ny), exactMoves);
    // Along the corridors a move on a line that runs through no shape of the drawing, or one
    // outside every shape, cannot enter a shape: only the others are tested.
    static thread_local std::vector<char> openXs, openYs;
    if (exactMoves) {
        prepareCorridors();
        const auto markOpen = [](const std::vector<double> &lines,
                                 const std::vector<double> &corridors, std::vector<char> &open) {
            open.assign(lines.size(), 0);
            auto corridor = corridors.begin();
            for (size_t k = 0; k < lines.size(); ++k) {
                corridor = std::lower_bound(corridor, corridors.end(), lines[k]);
                open[k] = corridor != corridors.end() && *corridor == lines[k];
            }
        };
        markOpen(xs, m_corridorXs, openXs);
        markOpen(ys, m_corridorYs, openYs);
    }
    const auto inTheOpen = [&](quint64 i, quint64 j, int nd, const QRectF &move) {
        return (nd < 2 ? openYs[j] : openXs[i]) || move.right() <= m_extent.left()
               || move.left() >= m_extent.right() || move.bottom() <= m_extent.top()
               || move.top() >= m_extent.bottom();
    };
    OpenList open;
    bool inserted = false;
    for (const Port &p : starts) {
        const quint64 state = stateOf(indexOf(xs, p.exit.x()), indexOf(ys, p.exit.y()), p.outDir);
        StateTable::Slot &slot = table.at(state, &inserted);
        const double g = stub(p);
        if (g >= slot.g)
            continue;
        slot.g = g;
        slot.parent = kStart;
        slot.entry = 0;
        slot.lineStart = p.outDir < 2 ? p.spot.x() : p.spot.y();
        open.push({g + heuristic(p.exit.x(), p.exit.y(), p.outDir), g, state});
    }
    double bestGoal = std::numeric_limits<double>::infinity();
    quint64 bestGoalParent = 0;
    size_t bestGoalIndex = 0;
    qint64 expansions = 0;
    bool reached = false;

    static constexpr int kDi[4] = {1, -1, 0, 0};
    static constexpr int kDj[4] = {0, 0, 1, -1};
    while (!open.empty()) {
        const QueueItem item = open.top();
        open.pop();
        if (item.state == kGoal) {
            reached = true;
            break;
        }
        const StateTable::Slot *slot = table.find(item.state);
        if (!slot || item.g > slot->g)
            continue;
        if (++expansions > kMaxExpansions)
            break;
        const int dir = int(item.state & 7);
        const quint64 node = item.state >> 3;
        const quint64 i = node / ny, j = node % ny;
        const int entry = slot->entry;
        const double lineStart = slot->lineStart;
        // The crossings a line of this route makes with routes on the same line once the two
        // are spread apart: known when the route leaves the line, by the side it leaves to.
        const auto leaving = [&](double at, int turn) {
            if (crossingCost <= 0 || dir == kNoDir)
                return 0.0;
            const bool horizontal = dir < 2;
            const double lo = std::min(lineStart, at), hi = std::max(lineStart, at);
            const bool forward = at >= lineStart;
            const int turnLo = forward ? entry : turn, turnHi = forward ? turn : entry;
            return crossingCost
                   * sharedLineCrossings(horizontal, horizontal ? ys[j] : xs[i], lo, hi, turnLo,
                                         turnHi);
        };
        double leavingCost[2] = {-1.0, -1.0}; // by the side it turns to: lower, higher
        bool atGoal = false;
        for (size_t k = 0; k < goals.size(); ++k) {
            const Goal &goal = goals[k];
            if (i != goal.i || j != goal.j)
                continue;
            atGoal = true;
            // Arriving while moving away from the end's shape would double back over itself.
            if (goal.outDir != kNoDir && dir == goal.outDir)
                continue;
            double cost =
                item.g + ((goal.outDir != kNoDir && dir != goal.inDir) ? penalty : 0.0) + goal.stub;
            if (goal.outDir == kNoDir)
                cost += leaving(dir < 2 ? xs[i] : ys[j], 0);
            else if (dir == goal.inDir)
                cost += leaving(dir < 2 ? ends[k].spot.x() : ends[k].spot.y(), 0);
            // The last segment on an end's segment of an unrelated route (the first one's moves
            // paid for it as they were made).
            if (dir != kNoDir && entry != 0 && (goal.outDir == kNoDir || dir == goal.inDir))
                cost += kEndShareWeight
                        * endSharedAlong(dir < 2, dir < 2 ? ys[j] : xs[i], lineStart,
                                         dir < 2 ? ends[k].spot.x() : ends[k].spot.y());
            else
                cost +=
                    leaving(dir < 2 ? xs[i] : ys[j], goal.inDir == 0 || goal.inDir == 2 ? 1 : -1);
            if (cost < bestGoal) {
                bestGoal = cost;
                bestGoalParent = item.state;
                bestGoalIndex = k;
                open.push({cost, cost, kGoal});
            }
        }
        if (atGoal && goals.size() == 1)
            continue;
        // Shapes' edges are lines of the grid, so the moves from a point in the open outside
        // every shape cannot enter one.
        NodeFacts::Node *facts = keepFacts ? &factTable.at(size_t(node)) : nullptr;
        bool free;
        if (exactMoves) {
            free = false;
        } else if (facts && facts->free != NodeFacts::kUnknown) {
            free = facts->free != 0;
        } else {
            free = !nearObstacle(xs[i], ys[j], ignored);
            if (facts)
                facts->free = free ? 1 : 0;
        }
        for (int nd = 0; nd < 4; ++nd) {
            if (dir != kNoDir && nd == opposite(dir))
                continue; // no U-turn on the spot
            const qint64 ni = qint64(i) + kDi[nd], nj = qint64(j) + kDj[nd];
            if (ni < 0 || nj < 0 || ni >= qint64(xs.size()) || nj >= qint64(ny))
                continue;
            const double x0 = xs[i], y0 = ys[j], x1 = xs[ni], y1 = ys[nj];
            if (!free) {
                bool blocked;
                if (facts && (facts->blocked & (1 << nd))) {
                    blocked = facts->blocked & (16 << nd);
                } else {
                    if (exactMoves) {
                        const QPointF from(x0, y0), to(x1, y1);
                        blocked = !inTheOpen(i, j, nd, QRectF(from, to).normalized())
                                  && !legClear(from, to, ignored);
                    } else {
                        blocked = blockedAt((x0 + x1) / 2, (y0 + y1) / 2, ignored);
                    }
                    if (facts)
                        facts->blocked |= quint8((1 << nd) | (blocked ? 16 << nd : 0));
                }
                if (blocked)
                    continue;
            }
            if (!m_bodyOnly.empty() && crossesBody(QPointF(x0, y0), QPointF(x1, y1)))
                continue;
            const bool turning = dir != kNoDir && dir != nd;
            double g = item.g + std::abs(x1 - x0) + std::abs(y1 - y0) + (turning ? penalty : 0.0);
            // The first segment, which nudging leaves where it is, keeps off the lines of the
            // end segments of routes it shares no shape with.
            if (entry == 0 && !turning)
                g += kEndShareWeight
                     * (nd < 2 ? endSharedAlong(true, y0, x0, x1)
                               : endSharedAlong(false, x0, y0, y1));
            const quint64 ns = stateOf(quint64(ni), quint64(nj), nd);
            StateTable::Slot &s = table.at(ns, &inserted);
            if (g >= s.g)
                continue;
            if (exactMoves) {
                // Kept by the move's lower point and axis: the move back asks the same.
                const int axis = nd < 2 ? 0 : 1;
                const quint64 lower = nd == 1 ? node - ny : (nd == 3 ? node - 1 : node);
                NodeFacts::Node *edge = keepFacts ? &factTable.at(size_t(lower)) : nullptr;
                double shared;
                if (edge && (edge->shared & (1 << axis))) {
                    shared = factTable.sharedAlong(size_t(lower), axis);
                } else {
                    shared =
                        nd < 2 ? sharedAlong(true, y0, x0, x1) : sharedAlong(false, x0, y0, y1);
                    if (edge) {
                        edge->shared |= quint8(1 << axis);
                        factTable.sharedAlong(size_t(lower), axis) = shared;
                    }
                }
                g += kLineShareWeight * shared;
                if (g >= s.g)
                    continue;
            }
            const bool horizontal = nd < 2;
            if (crossingCost > 0) {
                int crossed;
                if (facts && facts->crossings[nd] != NodeFacts::kUnknown) {
                    crossed = facts->crossings[nd];
                } else {
                    crossed = horizontal ? crossingsAlong(true, y0, x0, x1)
                                         : crossingsAlong(false, x0, y0, y1);
                    if (facts && crossed < NodeFacts::kUnknown)
                        facts->crossings[nd] = quint8(crossed);
                }
                g += crossingCost * crossed;
                if (turning) {
                    const int side = (nd == 0 || nd == 2) ? 1 : 0;
                    if (leavingCost[side] < 0)
                        leavingCost[side] = leaving(dir < 2 ? x0 : y0, side ? 1 : -1);
                    g += leavingCost[side];
                }
                if (g >= s.g)
                    continue;
            }
            s.g = g;
            s.parent = item.state;
            if (turning || dir == kNoDir) {
                s.entry = qint8(dir == kNoDir ? 0 : ((dir == 0 || dir == 2) ? -1 : 1));
                s.lineStart = horizontal ? x0 : y0;
            } else {
                s.entry = qint8(entry);
                s.lineStart = lineStart;
            }
            open.push({g + heuristic(x1, y1, nd), g, ns});
        }
    }
    m_expansions += expansions;
    if (!reached)
        return false;
    // The way back from the goal, gathered in storage kept between searches: a route across
    // the drawing passes hundreds of points of its grid.
    static thread_local std::vector<QPointF> points;
    points.clear();
    points.push_back(ends[bestGoalIndex].spot);
    quint64 s = bestGoalParent;
    for (size_t guard = 0; guard <= xs.size() * ny * 4; ++guard) {
        const quint64 node = s >> 3;
        points.push_back(QPointF(xs[node / ny], ys[node % ny]));
        const StateTable::Slot *slot = table.find(s);
        if (!slot || slot->parent == kStart)
            break;
        s = slot->parent;
    }
    points.push_back(starts.front().spot);
    std::reverse(points.begin(), points.end());
    *out = simplified(points.data(), points.data() + points.size());
    return true;
}

double VRConnectorRouter::sharedAlong(bool horizontal, double at, double a, double b) const
{
    return sumAlong(horizontal, at, a, b,
                    [](const RoutedSegment &, double overlap) { return overlap; });
}

bool VRConnectorRouter::crossesBody(const QPointF &a, const QPointF &b) const
{
    return std::any_of(m_bodyOnly.begin(), m_bodyOnly.end(), [&](VRRouteId id) {
        return segmentCrossesInterior(a, b, m_obstacles.at(id).rect);
    });
}

bool VRConnectorRouter::legClear(const QPointF &a, const QPointF &b,
                                 const std::vector<VRRouteId> &ignored) const
{
    if (!m_bodyOnly.empty() && crossesBody(a, b))
        return false;
    const QRectF seg = QRectF(a, b).normalized();
    // The index keeps each shape's inflated outline.
    return !m_index->any(seg.adjusted(-1, -1, 1, 1), [&](const VRRouteSpatialIndex::Entry &e) {
        return std::find(ignored.begin(), ignored.end(), e.id) == ignored.end()
               && segmentCrossesInterior(a, b, e.rect);
    });
}

QList<QPointF> VRConnectorRouter::straightened(QList<QPointF> path,
                                               const std::vector<VRRouteId> &ignored) const
{
    // Jogs the search left (a staircase, a step around nothing) are replaced by one corner or a
    // straight line where that passes no shape and crosses no more routes. The result is never
    // longer: one corner between two points is their shortest orthogonal connection. The first
    // and last segments stay, so the ends leave their shapes as before.
    const auto bendsOf = [](const QList<QPointF> &p) { return int(p.size()) - 2; };
    const auto reverses = [](const QList<QPointF> &p) {
        for (qsizetype k = 1; k + 1 < p.size(); ++k) {
            const QPointF d1 = p[k] - p[k - 1], d2 = p[k + 1] - p[k];
            if (d1.x() * d2.x() + d1.y() * d2.y() < -kEps)
                return true;
        }
        return false;
    };
    bool improved = true;
    int before = -1;
    while (improved && path.size() >= 5) {
        improved = false;
        for (qsizetype i = 1; i + 4 < path.size() && !improved; ++i) {
            for (qsizetype j = path.size() - 2; j >= i + 3 && !improved; --j) {
                const QPointF a = path[i], b = path[j];
                if (before < 0)
                    before = crossingsOf(path);
                for (const QPointF corner : {QPointF(b.x(), a.y()), QPointF(a.x(), b.y())}) {
                    QList<QPointF> candidate = path.mid(0, i + 1);
                    candidate.push_back(corner);
                    candidate.append(path.mid(j));
                    candidate = simplified(candidate);
                    if (bendsOf(candidate) >= bendsOf(path) || reverses(candidate))
                        continue;
                    if (!legClear(a, corner, ignored) || !legClear(corner, b, ignored))
                        continue;
                    const int after = crossingsOf(candidate);
                    if (after > before)
                        continue;
                    path = candidate;
                    before = after;
                    improved = true;
                    break;
                }
            }
        }
    }
    return path;
}
