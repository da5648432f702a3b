// The router's nudging in steps: a whole drawing's routes taken as a document holds them are
// nudged one channel, one route's path at a time when the time is short, with the paths one
// call gives.
#include "framework/routing/VRConnectorRouter.h"

#include "common/SideEndedDiagram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

using qnt::test::SideEndedDiagram;

namespace {

constexpr int kShapes = 120;
constexpr int kConnectors = 200;

// The routes of the diagram, laid by a router of their own: what a saved document holds.
QList<QList<QPointF>> laidRoutes(const SideEndedDiagram &diagram)
{
    VRConnectorRouter router;
    diagram.load(router);
    router.update();
    QList<QList<QPointF>> routes;
    for (int k = 0; k < diagram.connectorCount(); ++k)
        routes.append(router.route(k));
    return routes;
}

// Gives the router the shapes and every connector with its route as laid, as reading a
// document does.
void take(VRConnectorRouter &router, const SideEndedDiagram &diagram,
          const QList<QList<QPointF>> &routes)
{
    for (int k = 0; k < diagram.shapes.size(); ++k)
        router.setObstacle(k, diagram.shapes[k]);
    for (int k = 0; k < diagram.connectorCount(); ++k)
        router.setConnectorRoute(k, diagram.request(k), routes[k]);
}

} // namespace

// The nudging of every route taken goes one step a call when no time is left (so a turn of the
// event loop never waits for all of it), tells the changed paths only at its end, and lays the
// paths one call lays. A change that comes between its steps drops it half done; the paths then
// come out as when the change came before it.
TEST(RouterSteps, NudgingInStepsLaysThePathsOfOneCall)
{
    const SideEndedDiagram diagram(11, kShapes, kConnectors);
    const QList<QList<QPointF>> routes = laidRoutes(diagram);
    const VRRouteRequest moved = diagram.request(7);
    const QList<QPointF> movedRoute{
        moved.start.point, QPointF(moved.end.point.x(), moved.start.point.y()), moved.end.point};
    struct Case {
        const char *name;
        std::function<void(VRConnectorRouter &)> change;
        int atStep; // the change comes after this many steps; -1: none
    };
    const Case cases[] = {
        {"no change", [](VRConnectorRouter &) {}, -1},
        {"removed at the start", [](VRConnectorRouter &r) { r.removeConnector(3); }, 1},
        {"removed half way", [](VRConnectorRouter &r) { r.removeConnector(3); }, kConnectors / 2},
        {"laid again near the end",
         [&](VRConnectorRouter &r) { r.setConnectorRoute(7, moved, movedRoute); }, kConnectors * 2},
        {"nudged wider half way",
         [](VRConnectorRouter &r) {
             VRRouteParameters p = r.parameters();
             p.nudgeDistance = 6;
             r.setParameters(p);
         },
         kConnectors / 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VRConnectorRouter once, inSteps;
        take(once, diagram, routes);
        take(inSteps, diagram, routes);
        c.change(once);
        QList<VRRouteId> changedOnce;
        while (once.hasPendingChanges())
            changedOnce += once.update();
        std::set<VRRouteId> changedInSteps;
        int steps = 0;
        bool changed = c.atStep < 0;
        while (inSteps.hasPendingChanges()) {
            const QList<VRRouteId> told = inSteps.update(0);
            ++steps;
            changedInSteps.insert(told.cbegin(), told.cend());
            if (!changed && steps == c.atStep) {
                ASSERT_TRUE(inSteps.hasPendingChanges());
                c.change(inSteps);
                changed = true;
            }
            ASSERT_LT(steps, 100000);
        }
        ASSERT_TRUE(changed);
        // A path a step, at least, besides the channels.
        EXPECT_GE(steps, kConnectors);
        EXPECT_EQ(changedInSteps, std::set<VRRouteId>(changedOnce.cbegin(), changedOnce.cend()));
        for (VRRouteId k = 0; k < kConnectors; ++k) {
            EXPECT_EQ(inSteps.hasConnector(k), once.hasConnector(k)) << k;
            EXPECT_EQ(inSteps.route(k), once.route(k)) << k;
        }
    }
}
