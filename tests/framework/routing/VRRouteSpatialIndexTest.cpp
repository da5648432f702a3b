#include "framework/routing/VRRouteSpatialIndex.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Every rectangle of `live` that intersects or touches the area, by id.
std::vector<VRRouteId> bruteForce(const std::map<VRRouteId, QRectF> &live, const QRectF &area)
{
    std::vector<VRRouteId> ids;
    for (const auto &[id, r] : live)
        if (r.right() >= area.left() && r.left() <= area.right() && r.bottom() >= area.top()
            && r.top() <= area.bottom())
            ids.push_back(id);
    return ids;
}

// The area's rectangles gathered up to n of them, for every n around how many it holds: all of
// them when n is more, else n of them.
void expectUpTo(const VRRouteSpatialIndex &index, const QRectF &area,
                const std::vector<VRRouteId> &held)
{
    for (const size_t n :
         {size_t(0), size_t(1), held.size() / 2, held.size(), held.size() + 1, held.size() + 7}) {
        std::vector<VRRouteId> ids = index.queryUpTo(area, n);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "asked " << n;
        EXPECT_EQ(ids.size(), std::min(n, held.size())) << "asked " << n;
        EXPECT_TRUE(std::includes(held.begin(), held.end(), ids.begin(), ids.end()))
            << "asked " << n;
    }
}

} // namespace

// Inserts, moves and removals of many rectangles (so the table grows and cells empty out and
// fill again), across negative coordinates and cell borders: queries, point lookups and the
// any-test always agree with a plain list of the rectangles.
TEST(RouteSpatialIndex, AnswersAsAListOfEveryRectangleWouldThroughGrowthAndRemoval)
{
    QRandomGenerator rng(7);
    VRRouteSpatialIndex index(64.0);
    std::map<VRRouteId, QRectF> live;
    const auto randomRect = [&] {
        const double x = rng.bounded(4000.0) - 2000, y = rng.bounded(3000.0) - 1500;
        return QRectF(x, y, 1 + rng.bounded(300.0), 1 + rng.bounded(200.0));
    };
    for (int step = 0; step < 3000; ++step) {
        const VRRouteId id = rng.bounded(600);
        const auto it = live.find(id);
        if (it != live.end()) {
            index.remove(id, it->second);
            live.erase(it);
        }
        if (rng.bounded(4) != 0) {
            const QRectF r = randomRect();
            index.insert(id, r);
            live[id] = r;
        }
        if (step % 50 != 0)
            continue;
        for (const QRectF &area :
             {QRectF(-2100, -1600, 4500, 3400), QRectF(-2100, -1600, 2000, 3400),
              QRectF(-10, -1600, 2500, 1500)})
            expectUpTo(index, area, bruteForce(live, area));
        for (int q = 0; q < 20; ++q) {
            const QRectF area = randomRect();
            const std::vector<VRRouteId> expected = bruteForce(live, area);
            EXPECT_EQ(index.query(area), expected) << "step " << step;
            expectUpTo(index, area, expected);
            const bool anyExpected = !expected.empty();
            EXPECT_EQ(index.any(area, [](const VRRouteSpatialIndex::Entry &) { return true; }),
                      anyExpected);
            // A point's buckets hold every rectangle that contains the point.
            const QPointF p = area.center();
            for (const VRRouteId id : bruteForce(live, QRectF(p, p)))
                EXPECT_TRUE(index.anyAt(p.x(), p.y(), [&](const auto &e) { return e.id == id; }));
        }
    }
    index.clear();
    EXPECT_TRUE(index.query(QRectF(-3000, -3000, 6000, 6000)).empty());
    EXPECT_FALSE(index.anyAt(0, 0, [](const auto &) { return true; }));
}

// Rectangles from a point to far wider than the coordinates a drawing may hold: each is filed
// in a handful of cells however large it is, and is found everywhere it lies.
TEST(RouteSpatialIndex, ARectangleCostsAFewCellsWhateverItsArea)
{
    const size_t bound = size_t(VRRouteSpatialIndex::kMaxSpan) * VRRouteSpatialIndex::kMaxSpan;
    for (const double side : {0.0, 10.0, 1000.0, 1e5, 3e6, 2e7, 1e12}) {
        SCOPED_TRACE(side);
        VRRouteSpatialIndex index;
        const QRectF rect(-side / 3, 50, side, side);
        index.insert(1, rect);
        EXPECT_LE(index.cellsHeld(), bound);
        for (const QPointF p : {rect.topLeft(), rect.center(), rect.bottomRight()}) {
            EXPECT_TRUE(index.anyAt(p.x(), p.y(), [](const auto &e) { return e.id == 1; }));
            EXPECT_EQ(index.query(QRectF(p, QSizeF(1, 1))), std::vector<VRRouteId>{1});
        }
        EXPECT_TRUE(index.query(QRectF(rect.right() + 1, 0, 5, 5)).empty());
        index.remove(1, rect);
        EXPECT_EQ(index.cellsHeld(), 0u);
        EXPECT_EQ(index.hugeCount(), 0u);
        EXPECT_TRUE(index.query(rect).empty());
    }
}

// Rectangles of every size, from a few points to millions, mixed: queries, point lookups and the
// any-test agree with a plain list of the rectangles through inserts and removals.
TEST(RouteSpatialIndex, RectanglesOfEverySizeAnswerAsAListWould)
{
    QRandomGenerator rng(11);
    VRRouteSpatialIndex index;
    std::map<VRRouteId, QRectF> live;
    const auto randomRect = [&] {
        const double w = std::pow(10.0, rng.bounded(7.0)), h = std::pow(10.0, rng.bounded(7.0));
        return QRectF(rng.bounded(2e6) - 1e6 - w / 2, rng.bounded(2e6) - 1e6 - h / 2, w, h);
    };
    for (int step = 0; step < 2000; ++step) {
        const VRRouteId id = rng.bounded(300);
        if (const auto it = live.find(id); it != live.end()) {
            index.remove(id, it->second);
            live.erase(it);
        }
        if (rng.bounded(3) != 0) {
            const QRectF r = randomRect();
            index.insert(id, r);
            live[id] = r;
        }
        if (step % 40 != 0)
            continue;
        for (int q = 0; q < 20; ++q) {
            const QRectF area = randomRect();
            const std::vector<VRRouteId> expected = bruteForce(live, area);
            EXPECT_EQ(index.query(area), expected) << "step " << step;
            expectUpTo(index, area, expected);
            EXPECT_EQ(index.any(area, [](const auto &) { return true; }), !expected.empty());
            const QPointF p = area.topLeft();
            for (const VRRouteId id : bruteForce(live, QRectF(p, p)))
                EXPECT_TRUE(index.anyAt(p.x(), p.y(), [&](const auto &e) { return e.id == id; }));
        }
    }
}
