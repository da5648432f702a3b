// The routed segments kept by cell, the crossings a route has with them, and the shifting of a new
// route's segments to where they cross fewest.
#include "framework/routing/VRConnectorRouter.h"

#include "framework/routing/VRConnectorRouterDetail.h"
#include "framework/routing/VRRouteSpatialIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>

using namespace VRConnectorRouterDetail;

// Keeps every routed segment in one of two bucket grids, horizontal or vertical, keyed by the cell
// of the line it lies on and each cell along its span, so that a new route's legs can count the
// segments they cross or share a line with. addRoutedSegments and removeRoutedSegments enter and
// drop a route cell by cell, and makeRoomForRoutes sizes each grid's dense area over m_extent
// first. SegmentBuckets holds a dense rectangle of runs plus a linear-probing hash table for cells
// outside it; both index runs in a shared pool. crossingsOf sums both kinds of crossing over a
// stretch of a path, and shiftSegments uses it to move each inner segment of a new route onto
// another coordinate from m_ys or m_xs when that lowers leg length plus weighted crossings without
// running into shapes.
int VRConnectorRouter::crossingsOf(const QList<QPointF> &path, qsizetype from, qsizetype to) const
{
    int count = 0;
    // A negative end stands for the last point, so the count runs from `from` to the end of the
    // path.
    if (to < 0)
        to = path.size() - 1;
    for (qsizetype k = from; k < to; ++k) {
        const QPointF &a = path[k], &b = path[k + 1];
        const bool horizontal = std::abs(a.y() - b.y()) < kEps;
        // A segment whose x and y are both unchanged (a point) or both changed (slanted) is not
        // counted.
        if (horizontal == (std::abs(a.x() - b.x()) < kEps))
            continue;
        // Perpendicular segments the leg passes over, plus same-line segments it overlaps and must
        // swap sides with because of its turns.
        count += horizontal ? crossingsAlong(true, a.y(), a.x(), b.x())
                            : crossingsAlong(false, a.x(), a.y(), b.y());
        const LineSegment line = lineSegment(path, int(k));
        count +=
            sharedLineCrossings(horizontal, line.coord, line.lo, line.hi, line.turnLo, line.turnHi);
    }
    return count;
}

