#include "framework/routing/VRAvoidRouter.h"

#include "common/BoxElements.h"
#include "common/SegmentChecks.h"

#include "framework/archive/VRArchiver.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorEndPoint.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntStickySpot.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/routing/VRConnectorGeometry.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using qnt::test::pathCrossesInterior;

namespace {

constexpr int kTop = 0;
constexpr int kBottom = 2;

std::shared_ptr<QntElement> element(VRObjectOwnerLayer &layer, QRectF rect)
{
    return qnt::test::addBoxElement(layer, rect);
}

std::shared_ptr<QntConnector> connect(VRObjectOwnerLayer &layer, QntElement &from, int fromSpot,
                                      const std::shared_ptr<QntElement> &to, int toSpot)
{
    auto c = std::make_shared<QntConnector>();
    layer.addObject(c);
    c->reattachEnd(0, std::static_pointer_cast<QntElement>(from.shared_from_this()), fromSpot);
    c->reattachEnd(1, to, toSpot);
    c->makeRoutingColaOrthogonal();
    return c;
}

QList<QPointF> routed(VRDrawing &drawing, const QntConnector &c)
{
    drawing.avoidRouter()->processPendingChanges();
    return VRConnectorGeometry::pointsOf(c.path());
}

// The routes of a grid of shapes, each joined to the three below it (many connectors of one
// length, sharing channels), the connectors added in one order, then routed again all at once.
// Their memory is taken before the drawing is made, in that order or in the reverse one, with
// other blocks taken between them, so the two drawings' connectors lie in memory in different
// orders.
QList<QList<QPointF>> routesOfGrid(bool reverseMemory)
{
    constexpr int kSide = 6;
    constexpr int kCount = (kSide - 1) * (3 * kSide - 2);
    std::vector<std::shared_ptr<QntConnector>> connectors(kCount);
    std::vector<std::unique_ptr<char[]>> between;
    for (int k = 0; k < kCount; ++k) {
        connectors[size_t(reverseMemory ? kCount - 1 - k : k)] = std::make_shared<QntConnector>();
        between.push_back(std::make_unique<char[]>(size_t(reverseMemory ? 48 + k % 5 * 80 : 8)));
    }
    VRDrawing drawing;
    auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
    std::vector<std::shared_ptr<QntElement>> elements;
    {
        VRAvoidRouter::Hold hold(*drawing.avoidRouter());
        for (int row = 0; row < kSide; ++row)
            for (int column = 0; column < kSide; ++column)
                elements.push_back(element(*layer, {column * 120.0, row * 110.0, 60, 40}));
        size_t next = 0;
        for (int row = 0; row + 1 < kSide; ++row) {
            for (int column = 0; column < kSide; ++column) {
                for (int to = column - 1; to <= column + 1; ++to) {
                    if (to < 0 || to >= kSide)
                        continue;
                    const auto &c = connectors[next++];
                    layer->addObject(c);
                    c->reattachEnd(0, elements[size_t(row * kSide + column)], kBottom);
                    c->reattachEnd(1, elements[size_t((row + 1) * kSide + to)], kTop);
                    c->makeRoutingColaOrthogonal();
                }
            }
        }
        EXPECT_EQ(next, connectors.size());
    }
    QList<QList<QPointF>> routes;
    drawing.avoidRouter()->processPendingChanges();
    for (const auto &c : connectors)
        routes.append(VRConnectorGeometry::pointsOf(c->path()));
    drawing.avoidRouter()->rerouteAll();
    for (const auto &c : connectors)
        routes.append(VRConnectorGeometry::pointsOf(c->path()));
    return routes;
}

} // namespace

