#include "framework/routing/VRConnectorGeometry.h"

#include "common/SegmentChecks.h"
#include "framework/model/VRDrawablePath.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <vector>

using qnt::test::isOrthogonal;

TEST(VRConnectorGeometry, ManualRoutings)
{
    const QPointF a(0, 0), b(100, 50);
    EXPECT_EQ(VRConnectorGeometry::straight(a, b), (QList<QPointF>{a, b}));
    EXPECT_EQ(VRConnectorGeometry::orthogonal(a, VRRouteSide::Right, b, VRRouteSide::Left),
              (QList<QPointF>{a, {50, 0}, {50, 50}, b}));
    EXPECT_EQ(VRConnectorGeometry::orthogonal(a, VRRouteSide::Bottom, b, VRRouteSide::Top),
              (QList<QPointF>{a, {0, 25}, {100, 25}, b}));
    EXPECT_EQ(VRConnectorGeometry::orthogonal(a, VRRouteSide::Right, b, VRRouteSide::Top),
              (QList<QPointF>{a, {100, 0}, b}));
    const QList<QPointF> zig = VRConnectorGeometry::zigZag(a, b, 3);
    EXPECT_EQ(zig.size(), 7);
    EXPECT_EQ(zig.last(), b);
    EXPECT_TRUE(isOrthogonal(zig));
    const QPainterPath curve =
        VRConnectorGeometry::pathThrough({a, b}, true, VRRouteSide::Right, VRRouteSide::Left);
    EXPECT_EQ(curve.elementCount(), 4); // moveTo + one cubic
    EXPECT_EQ(curve.currentPosition(), b);
    EXPECT_EQ(VRConnectorGeometry::pointsOf(curve), (QList<QPointF>{a, b}));
    EXPECT_EQ(VRConnectorGeometry::sideOf({0, 0, 100, 50}, {100, 25}), VRRouteSide::Right);
    EXPECT_EQ(VRConnectorGeometry::sideOf({0, 0, 100, 50}, {50, 0}), VRRouteSide::Top);
}

// A drawing keeps a path for every connector, read from its file or laid by the router: each
// holds room for its own elements and no more, and is the path moveTo() and lineTo() make.
TEST(VRConnectorGeometry, PathsKeepRoomForTheirElementsOnly)
{
    const QList<QPointF> bends{{0, 0}, {0, 40}, {80, 40}, {80, 90}};
    const QString lines = QStringLiteral("M 0 0 L 0 40 L 80 40 L 80 90");
    const QString cubic = QStringLiteral("M 0 0 C 10 0 20 40 30 40");
    const struct {
        const char *name;
        std::function<QPainterPath()> make;
    } cases[] = {
        {"read lines", [&] { return *VRPath::fromSvgData(lines); }},
        {"read cubic", [&] { return *VRPath::fromSvgData(cubic); }},
        {"laid lines", [&] { return VRConnectorGeometry::pathThrough(bends, false); }},
        {"laid curve", [&] { return VRConnectorGeometry::pathThrough(bends, true); }},
        {"laid curve of two", [&] { return VRConnectorGeometry::pathThrough(bends.mid(2), true); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QPainterPath path = c.make();
        // The same path as one begun with moveTo().
        QPainterPath plain;
        for (int k = 0; k < path.elementCount(); ++k) {
            const QPainterPath::Element e = path.elementAt(k);
            if (e.isMoveTo())
                plain.moveTo(e);
            else if (e.isLineTo())
                plain.lineTo(e);
            else if (e.isCurveTo() && k + 2 < path.elementCount())
                plain.cubicTo(e, path.elementAt(k + 1), path.elementAt(k + 2));
        }
        EXPECT_EQ(path, plain);
        EXPECT_EQ(path.elementCount(), plain.elementCount());
        EXPECT_EQ(path.boundingRect(), plain.boundingRect());
        EXPECT_EQ(path.controlPointRect(), plain.controlPointRect());
        const QList<QPointF> points = VRConnectorGeometry::pointsOf(path);
        EXPECT_EQ(points.capacity(), points.size());
        // The heap each path holds: its elements (24 bytes each), the list's header and the
        // path's own record. A path begun with moveTo() keeps room for 16 elements. The least
        // of a few rounds: threads the tests before left may take some heap meanwhile.
        constexpr int kPaths = 2000;
        double perPath = 1e9;
        for (int round = 0; round < 3; ++round) {
            std::vector<QPainterPath> kept;
            kept.reserve(kPaths);
            const double before = double(mallinfo2().uordblks);
            for (int k = 0; k < kPaths; ++k)
                kept.push_back(c.make());
            perPath = std::min(perPath, (double(mallinfo2().uordblks) - before) / kPaths);
        }
        EXPECT_LE(perPath, 24.0 * path.elementCount() + 200);
    }
}