bool VRConnectorRouter::shiftSegments(const VRRouteRequest &request, QList<QPointF> &path) const
{
    // Read through a constant view: the route may be shared with the caller's copy, and only a
    // segment that moves makes it a list of its own.
    const QList<QPointF> &route = path;
    const qsizetype n = route.size();
    // Moving a segment needs a point on each side of it, so a route of three points or fewer has
    // nothing to move.
    if (n < 4)
        return false;
    // The ids ignoredAt gives for the two end points are left out of every clearance check below.
    const std::vector<VRRouteId> ignored = ignoredAt({route.first(), route.last()});
    // A leg from a route's end (given) runs out of its own shape; the moved corner must lie
    // outside it, and the leg must be clear of every other shape.
    const auto legFits = [&](const QPointF &a, const QPointF &b, const VRRouteEnd *end) {
        const auto it = end ? m_obstacles.find(end->shape) : m_obstacles.end();
        // With no end, or an end whose shape is negative or not in m_obstacles, only the ordinary
        // clearance check applies.
        if (!end || end->shape < 0 || it == m_obstacles.end())
            return legClear(a, b, ignored);
        if (strictlyInside(inflated(it->second), b.x(), b.y()))
            return false;
        // The end's own shape is ignored too, since the leg starts inside it.
        std::vector<VRRouteId> also = ignored;
        also.push_back(end->shape);
        return legClear(a, b, also);
    };
    // Turns a crossing into a length, so one crossing costs as much as this much extra leg.
    const double weight = kCrossingWeight * m_parameters.segmentPenalty;
    // A segment moves within a few buffers of its line, past at most a dozen lines each way.
    const double maxShift = 4 * m_parameters.bufferDistance + 2 * m_parameters.nudgeDistance;
    constexpr int kMaxLines = 12;
    bool shifted = false;
    // Only segments with a neighbour leg on both sides are tried, so the first and last segments
    // never move. route aliases path, so a later segment sees the points an earlier shift wrote.
    for (qsizetype k = 1; k + 2 < n; ++k) {
        const bool horizontal = std::abs(route[k].y() - route[k + 1].y()) < kEps;
        const auto across = [&](const QPointF &q) { return horizontal ? q.y() : q.x(); };
        // at is the segment's own cross coordinate; before and after are those of the far ends of
        // its two neighbour legs.
        const double at = across(route[k]), before = across(route[k - 1]),
                     after = across(route[k + 2]);
        const auto moved = [&](const QPointF &q, double v) {
            return horizontal ? QPointF(q.x(), v) : QPointF(v, q.y());
        };
        // A window of up to two points beyond each neighbour leg, so the turns at their ends are
        // seen. For k = 1 and n = 6: from = 0, to = 5, lk = 1.
        const qsizetype from = std::max<qsizetype>(0, k - 2), to = std::min(n, k + 4);
        QList<QPointF> local = route.mid(from, to - from);
        const qsizetype lk = k - from;
        const auto costOf = [&](const QList<QPointF> &q) {
            // Only the two neighbour legs change length when the segment slides, so only they are
            // measured.
            const double length = std::abs(across(q[lk - 1]) - across(q[lk]))
                                  + std::abs(across(q[lk + 1]) - across(q[lk + 2]));
            return length + weight * crossingsOf(q, lk - 1, lk + 2);
        };
        double best = costOf(local), bestAt = at;
        const std::vector<double> &lines = horizontal ? m_ys : m_xs;
        // First line at or above at; the downward walk steps below it, the upward walk starts
        // here.
        const auto here = std::lower_bound(lines.begin(), lines.end(), at);
        for (int way : {-1, 1}) {
            auto it = here;
            for (int tries = 0; tries < kMaxLines; ++tries) {
                if (way < 0) {
                    if (it == lines.begin())
                        break;
                    --it;
                } else {
                    // A line equal to at is skipped when walking up.
                    if (it != lines.end() && std::abs(*it - at) <= kEps)
                        ++it;
                    if (it == lines.end())
                        break;
                }
                const double v = *it;
                if (way > 0)
                    ++it;
                if (std::abs(v - at) <= kEps)
                    continue;
                // The product is at most zero once v reaches or passes before or after: with
                // before = 0, at = 10, v = -2 it is -20, so the walk stops in that direction.
                if (std::abs(v - at) > maxShift || (v - before) * (at - before) <= kEps
                    || (v - after) * (at - after) <= kEps)
                    break; // a neighbour would vanish or turn back
                const QPointF a = moved(route[k], v), b = moved(route[k + 1], v);
                local[lk] = a;
                local[lk + 1] = b;
                const double cost = costOf(local);
                // Only a cheaper line is checked for shapes in the way.
                if (cost < best - kEps && legClear(a, b, ignored)
                    && legFits(route[k - 1], a, k - 1 == 0 ? &request.start : nullptr)
                    && legFits(route[k + 2], b, k + 2 == n - 1 ? &request.end : nullptr)) {
                    best = cost;
                    bestAt = v;
                }
            }
        }
        // bestAt is only ever assigned a line value, so the exact comparison is sound.
        if (bestAt != at) {
            // Writing through path is what gives it its own data if it was shared.
            path[k] = moved(route[k], bestAt);
            path[k + 1] = moved(route[k + 1], bestAt);
            shifted = true;
        }
    }
    return shifted;
}

int VRConnectorRouter::sharedLineCrossings(bool horizontal, double at, double lo, double hi,
                                           int turnLo, int turnHi) const
{
    // A leg with no turn at either end cannot be forced across a segment on its line.
    if (hi - lo > kMaxCrossingSpan || (turnLo == 0 && turnHi == 0))
        return 0;
    const SegmentBuckets &buckets = horizontal ? m_horizontalSegments : m_verticalSegments;
    if (buckets.empty())
        return 0;
    const auto inside = [](double v, double from, double to) {
        return v > from + kEps && v < to - kEps;
    };
    int count = 0;
    const qint64 line = segmentBucket(at), first = alongBucket(lo), last = alongBucket(hi);
    for (qint64 m = first; m <= last; ++m) {
        for (const RoutedSegment &seg : buckets.find(line, m)) {
            // Only segments on the same line that overlap this leg by more than kEps are weighed.
            if (std::abs(seg.at - at) > kEps || seg.lo >= hi - kEps || lo >= seg.hi - kEps)
                continue;
            // A segment spanning several cells is met once, in the first cell both share.
            if (m != std::max(first, alongBucket(seg.lo)))
                continue;
            // Where one ends inside the other's span and turns away, it must lie on the side
            // it turns to; ends at one place turning apart take their sides too.
            bool below = false, above = false;
            // Turn signs name a side: negative wants below, positive above. Needing both sides
            // means the two routes swap sides, one crossing.
            const auto wish = [&](int turn) { (turn < 0 ? below : above) = true; };
            // Example: a segment 0..10 turning up at 10, and this leg 5..20 turning up at 5: this
            // gives above, the check on seg.turnHi gives below, so one crossing.
            if (turnLo != 0
                && (inside(lo, seg.lo, seg.hi)
                    || (std::abs(lo - seg.lo) <= kEps && seg.turnLo == -turnLo)))
                wish(turnLo);
            if (turnHi != 0
                && (inside(hi, seg.lo, seg.hi)
                    || (std::abs(hi - seg.hi) <= kEps && seg.turnHi == -turnHi)))
                wish(turnHi);
            // Where the other segment ends inside this leg and turns away, this leg must lie on
            // the opposite side.
            if (seg.turnLo != 0 && inside(seg.lo, lo, hi))
                wish(-seg.turnLo);
            if (seg.turnHi != 0 && inside(seg.hi, lo, hi))
                wish(-seg.turnHi);
            if (below && above)
                ++count;
        }
    }
    return count;
}