TEST(VRAvoidRouter, ShapesOnAHiddenLayerAreNoObstacles)
{
    VRDrawing drawing;
    auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
    auto a = element(*layer, {100, 100, 80, 40});
    auto b = element(*layer, {100, 400, 80, 40});
    auto wallLayer = std::make_shared<VRObjectDrawingLayer>();
    drawing.addLayer(wallLayer, false);
    auto wall = element(*wallLayer, {40, 250, 200, 40});
    auto c = connect(*layer, *a, kBottom, b, kTop);

    EXPECT_FALSE(pathCrossesInterior(routed(drawing, *c), wall->logicalBounds()));
    wallLayer->setVisible(false);
    const QList<QPointF> straight = routed(drawing, *c);
    EXPECT_TRUE(pathCrossesInterior(straight, wall->logicalBounds()));
    EXPECT_EQ(straight.size(), 2);
    wallLayer->setVisible(true);
    EXPECT_FALSE(pathCrossesInterior(routed(drawing, *c), wall->logicalBounds()));
}

// A drawing routes the same way wherever its objects lie in memory: a seeded edit sequence that
// picks objects by where they are drawn plays the same edits in every process.
TEST(VRAvoidRouter, RoutesDoNotDependOnWhereTheConnectorsLieInMemory)
{
    const QList<QList<QPointF>> first = routesOfGrid(false);
    const QList<QList<QPointF>> second = routesOfGrid(true);
    ASSERT_EQ(first.size(), second.size());
    for (qsizetype k = 0; k < first.size(); ++k) {
        EXPECT_GE(first[k].size(), 2) << "connector " << k;
        EXPECT_EQ(first[k], second[k]) << "connector " << k;
    }
}

TEST(VRAvoidRouter, EndsOnOneSpotSpreadAlongTheSideInTheOrderOfTheirOtherEnds)
{
    VRDrawing drawing;
    auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
    auto hub = element(*layer, {300, 100, 120, 50});
    // Added right to left: the order along the side follows the targets, not the additions.
    auto right = element(*layer, {560, 300, 80, 40});
    auto middle = element(*layer, {320, 300, 80, 40});
    auto left = element(*layer, {80, 300, 80, 40});
    auto toRight = connect(*layer, *hub, kBottom, right, kTop);
    auto toMiddle = connect(*layer, *hub, kBottom, middle, kTop);
    auto toLeft = connect(*layer, *hub, kBottom, left, kTop);

    const QRectF h = hub->logicalBounds();
    const QPointF l = routed(drawing, *toLeft).front();
    const QPointF m = routed(drawing, *toMiddle).front();
    const QPointF r = routed(drawing, *toRight).front();
    for (const QPointF &p : {l, m, r}) {
        EXPECT_DOUBLE_EQ(p.y(), h.bottom());
        EXPECT_GT(p.x(), h.left());
        EXPECT_LT(p.x(), h.right());
    }
    EXPECT_LT(l.x(), m.x());
    EXPECT_LT(m.x(), r.x());
    EXPECT_NEAR(m.x(), h.center().x(), 1e-6);
    EXPECT_NEAR(r.x() - m.x(), VRAvoidRouter::kEndSpacing, 1e-6);
    // The other ends, alone on their spots, stay on them.
    EXPECT_EQ(routed(drawing, *toLeft).back(), toLeft->endEndPoint()->location());

    // One leaves: the two left close up around the spot.
    layer->removeObject(toMiddle);
    const QPointF l2 = routed(drawing, *toLeft).front();
    const QPointF r2 = routed(drawing, *toRight).front();
    EXPECT_NEAR((l2.x() + r2.x()) / 2, h.center().x(), 1e-6);
    EXPECT_NEAR(r2.x() - l2.x(), VRAvoidRouter::kEndSpacing, 1e-6);
    // Alone again, an end sits on its spot.
    layer->removeObject(toLeft);
    EXPECT_EQ(routed(drawing, *toRight).front(), toRight->startEndPoint()->location());
}

