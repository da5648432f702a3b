#pragma once

#include "framework/routing/VRRunPool.h"
#include "framework/routing/VRRouteTypes.h"

#include <QRectF>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

// Bucket grids over rectangles: the router's point and area queries touch only the few
// rectangles near the query instead of every obstacle of the drawing. The grids' cells grow
// fourfold from one grid to the next, and a rectangle is filed in the finest grid where it
// covers at most kMaxSpan cells a side, so what a rectangle costs does not grow with its area;
// one too large even for the coarsest grid is kept in a list that every query looks at.
class VRRouteSpatialIndex
{
public:
    struct Entry {
        VRRouteId id;
        QRectF rect;
    };

    // A rectangle covers at most this many cells a side of the grid it is filed in.
    static constexpr int kMaxSpan = 8;

    explicit VRRouteSpatialIndex(double cellSize = 128.0);

    void insert(VRRouteId id, const QRectF &rect);
    // rect must be the one the id was inserted with.
    void remove(VRRouteId id, const QRectF &rect);
    void clear();

    // True when `test` holds for an entry whose rectangle may contain the point: every rectangle
    // that contains it is tested, with some that do not.
    template <typename Test> bool anyAt(double x, double y, const Test &test) const
    {
        for (unsigned grids = m_activeGrids; grids; grids &= grids - 1) {
            const Grid &grid = m_grids[size_t(__builtin_ctz(grids))];
            if (const Bucket *b = find(grid, key(cell(grid, x), cell(grid, y))))
                for (const Entry &e : entriesOf(*b))
                    if (test(e))
                        return true;
        }
        for (const Entry &e : m_huge)
            if (test(e))
                return true;
        return false;
    }
    // True when the point lies further than margin inside its cell, so every rectangle within
    // margin of it is among those anyAt tests. (A coarser grid's cell borders are borders of
    // the finest grid's cells too.)
    bool deepInsideCell(double x, double y, double margin) const;
    // Ids of the rectangles intersecting (or touching) the area, each once.
    std::vector<VRRouteId> query(const QRectF &area) const;
    // Ids of the rectangles intersecting (or touching) the area, each once, in no particular
    // order, up to `count` of them: gathering stops as soon as it has `count`, so asking whether
    // an area holds most of the rectangles costs no list of them all.
    std::vector<VRRouteId> queryUpTo(const QRectF &area, size_t count) const;
    // True when `test` holds for an entry whose rectangle intersects (or touches) the area; an
    // entry may be tested more than once.
    template <typename Test> bool any(const QRectF &area, const Test &test) const
    {
        const auto meets = [&area](const Entry &e) {
            return e.rect.right() >= area.left() && e.rect.left() <= area.right()
                   && e.rect.bottom() >= area.top() && e.rect.top() <= area.bottom();
        };
        bool found = false;
        forEachBucket(area, [&](std::span<const Entry> entries) {
            for (const Entry &e : entries)
                if (meets(e) && test(e))
                    return found = true;
            return false;
        });
        return found;
    }

    // How many cells hold an entry, over every grid, and how many rectangles are too large for
    // any grid: what the index costs.
    size_t cellsHeld() const;
    size_t hugeCount() const { return m_huge.size(); }

private:
    // The coarsest grid's cells are 4^(kGrids - 1) times as wide as the finest grid's.
    static constexpr int kGrids = 12;

    // Buckets by their cell's key in an open-addressing table: the router asks for the bucket
    // of a point at nearly every step of a search. Buckets once used keep their place when
    // emptied. The entries of each bucket lie in a run of one pool, in the order they were
    // added.
    struct Bucket {
        qint64 key = 0;
        bool used = false;
        quint32 first = 0;    // its run in m_pool
        quint32 size = 0;     // entries in it
        quint32 capacity = 0; // the run's room
    };
    struct Grid {
        double cellSize = 0;
        std::vector<Bucket> buckets;
        size_t used = 0;    // buckets taken
        size_t entries = 0; // entries held, over every bucket
    };
    struct Cells {
        int grid; // kGrids: too large for any
        int x0, x1, y0, y1;
    };

    static int cell(const Grid &grid, double v);
    static qint64 key(int cx, int cy) { return (qint64(cx) << 32) ^ qint64(quint32(cy)); }
    static size_t slotOf(const Grid &grid, qint64 key);
    static const Bucket *find(const Grid &grid, qint64 key);
    static Bucket &take(Grid &grid, qint64 key);
    std::span<const Entry> entriesOf(const Bucket &bucket) const { return m_pool.itemsOf(bucket); }
    // The grid a rectangle is filed in and the cells it covers there.
    Cells cellsOf(const QRectF &rect) const;
    // Calls visit with the entries of every bucket that may hold a rectangle meeting the area
    // (the list of the largest last), until it returns true.
    template <typename Visit> void forEachBucket(const QRectF &area, const Visit &visit) const
    {
        for (unsigned grids = m_activeGrids; grids; grids &= grids - 1) {
            const Grid &grid = m_grids[size_t(__builtin_ctz(grids))];
            const int x0 = cell(grid, area.left()), x1 = cell(grid, area.right());
            const int y0 = cell(grid, area.top()), y1 = cell(grid, area.bottom());
            // An area over more cells than the grid has buckets looks at the buckets instead.
            if (qint64(x1 - x0 + 1) * qint64(y1 - y0 + 1) > qint64(grid.used)) {
                for (const Bucket &b : grid.buckets)
                    if (b.used && b.size != 0 && visit(entriesOf(b)))
                        return;
                continue;
            }
            for (int cx = x0; cx <= x1; ++cx)
                for (int cy = y0; cy <= y1; ++cy)
                    if (const Bucket *b = find(grid, key(cx, cy)); b && visit(entriesOf(*b)))
                        return;
        }
        if (!m_huge.empty())
            visit(m_huge);
    }

    std::array<Grid, kGrids> m_grids;
    // Bit k: grid k holds an entry.
    unsigned m_activeGrids = 0;
    std::vector<Entry> m_huge;
    // The buckets' runs, of every grid (in large pages when large).
    VRRunPool<Entry> m_pool;
};