int VRConnectorRouter::crossingsAlong(bool horizontal, double at, double a, double b) const
{
    const double lo = std::min(a, b), hi = std::max(a, b);
    // Legs longer than kMaxCrossingSpan are counted as crossing nothing.
    if (hi - lo > kMaxCrossingSpan)
        return 0; // the rim of a whole-drawing search: nothing is routed out there
    // A horizontal move crosses vertical segments, and the other way round.
    const SegmentBuckets &buckets = horizontal ? m_verticalSegments : m_horizontalSegments;
    if (buckets.empty())
        return 0;
    int count = 0;
    // The other segments lie on lines across this leg, so their line cells run over the leg's span
    // while the along cell is fixed by the leg's coordinate.
    const qint64 along = alongBucket(at);
    const qint64 first = segmentBucket(lo), last = segmentBucket(hi);
    for (qint64 k = first; k <= last; ++k) {
        for (const RoutedSegment &seg : buckets.find(k, along)) {
            // The span is half-open: a segment at the leg's start is not passed, one at its end
            // is.
            const bool passed = a < b ? (seg.at > a + kEps && seg.at <= b + kEps)
                                      : (seg.at < a - kEps && seg.at >= b - kEps);
            // The other segment must reach strictly past the leg's line on both sides; touching it
            // with an end does not count.
            if (passed && seg.lo < at - kEps && seg.hi > at + kEps)
                ++count;
        }
    }
    return count;
}

size_t VRConnectorRouter::SegmentBuckets::slotOf(qint64 key) const
{
    // m_cells' size is a power of two (grow makes it 256 or doubles it), so the mask wraps
    // indexes.
    const size_t mask = m_cells.size() - 1;
    quint64 h = quint64(key) * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 32;
    size_t i = size_t(h) & mask;
    // Probes linearly to the key's cell or to the first unused one, where an insert would go; take
    // keeps the table at most half full, so the loop stops.
    while (m_cells[i].capacity != 0 && m_cells[i].key != key)
        i = (i + 1) & mask;
    return i;
}

std::span<const VRConnectorRouter::RoutedSegment>
VRConnectorRouter::SegmentBuckets::findOutside(qint64 line, qint64 along) const
{
    // With no hashed cells nothing is looked up, which also avoids masking an empty table.
    if (m_used == 0)
        return {};
    return m_pool.itemsOf(m_cells[slotOf(bucketKey(line, along))]);
}

VRConnectorRouter::SegmentBuckets::Run &VRConnectorRouter::SegmentBuckets::take(qint64 line,
                                                                                qint64 along)
{
    // The dense area is tried first; widen may enlarge it to hold this cell.
    qint64 i = areaIndex(line, along);
    if (i < 0 && widen(line, along))
        i = areaIndex(line, along);
    if (i >= 0) {
        Run &run = m_area[size_t(i)];
        // A run with no capacity has never held segments, so using it counts one more area cell.
        if (run.capacity == 0)
            ++m_areaUsed;
        return run;
    }
    // Grows before inserting, keeping the load at half or below.
    if ((m_used + 1) * 2 > m_cells.size())
        grow();
    const qint64 key = bucketKey(line, along);
    Cell &cell = m_cells[slotOf(key)];
    // A fresh cell takes the key now; its capacity comes when the pool appends to it.
    if (cell.capacity == 0) {
        cell.key = key;
        ++m_used;
    }
    return cell;
}