TEST(VRAvoidRouter, ManyEndsOnANarrowSideStayOnTheSide)
{
    VRDrawing drawing;
    auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
    auto hub = element(*layer, {300, 100, 30, 30});
    std::vector<std::shared_ptr<QntConnector>> connectors;
    for (int i = 0; i < 8; ++i)
        connectors.push_back(
            connect(*layer, *hub, kBottom, element(*layer, {40.0 + i * 70, 300, 50, 30}), kTop));
    drawing.avoidRouter()->processPendingChanges();
    const QRectF h = hub->logicalBounds();
    double last = -1;
    for (const auto &c : connectors) {
        const QPointF p = VRConnectorGeometry::pointsOf(c->path()).front();
        EXPECT_GT(p.x(), h.left());
        EXPECT_LT(p.x(), h.right());
        EXPECT_GT(p.x(), last);
        last = p.x();
    }
}

TEST(VRAvoidRouter, ADrawingReadFromAFileRoutesAroundItsShapesButNotItsHiddenOnes)
{
    VRDrawing drawing;
    auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
    auto a = element(*layer, {100, 100, 80, 40});
    auto b = element(*layer, {100, 400, 80, 40});
    auto wallLayer = std::make_shared<VRObjectDrawingLayer>();
    drawing.addLayer(wallLayer, false);
    auto wall = element(*wallLayer, {40, 250, 200, 40});
    auto hiddenWall = element(*wallLayer, {40, 180, 200, 20});
    hiddenWall->setVisible(false);
    connect(*layer, *a, kBottom, b, kTop);
    connect(*layer, *a, kBottom, b, kTop);
    // Saved as shown: a document lays its pending routes before it is written.
    drawing.avoidRouter()->processPendingChanges();

    auto read = VRArchiver::drawingFromData(VRArchiver::documentData(drawing));
    ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
    VRDrawing &reread = *read.value();
    VRAvoidRouter *router = reread.avoidRouter();
    EXPECT_EQ(router->engine().obstacleCount(), 3); // a, b and the visible wall
    QList<std::shared_ptr<QntConnector>> connectors;
    for (const VRObjectRef &o : reread.activeLayerOfClass<VRObjectDrawingLayer>()->objects())
        if (o->isKindOf<QntConnector>())
            connectors.append(std::static_pointer_cast<QntConnector>(o));
    ASSERT_EQ(connectors.size(), 2);
    for (const auto &c : connectors)
        EXPECT_FALSE(pathCrossesInterior(routed(reread, *c), wall->logicalBounds()));
    // The two ends sharing each spot are spread, as before saving.
    EXPECT_NE(routed(reread, *connectors[0]).front(), routed(reread, *connectors[1]).front());
    EXPECT_NE(routed(reread, *connectors[0]).back(), routed(reread, *connectors[1]).back());
}

