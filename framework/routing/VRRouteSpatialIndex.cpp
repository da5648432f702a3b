/*
 * Files each rectangle into the finest of twelve grids, whose cells grow fourfold from one to the
 * next, where it spans at most kMaxSpan cells a side; a copy goes into every cell it covers there,
 * and anything too large for every grid goes into m_huge. Each grid keeps its cells in an
 * open-addressing table of Buckets with linear probing, and each bucket's entries lie in a run of
 * the shared m_pool. insert and remove recompute the same cells through cellsOf, so remove needs
 * the rectangle that was inserted. m_activeGrids records which grids hold any entry, so queries
 * skip the empty grids.
 */
#include "framework/routing/VRRouteSpatialIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>

// A non-positive or NaN cell size falls back to 128. Grid g then has cells of size·4^g, for
// example 128, 512, 2048 and so on.
VRRouteSpatialIndex::VRRouteSpatialIndex(double cellSize)
{
    double size = cellSize > 0 ? cellSize : 128.0;
    for (Grid &grid : m_grids) {
        grid.cellSize = size;
        size *= 4;
    }
}

int VRRouteSpatialIndex::cell(const Grid &grid, double v)
{
    // Example: with cells of 128, v = 300 gives floor(2.34) = 2. Results are clamped to ±1e9, so
    // an infinite or huge coordinate still converts to int with a defined result.
    const double c = std::floor(v / grid.cellSize);
    // Not a number falls to the lowest cell rather than to an undefined one.
    if (!(c > -1.0e9))
        return int(-1.0e9);
    return int(std::min(c, 1.0e9));
}

// Probes linearly from the hashed slot until it reaches the key or a slot never used. The buckets
// must be non-empty and a power of two in number, and take keeps the table at most half full, so
// the loop always ends. Emptied buckets stay used, so probe chains through them stay intact.
size_t VRRouteSpatialIndex::slotOf(const Grid &grid, qint64 k)
{
    const size_t mask = grid.buckets.size() - 1;
    // key() puts cx in the high 32 bits. Multiplying only carries low bits upward, so the low bits
    // kept by the mask would depend on cy alone; folding the high half down brings cx into the
    // slot.
    quint64 h = quint64(k) * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 32;
    size_t i = size_t(h) & mask;
    while (grid.buckets[i].used && grid.buckets[i].key != k)
        i = (i + 1) & mask;
    return i;
}

const VRRouteSpatialIndex::Bucket *VRRouteSpatialIndex::find(const Grid &grid, qint64 k)
{
    // A grid that never held anything may have no buckets at all, and the mask would then wrap
    // around.
    if (grid.used == 0)
        return nullptr;
    const Bucket &bucket = grid.buckets[slotOf(grid, k)];
    // A bucket emptied by remove is still used, but it is reported as absent.
    return bucket.used && bucket.size != 0 ? &bucket : nullptr;
}

VRRouteSpatialIndex::Bucket &VRRouteSpatialIndex::take(Grid &grid, qint64 k)
{
    // The table doubles before one more bucket would make it over half full, and it starts at 256.
    // Example: the first take on 0 buckets gives 256; at 128 used, (129)·2 = 258 > 256 gives 512.
    if ((grid.used + 1) * 2 > grid.buckets.size()) {
        std::vector<Bucket> old;
        old.swap(grid.buckets);
        grid.buckets.resize(std::max<size_t>(256, old.size() * 2));
        for (Bucket &b : old) {
            if (!b.used)
                continue;
            // Each bucket is copied whole, with its run's first, size and capacity, so the entries
            // in m_pool do not move. Emptied buckets come along as well, which leaves used
            // unchanged.
            grid.buckets[slotOf(grid, b.key)] = b;
        }
    }
    Bucket &bucket = grid.buckets[slotOf(grid, k)];
    // Only a new key counts towards used; a key that is already there returns its own bucket.
    if (!bucket.used) {
        bucket.used = true;
        bucket.key = k;
        ++grid.used;
    }
    return bucket;
}

// Tries grids from the finest up. Example with cells of 128: a rectangle from x = 0 to 2000 spans
// cells 0..15 (difference 15 ≥ 8), so it is rejected; in cells of 512 it spans 0..3 and is
// accepted. The difference is taken in qint64 because the cells may lie at ±1e9.
VRRouteSpatialIndex::Cells VRRouteSpatialIndex::cellsOf(const QRectF &rect) const
{
    for (int g = 0; g < kGrids; ++g) {
        const Grid &grid = m_grids[size_t(g)];
        const int x0 = cell(grid, rect.left()), x1 = cell(grid, rect.right());
        const int y0 = cell(grid, rect.top()), y1 = cell(grid, rect.bottom());
        if (qint64(x1) - x0 < kMaxSpan && qint64(y1) - y0 < kMaxSpan)
            return {g, x0, x1, y0, y1};
    }
    return {kGrids, 0, -1, 0, -1};
}

void VRRouteSpatialIndex::insert(VRRouteId id, const QRectF &rect)
{
    const Cells cells = cellsOf(rect);
    // A rectangle too large for every grid goes to the list that all queries scan.
    if (cells.grid == kGrids) {
        m_huge.push_back({id, rect});
        return;
    }
    Grid &grid = m_grids[size_t(cells.grid)];
    for (int cx = cells.x0; cx <= cells.x1; ++cx) {
        for (int cy = cells.y0; cy <= cells.y1; ++cy) {
            // Each covered cell gets its own copy of the entry, so grid.entries counts copies, not
            // rectangles.
            m_pool.append(take(grid, key(cx, cy)), Entry{id, rect});
            ++grid.entries;
        }
    }
    m_activeGrids |= 1u << cells.grid;
}