namespace {

// An area of more cells than this many times those taken or expected (and a few thousand) is
// mostly empty: it is not made.
constexpr quint64 kRoomPerCell = 8;
constexpr quint64 kFreeCells = 16384;

quint64 cellsIn(qint64 line0, qint64 line1, qint64 along0, qint64 along1)
{
    const quint64 lines = quint64(line1 - line0) + 1, alongs = quint64(along1 - along0) + 1;
    // Reversed bounds or a side above 2^31 yield the largest value, so the product cannot overflow
    // and cover refuses the area.
    if (line1 < line0 || along1 < along0 || lines > (quint64(1) << 31)
        || alongs > (quint64(1) << 31))
        return ~quint64(0);
    return lines * alongs;
}

} // namespace

bool VRConnectorRouter::SegmentBuckets::widen(qint64 line, qint64 along)
{
    // With no area yet, the new one is built around this one cell.
    const bool none = m_lines == 0;
    const qint64 line0 = none ? line : std::min(m_firstLine, line);
    const qint64 line1 = none ? line : std::max(m_firstLine + qint64(m_lines) - 1, line);
    const qint64 along0 = none ? along : std::min(m_firstAlong, along);
    const qint64 along1 = none ? along : std::max(m_firstAlong + qint64(m_alongs) - 1, along);
    // Room to grow on the sides it grew toward, so that the area is made again a few times only.
    const qint64 padLines = (line1 - line0) / 4 + 1, padAlongs = (along1 - along0) / 4 + 1;
    const qint64 l0 = none || line < m_firstLine ? line0 - padLines : line0;
    const qint64 l1 = none || line >= m_firstLine + qint64(m_lines) ? line1 + padLines : line1;
    const qint64 a0 = none || along < m_firstAlong ? along0 - padAlongs : along0;
    const qint64 a1 =
        none || along >= m_firstAlong + qint64(m_alongs) ? along1 + padAlongs : along1;
    // One expected cell, the one being taken.
    return cover(l0, l1, a0, a1, 1);
}

bool VRConnectorRouter::SegmentBuckets::cover(qint64 line0, qint64 line1, qint64 along0,
                                              qint64 along1, size_t expected)
{
    // The new area is the union with the old, so it never shrinks and old runs always fit.
    if (m_lines != 0) {
        line0 = std::min(line0, m_firstLine);
        line1 = std::max(line1, m_firstLine + qint64(m_lines) - 1);
        along0 = std::min(along0, m_firstAlong);
        along1 = std::max(along1, m_firstAlong + qint64(m_alongs) - 1);
    }
    const quint64 cells = cellsIn(line0, line1, along0, along1);
    // Example: nothing used and 400 expected allows 8 * 400 + 16384 = 19584 cells.
    if (cells > kRoomPerCell * (m_areaUsed + m_used + expected) + kFreeCells)
        return false;
    // The union holds the old area, so an equal count means the same rectangle and nothing moves.
    if (cells == m_lines * m_alongs)
        return true;
    const quint64 lines = quint64(line1 - line0) + 1, alongs = quint64(along1 - along0) + 1;
    std::vector<Run> area(static_cast<size_t>(cells));
    // Runs are stored along-major, at along * lines + line; each old row is copied to its offset
    // in the new area.
    for (quint64 a = 0; a < m_alongs; ++a)
        std::copy_n(m_area.begin() + qsizetype(a * m_lines), m_lines,
                    area.begin()
                        + qsizetype((quint64(m_firstAlong - along0) + a) * lines
                                    + quint64(m_firstLine - line0)));
    m_area.swap(area);
    m_firstLine = line0;
    m_firstAlong = along0;
    m_lines = lines;
    m_alongs = alongs;
    // The cells outside the old area that the new one holds move into it.
    if (m_used != 0) {
        // Hashed cells now inside the area move into it; the rest are hashed again into a table of
        // the same size.
        std::vector<Cell, VRLargePageAllocator<Cell>> old;
        old.swap(m_cells);
        m_cells.resize(old.size());
        m_used = 0;
        for (const Cell &cell : old) {
            if (cell.capacity == 0)
                continue;
            const qint64 i = areaIndex(bucketLine(cell.key), bucketAlong(cell.key));
            if (i >= 0) {
                m_area[size_t(i)] = cell;
                ++m_areaUsed;
            } else {
                m_cells[slotOf(cell.key)] = cell;
                ++m_used;
            }
        }
    }
    return true;
}