// Reading a drawing routes nothing, even when its progress lets the event loop turn (as the
// progress dialog does): the connectors are routed once it is whole, in later turns.
TEST(VRAvoidRouter, ReadingADrawingRoutesNothingUntilItIsWhole)
{
    VRDrawing drawing;
    auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
    QList<std::shared_ptr<QntElement>> elements;
    for (int k = 0; k < 200; ++k)
        elements.append(element(*layer, {k * 150.0, 100, 80, 40}));
    for (int k = 0; k < 199; ++k)
        connect(*layer, *elements[k], kBottom, elements[k + 1], kTop);
    int calls = 0;
    auto read = VRArchiver::drawingFromData(VRArchiver::documentData(drawing), [&](double) {
        ++calls;
        QCoreApplication::processEvents();
        return true;
    });
    ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
    EXPECT_GT(calls, 0);
    VRDrawing &reread = *read.value();
    VRAvoidRouter *router = reread.avoidRouter();
    EXPECT_EQ(router->engine().searchExpansions(), 0);
    EXPECT_TRUE(router->hasPendingChanges());
    // The event loop lays them.
    for (int turn = 0; turn < 1000 && router->hasPendingChanges(); ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(router->hasPendingChanges());
    // The drawing was saved before its routes were laid: the straight lines it holds are laid
    // anew.
    EXPECT_GT(router->engine().searchExpansions(), 0);
    int routed = 0;
    for (const VRObjectRef &o : reread.activeLayerOfClass<VRObjectDrawingLayer>()->objects())
        if (o->isKindOf<QntConnector>())
            routed += router->engine().wasRouted(router->routeIdOf(o.get()));
    EXPECT_EQ(routed, 199);
}

// The paths of a drawing read from a file are set in turns of the event loop, one a turn when
// the turns are as short as can be (a whole drawing's at once would keep input waiting), and
// come out as when they are set at once.
TEST(VRAvoidRouter, TheRoutesOfADrawingReadAreSetInTurns)
{
    const auto pathsOf = [](VRDrawing &d) {
        QList<QList<QPointF>> paths;
        for (const VRObjectRef &o : d.activeLayerOfClass<VRObjectDrawingLayer>()->objects())
            if (o->isKindOf<QntConnector>())
                paths.append(VRConnectorGeometry::pointsOf(static_cast<QntConnector &>(*o).path()));
        return paths;
    };
    // Saved before the router laid them: every path read changes once routed.
    QByteArray data;
    int connectors = 0;
    {
        VRDrawing drawing;
        drawing.setAvoidRouterIsDisabled(true);
        auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
        QList<std::shared_ptr<QntElement>> elements;
        for (int k = 0; k < 60; ++k)
            elements.append(element(*layer, {k % 10 * 150.0, k / 10 * 120.0, 80, 40}));
        for (int k = 0; k + 11 < 60; ++k, ++connectors)
            connect(*layer, *elements[k], kBottom, elements[k + 11 - k % 3], kTop);
        drawing.setAvoidRouterIsDisabled(false);
        data = VRArchiver::documentData(drawing);
    }
    auto atOnce = VRArchiver::drawingFromData(data);
    auto inTurns = VRArchiver::drawingFromData(data);
    ASSERT_TRUE(atOnce.ok() && inTurns.ok());
    const QList<QList<QPointF>> read = pathsOf(*inTurns.value());
    atOnce.value()->avoidRouter()->processPendingChanges();
    const QList<QList<QPointF>> routed = pathsOf(*atOnce.value());
    VRAvoidRouter *router = inTurns.value()->avoidRouter();
    router->setTurnLength(0);
    // The turns in which paths changed, and how many changed in each at most.
    int turnsSettingPaths = 0, mostInATurn = 0;
    QList<QList<QPointF>> before = read;
    for (int turn = 0; turn < 100000 && router->hasPendingChanges(); ++turn) {
        QCoreApplication::processEvents();
        const QList<QList<QPointF>> now = pathsOf(*inTurns.value());
        int set = 0;
        for (qsizetype k = 0; k < now.size(); ++k)
            set += now[k] != before[k];
        turnsSettingPaths += set > 0;
        mostInATurn = std::max(mostInATurn, set);
        before = now;
    }
    EXPECT_FALSE(router->hasPendingChanges());
    int changed = 0;
    for (qsizetype k = 0; k < read.size(); ++k)
        changed += read[k] != routed[k];
    EXPECT_GE(changed, connectors / 2);
    EXPECT_EQ(mostInATurn, 1);
    EXPECT_EQ(turnsSettingPaths, changed);
    EXPECT_EQ(pathsOf(*inTurns.value()), routed);
}

// A switch with three servers below it; the right server is dragged between the switch and the
// middle server, nearer one or the other or overlapping the shapes' free space: every route goes
// round it, and round every shape but its own ends' (in the spots' rows, and from the middles
// as the Connector tool joins shapes middle to middle).
TEST(VRAvoidRouter, AShapeMovedOntoARouteIsGoneRound)
{
    struct Case {
        const char *what;
        QRectF movedTo;
    };
    const Case cases[] = {
        {"half way", {330, 210, 60, 40}},
        {"just under the switch", {330, 157, 60, 40}},
        {"just over the middle server", {330, 254, 60, 40}},
        {"wider than the switch", {280, 200, 160, 40}},
        {"off the middle", {345, 200, 60, 50}},
    };
    for (const bool fromMiddles : {false, true}) {
        for (const Case &c : cases) {
            VRDrawing drawing;
            auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
            auto hub = element(*layer, {300, 100, 120, 50});
            auto left = element(*layer, {140, 300, 60, 40});
            auto middle = element(*layer, {330, 300, 60, 40});
            auto right = element(*layer, {520, 300, 60, 40});
            QList<std::shared_ptr<QntConnector>> connectors;
            for (const auto &server : {left, middle, right}) {
                if (fromMiddles) {
                    auto link = qnt::test::addAttachedConnector(*layer, hub, hub->bounds().center(),
                                                                server, server->bounds().center());
                    link->makeRoutingColaOrthogonal();
                    connectors.append(link);
                } else {
                    connectors.append(connect(*layer, *hub, kBottom, server, kTop));
                }
            }
            drawing.avoidRouter()->processPendingChanges();
            right->moveBy(c.movedTo.topLeft() - right->logicalBounds().topLeft());
            right->setSize(c.movedTo.size());
            drawing.avoidRouter()->processPendingChanges();
            for (int k = 0; k < connectors.size(); ++k) {
                const QList<QPointF> route = routed(drawing, *connectors[k]);
                for (const auto &shape : {hub, left, middle, right}) {
                    const QntConnector &link = *connectors[k];
                    if (shape == link.startEndPoint()->targetElement()
                        || shape == link.endEndPoint()->targetElement())
                        continue;
                    EXPECT_FALSE(pathCrossesInterior(route, shape->logicalBounds()))
                        << c.what << (fromMiddles ? ", from the middles" : "") << ": connector "
                        << k;
                }
            }
        }
    }
}

// Drawings made as a user makes them, each connector drawn centre to centre and laid before the
// next: no two connectors that share no shape run along one line further than a crossing, where
// a box would look joined to a shape it is not joined to. The connectors of a shape may share
// the line where they leave it.
TEST(VRAvoidRouter, ConnectorsOfDifferentShapesDoNotShareALine)
{
    struct Case {
        const char *what;
        QList<QRectF> shapes;
        QList<std::pair<int, int>> links;
    };
    // A column of steps with a branch and two loops back, as a flowchart is drawn.
    QList<QRectF> flow;
    for (int k = 0; k < 8; ++k)
        flow.append({200, 40 + k * 90.0, 100, 50});
    flow.append({420, 310, 100, 50});
    flow.append({420, 490, 100, 50});
    const Case cases[] = {
        {"a switch and three servers, the right one moved under the switch",
         {{300, 100, 120, 50}, {140, 300, 60, 40}, {330, 300, 60, 40}, {330, 200, 60, 40}},
         {{0, 1}, {0, 2}, {0, 3}}},
        {"a flowchart with a branch and loops back",
         flow,
         {{0, 1},
          {1, 2},
          {2, 3},
          {3, 4},
          {4, 5},
          {5, 6},
          {6, 7},
          {3, 8},
          {8, 9},
          {9, 6},
          {5, 1},
          {7, 2},
          {9, 4}}},
    };
    for (const Case &c : cases) {
        VRDrawing drawing;
        auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
        std::vector<std::shared_ptr<QntElement>> shapes;
        for (const QRectF &r : c.shapes)
            shapes.push_back(element(*layer, r));
        std::vector<std::shared_ptr<QntConnector>> connectors;
        for (const auto &[from, to] : c.links) {
            const auto &a = shapes[size_t(from)], &b = shapes[size_t(to)];
            auto link = qnt::test::addAttachedConnector(*layer, a, a->bounds().center(), b,
                                                        b->bounds().center());
            link->makeRoutingColaOrthogonal();
            drawing.avoidRouter()->processPendingChanges();
            connectors.push_back(link);
        }
        for (size_t i = 0; i < connectors.size(); ++i)
            for (size_t j = i + 1; j < connectors.size(); ++j) {
                const auto [a0, a1] = c.links[qsizetype(i)];
                const auto [b0, b1] = c.links[qsizetype(j)];
                if (a0 == b0 || a0 == b1 || a1 == b0 || a1 == b1)
                    continue;
                EXPECT_LE(qnt::test::sharedLength(routed(drawing, *connectors[i]),
                                                  routed(drawing, *connectors[j])),
                          1.0)
                    << c.what << ": connectors " << i << " and " << j;
            }
    }
}

// Routes are laid one connector after another as a drawing is made, and a drawing read back all
// at once would route otherwise: it shows the routes it was saved with, those on shared spots
// and with its own routing settings too, and saves as it was read.
TEST(VRAvoidRouter, ADrawingReadBackShowsTheRoutesItWasSavedWith)
{
    for (const double buffer : {0.0, 14.0}) {
        VRDrawing drawing;
        if (buffer > 0) {
            drawing.avoidRouter()->setRoutingParameter(6, buffer);
            drawing.setShapeBufferDistance(buffer);
        }
        auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
        constexpr int kSide = 4;
        std::vector<std::shared_ptr<QntElement>> elements;
        for (int row = 0; row < kSide; ++row)
            for (int column = 0; column < kSide; ++column)
                elements.push_back(element(*layer, {column * 130.0, row * 120.0, 60, 40}));
        for (int row = 0; row + 1 < kSide; ++row)
            for (int column = 0; column < kSide; ++column)
                for (int to = std::max(0, column - 1); to <= std::min(kSide - 1, column + 1);
                     ++to) {
                    connect(*layer, *elements[size_t(row * kSide + column)], kBottom,
                            elements[size_t((row + 1) * kSide + to)], kTop);
                    drawing.avoidRouter()->processPendingChanges();
                }
        elements[5]->moveBy({40, 50});
        drawing.avoidRouter()->processPendingChanges();

        const QByteArray text = VRArchiver::documentData(drawing);
        auto read = VRArchiver::drawingFromData(text);
        ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
        read.value()->avoidRouter()->processPendingChanges();
        const VRObjectList &before = layer->objects();
        const VRObjectList &after =
            read.value()->activeLayerOfClass<VRObjectDrawingLayer>()->objects();
        ASSERT_EQ(before.size(), after.size());
        for (qsizetype k = 0; k < before.size(); ++k) {
            if (before[k]->isKindOf<QntConnector>()) {
                EXPECT_EQ(
                    VRConnectorGeometry::pointsOf(static_cast<QntConnector &>(*after[k]).path()),
                    VRConnectorGeometry::pointsOf(static_cast<QntConnector &>(*before[k]).path()))
                    << "buffer " << buffer << ", object " << k;
            }
        }
        EXPECT_EQ(VRArchiver::documentData(*read.value()), text) << "buffer " << buffer;
    }
}

// A connector drawn straight because its end was shut in looks for a way again when a shape
// changes anywhere: a wall of the ring moved or shrunk away from the straight line opens a way,
// and the window shows the route a drawing read afresh would lay (and reads back as saved).
TEST(VRAvoidRouter, AConnectorWithNoWayFindsTheWayAShapeOpened)
{
    struct Case {
        const char *what;
        QPointF moveBy;
        QSizeF size;
    };
    const Case cases[] = {
        {"the left wall moved away", {-300, 0}, {}},
        {"the left wall shrunk", {}, {40, 40}},
    };
    for (const Case &c : cases) {
        VRDrawing drawing;
        auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
        auto a = element(*layer, {0, 0, 40, 30});
        auto b = element(*layer, {0, 400, 40, 30});
        element(*layer, {-100, -100, 260, 40}); // above
        element(*layer, {-100, 100, 260, 40});  // below
        auto left = element(*layer, {-100, -100, 40, 240});
        element(*layer, {120, -100, 40, 240}); // right
        auto connector = connect(*layer, *a, kBottom, b, kTop);
        const QList<QPointF> shut = routed(drawing, *connector);
        ASSERT_EQ(shut.size(), 2) << c.what << ": the end is shut in";

        if (!c.moveBy.isNull())
            left->moveBy(c.moveBy);
        else
            left->setSize(c.size);
        const QList<QPointF> open = routed(drawing, *connector);
        EXPECT_GT(open.size(), 2) << c.what;
        for (const VRObjectRef &o : layer->objects())
            if (o != a && o != b && !o->isKindOf<QntConnector>())
                EXPECT_FALSE(pathCrossesInterior(open, o->bounds())) << c.what;

        auto read = VRArchiver::drawingFromData(VRArchiver::documentData(drawing));
        ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
        read.value()->avoidRouter()->processPendingChanges();
        for (const VRObjectRef &o :
             read.value()->activeLayerOfClass<VRObjectDrawingLayer>()->objects())
            if (o->isKindOf<QntConnector>())
                EXPECT_EQ(VRConnectorGeometry::pointsOf(static_cast<QntConnector &>(*o).path()),
                          open)
                    << c.what;
    }
}

// The way a connector's free ends leave is not kept with the file: a drawing read back leaves
// them the way their stored route does. A free end that finds no way round where it points, or
// that may leave any way (one whose element was taken away) and finds none, leaves as the
// straight line between the ends does, so the window shows the way round a drawing read back
// finds, not a straight line across the shapes.
TEST(VRAvoidRouter, FreeEndsWithNoWayWhereTheyPointLeaveAsTheStraightLineDoes)
{
    struct Case {
        const char *what;
        std::vector<QRectF> shapes;
        QPointF start, end;
        VRRouteSide startSide, endSide;
        int startSpot; // on the first shape, or -1 for a free start
    };
    const Case cases[] = {
        {"free ends wedged between shapes",
         {{239.94, 85.36, 79.6, 31.2},
          {242.922, 121.325, 86.7, 33.76},
          {294.965, 29.195, 37.43, 99.01}},
         {251.02, 116.56},
         {148.8, 277.985},
         VRRouteSide::Right,
         VRRouteSide::Left,
         -1},
        // The start is shut in by the free space round its neighbours; the free end lies in the
        // free space of a wide shape.
        {"a freed end beside a shape",
         {{147.3, 78.7, 117, 37.2},
          {97, 114.5, 64, 103.2},
          {261.7, 109.2, 98.3, 86.2},
          {45.7, 191.5, 389, 88.2}},
         {},
         {440.2, 205.5},
         VRRouteSide::Any,
         VRRouteSide::Any,
         kBottom},
    };
    for (const Case &c : cases) {
        VRDrawing drawing;
        auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
        std::vector<std::shared_ptr<QntElement>> elements;
        for (const QRectF &r : c.shapes)
            elements.push_back(element(*layer, r));
        auto connector = std::make_shared<QntConnector>();
        layer->addObject(connector);
        connector->setEnds(c.start, c.end);
        connector->makeRoutingColaOrthogonal();
        if (c.startSpot >= 0)
            connector->reattachEnd(0, elements.front(), c.startSpot);
        connector->startEndPoint()->setFreeSide(c.startSide);
        connector->endEndPoint()->setFreeSide(c.endSide);
        connector->endsDidMove();
        const QList<QPointF> shown = routed(drawing, *connector);
        EXPECT_GT(shown.size(), 2) << c.what << ": drawn straight";

        auto read = VRArchiver::drawingFromData(VRArchiver::documentData(drawing));
        ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
        read.value()->avoidRouter()->processPendingChanges();
        for (const VRObjectRef &o :
             read.value()->activeLayerOfClass<VRObjectDrawingLayer>()->objects())
            if (o->isKindOf<QntConnector>())
                EXPECT_EQ(VRConnectorGeometry::pointsOf(static_cast<QntConnector &>(*o).path()),
                          shown)
                    << c.what;
    }
}