void VRRouteSpatialIndex::remove(VRRouteId id, const QRectF &rect)
{
    // Every entry with this id is removed, in the huge list as well as in each cell.
    const auto byId = [id](const Entry &e) { return e.id == id; };
    const Cells cells = cellsOf(rect);
    if (cells.grid == kGrids) {
        std::erase_if(m_huge, byId);
        return;
    }
    Grid &grid = m_grids[size_t(cells.grid)];
    // Without this check, slotOf would run on a table that may have no buckets.
    if (grid.used == 0)
        return;
    for (int cx = cells.x0; cx <= cells.x1; ++cx) {
        for (int cy = cells.y0; cy <= cells.y1; ++cy) {
            Bucket &bucket = grid.buckets[slotOf(grid, key(cx, cy))];
            if (!bucket.used)
                continue;
            grid.entries -= m_pool.removeIf(bucket, byId);
        }
    }
    // The grid stops being visited by queries once its last copy has gone.
    if (grid.entries == 0)
        m_activeGrids &= ~(1u << cells.grid);
}

// Bucket tables become empty, so the next take builds a table of 256 again.
void VRRouteSpatialIndex::clear()
{
    for (Grid &grid : m_grids) {
        grid.buckets.clear();
        grid.used = 0;
        grid.entries = 0;
    }
    m_activeGrids = 0;
    m_huge.clear();
    m_pool.clear();
}

// Uses the finest grid only. Example: with cells of 128, x = 130 and a margin of 5 gives an offset
// of 2, which is not above 5, so the result is false.
bool VRRouteSpatialIndex::deepInsideCell(double x, double y, double margin) const
{
    const Grid &grid = m_grids[0];
    const double cx = x - double(cell(grid, x)) * grid.cellSize;
    const double cy = y - double(cell(grid, y)) * grid.cellSize;
    return cx > margin && cx < grid.cellSize - margin && cy > margin && cy < grid.cellSize - margin;
}

std::vector<VRRouteId> VRRouteSpatialIndex::query(const QRectF &area) const
{
    std::vector<VRRouteId> ids;
    // The same rectangle comes from every cell it covers, so the ids are sorted and deduplicated
    // afterwards. The visitor returns false so that every bucket is visited.
    forEachBucket(area, [&](std::span<const Entry> entries) {
        for (const Entry &e : entries) {
            if (e.rect.right() >= area.left() && e.rect.left() <= area.right()
                && e.rect.bottom() >= area.top() && e.rect.top() <= area.bottom())
                ids.push_back(e.id);
        }
        return false;
    });
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

std::vector<VRRouteId> VRRouteSpatialIndex::queryUpTo(const QRectF &area, size_t count) const
{
    std::vector<VRRouteId> ids;
    // With count 0 nothing is gathered, and the check of ids.size() >= count could never stop
    // early.
    if (count == 0)
        return ids;
    const auto meets = [&area](const Entry &e) {
        return e.rect.right() >= area.left() && e.rect.left() <= area.right()
               && e.rect.bottom() >= area.top() && e.rect.top() <= area.bottom();
    };
    for (unsigned grids = m_activeGrids; grids; grids &= grids - 1) {
        const Grid &grid = m_grids[size_t(__builtin_ctz(grids))];
        const int x0 = cell(grid, area.left()), x1 = cell(grid, area.right());
        const int y0 = cell(grid, area.top()), y1 = cell(grid, area.bottom());
        // A rectangle is filed in every cell it covers: it is taken in the first of them that
        // lies in the area, where its top left corner or the area's edges are.
        const auto takeFrom = [&](std::span<const Entry> entries, int cx, int cy) {
            for (const Entry &e : entries) {
                // Example: a rectangle filed in cells 2..5 met by an area over cells 4..9 is taken
                // only at cx = 4, the first covered cell inside the area. Each rectangle lies in a
                // single grid, so this is its only copy taken.
                if (meets(e) && cx == std::max(x0, cell(grid, e.rect.left()))
                    && cy == std::max(y0, cell(grid, e.rect.top()))) {
                    ids.push_back(e.id);
                    if (ids.size() >= count)
                        return true;
                }
            }
            return false;
        };
        // When the area spans more cells than there are buckets, the whole table is scanned
        // instead, and the cell is read back from the key: cx from the high half, and cy from the
        // low 32 bits with their sign restored.
        if (qint64(x1 - x0 + 1) * qint64(y1 - y0 + 1) > qint64(grid.used)) {
            for (const Bucket &b : grid.buckets)
                if (b.used && b.size != 0
                    && takeFrom(entriesOf(b), int(b.key >> 32), int(qint32(quint32(b.key)))))
                    return ids;
            continue;
        }
        for (int cx = x0; cx <= x1; ++cx)
            for (int cy = y0; cy <= y1; ++cy)
                if (const Bucket *b = find(grid, key(cx, cy)); b && takeFrom(entriesOf(*b), cx, cy))
                    return ids;
    }
    // Each huge entry is held only once, so it needs no deduplication.
    for (const Entry &e : m_huge) {
        if (meets(e)) {
            ids.push_back(e.id);
            if (ids.size() >= count)
                return ids;
        }
    }
    return ids;
}

// Buckets that were emptied but keep their place are not counted.
size_t VRRouteSpatialIndex::cellsHeld() const
{
    size_t held = 0;
    for (const Grid &grid : m_grids)
        for (const Bucket &b : grid.buckets)
            held += b.used && b.size != 0 ? 1 : 0;
    return held;
}