void VRConnectorRouter::SegmentBuckets::add(qint64 line, qint64 along, const RoutedSegment &segment)
{
    // take finds or makes the cell's run; m_count is the total of stored items.
    m_pool.append(take(line, along), segment);
    ++m_count;
}

void VRConnectorRouter::SegmentBuckets::remove(qint64 line, qint64 along, VRRouteId id)
{
    Run *run = nullptr;
    // Looked up without creating, so removing from an unknown cell does nothing.
    if (const qint64 i = areaIndex(line, along); i >= 0)
        run = &m_area[size_t(i)];
    else if (m_used != 0)
        run = &m_cells[slotOf(bucketKey(line, along))];
    if (!run || run->capacity == 0)
        return;
    // Every item with this id in the cell goes, including other segments of the same route stored
    // there.
    m_count -= m_pool.removeIf(*run, [id](const RoutedSegment &s) { return s.id == id; });
}

void VRConnectorRouter::SegmentBuckets::grow()
{
    std::vector<Cell, VRLargePageAllocator<Cell>> old;
    old.swap(m_cells);
    // Doubling keeps the size a power of two, and every used cell is placed again since the mask
    // changed.
    m_cells.resize(std::max<size_t>(256, old.size() * 2));
    for (const Cell &cell : old)
        if (cell.capacity != 0)
            m_cells[slotOf(cell.key)] = cell;
}

void VRConnectorRouter::makeRoomForRoutes(size_t routes)
{
    prepareCorridors();
    // An empty extent leaves both grids as they are.
    if (m_extent.isEmpty())
        return;
    // A route has a few segments, most within the box.
    const size_t expected = 4 * routes;
    // Horizontal segments have lines from y and run along x; vertical ones the other way round.
    // One cell of margin lies on each side.
    m_horizontalSegments.cover(
        segmentBucket(m_extent.top()) - 1, segmentBucket(m_extent.bottom()) + 1,
        alongBucket(m_extent.left()) - 1, alongBucket(m_extent.right()) + 1, expected);
    m_verticalSegments.cover(segmentBucket(m_extent.left()) - 1,
                             segmentBucket(m_extent.right()) + 1, alongBucket(m_extent.top()) - 1,
                             alongBucket(m_extent.bottom()) + 1, expected);
}

void VRConnectorRouter::addRoutedSegments(VRRouteId id, const QList<QPointF> &path, bool fixed)
{
    for (qsizetype k = 1; k < path.size(); ++k) {
        const QPointF &a = path[k - 1], &b = path[k];
        const bool horizontal = std::abs(a.y() - b.y()) < kEps;
        if (horizontal == (std::abs(a.x() - b.x()) < kEps))
            continue; // empty or slanted
        const int index = int(k - 1);
        // A segment of a route that is not fixed and has a leg before and after it is inner.
        const bool inner = !fixed && index >= 1 && index + 2 < int(path.size());
        const LineSegment line = lineSegment(path, index);
        const RoutedSegment seg{id,         index,   inner,  qint8(line.turnLo), qint8(line.turnHi),
                                line.coord, line.lo, line.hi};
        SegmentBuckets &buckets = horizontal ? m_horizontalSegments : m_verticalSegments;
        const qint64 bucket = segmentBucket(seg.at);
        // The segment is stored in every along cell it touches, so a lookup in any of them finds
        // it.
        for (qint64 m = alongBucket(seg.lo); m <= alongBucket(seg.hi); ++m)
            buckets.add(bucket, m, seg);
    }
}

void VRConnectorRouter::removeRoutedSegments(VRRouteId id, const QList<QPointF> &path)
{
    for (qsizetype k = 1; k < path.size(); ++k) {
        const QPointF &a = path[k - 1], &b = path[k];
        const bool horizontal = std::abs(a.y() - b.y()) < kEps;
        if (horizontal == (std::abs(a.x() - b.x()) < kEps))
            continue;
        SegmentBuckets &buckets = horizontal ? m_horizontalSegments : m_verticalSegments;
        // The cells are worked out from the raw end points of each segment.
        const double at = horizontal ? a.y() : a.x();
        const double lo = horizontal ? std::min(a.x(), b.x()) : std::min(a.y(), b.y());
        const double hi = horizontal ? std::max(a.x(), b.x()) : std::max(a.y(), b.y());
        const qint64 line = segmentBucket(at);
        for (qint64 m = alongBucket(lo); m <= alongBucket(hi); ++m)
            buckets.remove(line, m, id);
    }
}
