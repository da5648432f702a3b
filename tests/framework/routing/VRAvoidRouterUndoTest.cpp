// Routes as undo and redo give them back, and routes of a drawing read from a file.
#include "framework/routing/VRAvoidRouter.h"

#include "common/BoxElements.h"
#include "common/SegmentChecks.h"

#include "framework/archive/VRArchiver.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntElement.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/model/VRShapeGroup.h"
#include "framework/routing/VRConnectorGeometry.h"
#include "framework/undo/VRUndoManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using qnt::test::pathCrossesInterior;

namespace {

constexpr int kTop = 0;
constexpr int kBottom = 2;

std::shared_ptr<QntConnector> connect(VRObjectOwnerLayer &layer,
                                      const std::shared_ptr<QntElement> &from, int fromSpot,
                                      const std::shared_ptr<QntElement> &to, int toSpot)
{
    auto c = std::make_shared<QntConnector>();
    layer.addObject(c);
    c->reattachEnd(0, from, fromSpot);
    c->reattachEnd(1, to, toSpot);
    c->makeRoutingColaOrthogonal();
    return c;
}

// A grid of shapes, each joined to the three below it, the connectors laid one after another
// as a user draws them: each route is laid among those before it, so laying them again all at
// once, or in another order, lays some of them otherwise.
struct Grid {
    VRDrawing drawing;
    std::vector<std::shared_ptr<QntElement>> elements;
    std::vector<std::shared_ptr<QntConnector>> connectors;

    Grid()
    {
        auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
        constexpr int kSide = 4;
        for (int row = 0; row < kSide; ++row)
            for (int column = 0; column < kSide; ++column)
                elements.push_back(
                    qnt::test::addBoxElement(*layer, {column * 130.0, row * 120.0, 60, 40}));
        for (int row = 0; row + 1 < kSide; ++row)
            for (int column = 0; column < kSide; ++column)
                for (int to = std::max(0, column - 1); to <= std::min(kSide - 1, column + 1);
                     ++to) {
                    connectors.push_back(connect(*layer, elements[size_t(row * kSide + column)],
                                                 kBottom, elements[size_t((row + 1) * kSide + to)],
                                                 kTop));
                    drawing.avoidRouter()->processPendingChanges();
                }
        undo().closeOpenGroups();
        undo().removeAllActions();
    }
    VRUndoManager &undo() { return *drawing.undoManager(); }
    // Every route as the drawing shows it once the router has laid what was pending.
    QList<QList<QPointF>> routes()
    {
        drawing.avoidRouter()->processPendingChanges();
        QList<QList<QPointF>> all;
        for (const auto &c : connectors)
            all.append(VRConnectorGeometry::pointsOf(c->path()));
        return all;
    }
};

void expectSameRoutes(const QList<QList<QPointF>> &found, const QList<QList<QPointF>> &expected,
                      const std::string &what)
{
    ASSERT_EQ(found.size(), expected.size()) << what;
    int differing = 0;
    for (qsizetype k = 0; k < found.size(); ++k)
        differing += found[k] != expected[k];
    EXPECT_EQ(differing, 0) << what;
}

} // namespace

// Each step below is an edit whose routes the router lays at the end of the event-loop turn,
// after the step was closed (as the event loop closes it first), or while it is still open.
// Undoing steps gives back exactly the routes shown before them, redoing exactly those shown
// after them, though routes laid again among the others would come out otherwise; and routes
// still to be laid when an undo comes are laid first and undone with their step.
TEST(VRAvoidRouterUndo, UndoAndRedoGiveBackTheRoutesShown)
{
    using Edit = std::function<void(Grid &)>;
    struct Case {
        const char *what;
        std::vector<Edit> steps;
        bool layBeforeClosing;
        bool undoBeforeLaying;
    };
    const Edit moveIntoTheRoutes = [](Grid &g) { g.elements[5]->moveBy({45, 55}); };
    const Edit growOverTheRoutes = [](Grid &g) { g.elements[9]->setSize({150, 70}); };
    const Edit moveAcross = [](Grid &g) { g.elements[2]->moveBy({-70, 60}); };
    const Edit removeAConnector = [](Grid &g) {
        g.drawing.activeLayerOfClass<VRObjectDrawingLayer>()->removeObject(g.connectors[7]);
    };
    const Case cases[] = {
        {"a shape moved into the routes", {moveIntoTheRoutes}, false, false},
        {"the same, laid before the step closed", {moveIntoTheRoutes}, true, false},
        {"a shape grown over the routes", {growOverTheRoutes}, false, false},
        {"three steps", {moveIntoTheRoutes, growOverTheRoutes, moveAcross}, false, false},
        {"a connector removed between moves",
         {moveAcross, removeAConnector, moveIntoTheRoutes},
         false,
         false},
        {"undone before the routes were laid", {moveIntoTheRoutes, moveAcross}, false, true},
    };
    for (const Case &c : cases) {
        Grid grid;
        QList<QList<QList<QPointF>>> shown{grid.routes()};
        for (const Edit &step : c.steps) {
            step(grid);
            if (c.layBeforeClosing)
                grid.drawing.avoidRouter()->processPendingChanges();
            grid.undo().closeOpenGroups();
            if (!c.undoBeforeLaying)
                shown.append(grid.routes());
        }
        if (c.undoBeforeLaying)
            shown.append(grid.routes()); // laid by the first undo, with the last step
        ASSERT_NE(shown.first(), shown.last()) << c.what << ": the steps change routes";
        const qsizetype steps = qsizetype(c.steps.size());
        const qsizetype last = shown.size() - 1;
        for (qsizetype k = 0; k < steps; ++k) {
            grid.undo().undo();
            if (!c.undoBeforeLaying || k == steps - 1)
                expectSameRoutes(grid.routes(), shown[std::max<qsizetype>(0, last - k - 1)],
                                 std::string(c.what) + ", undo " + std::to_string(k + 1));
        }
        for (qsizetype k = 0; k < steps; ++k) {
            grid.undo().redo();
            if (!c.undoBeforeLaying)
                expectSameRoutes(grid.routes(), shown[k + 1],
                                 std::string(c.what) + ", redo " + std::to_string(k + 1));
        }
        expectSameRoutes(grid.routes(), shown.last(), std::string(c.what) + ", all redone");
    }
}

// An undo that gives back a group gives it back its shapes after it is back in the layer: the
// router still learns them, and a connector whose ends lie within the group's bounds (so that
// the group's own outline is passed) goes round the group's shapes, not through them.
TEST(VRAvoidRouterUndo, AGroupGivenBackByAnUndoKeepsItsShapesInTheWay)
{
    const std::function<void(VRDrawing &, VRObjectDrawingLayer &,
                             const std::shared_ptr<VRShapeGroup> &)>
        steps[] = {
            // the ungroup undone
            [](VRDrawing &d, VRObjectDrawingLayer &layer, const auto &group) {
                group->ungroupToLayer(layer);
                d.undoManager()->closeOpenGroups();
                d.undoManager()->undo();
            },
            // the group undone and redone
            [](VRDrawing &d, VRObjectDrawingLayer &, const auto &) {
                d.undoManager()->undo();
                d.undoManager()->redo();
            },
        };
    for (size_t k = 0; k < std::size(steps); ++k) {
        VRDrawing drawing;
        auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
        auto a = qnt::test::addBoxElement(*layer, {200, 100, 60, 40});
        auto b = qnt::test::addBoxElement(*layer, {200, 420, 60, 40});
        auto wall = qnt::test::addBoxElement(*layer, {100, 240, 300, 40});
        auto corner = qnt::test::addBoxElement(*layer, {0, 0, 40, 40});
        auto farCorner = qnt::test::addBoxElement(*layer, {500, 500, 40, 40});
        drawing.undoManager()->closeOpenGroups();
        auto group = VRShapeGroup::groupObjectsInLayer({wall, corner, farCorner}, *layer);
        ASSERT_NE(group, nullptr);
        drawing.undoManager()->closeOpenGroups();
        steps[k](drawing, *layer, group);
        drawing.undoManager()->closeOpenGroups();
        drawing.avoidRouter()->processPendingChanges();
        ASSERT_EQ(wall->container(), group.get()) << "case " << k;

        auto line = connect(*layer, a, kBottom, b, kTop);
        drawing.avoidRouter()->processPendingChanges();
        const QList<QPointF> route = VRConnectorGeometry::pointsOf(line->path());
        ASSERT_GE(route.size(), 2) << "case " << k;
        EXPECT_FALSE(qnt::test::pathCrossesInterior(route, wall->logicalBounds()))
            << "case " << k << ": the route runs through the group's wall";
    }
}

// A route saved as the drawing showed it is shown again exactly; one a file holds that the
// router could not have laid (a file saved before its routes were laid: straight across the
// shapes, or a slanted line for an orthogonal connector) is laid anew round the shapes.
TEST(VRAvoidRouterUndo, AStoredRouteTheRouterCouldNotHaveLaidIsLaidAnew)
{
    struct Case {
        const char *what;
        QString path; // the stored route; empty: as the drawing showed it
        bool kept;
    };
    const Case cases[] = {
        {"as shown", {}, true},
        {"straight through the wall", QStringLiteral("M 140 140 L 140 400"), false},
        {"slanted beside the wall", QStringLiteral("M 140 140 L 500 400"), false},
        {"orthogonal through the wall", QStringLiteral("M 140 140 L 140 270 L 140 400"), false},
    };
    for (const Case &c : cases) {
        VRDrawing drawing;
        auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
        auto a = qnt::test::addBoxElement(*layer, {100, 100, 80, 40});
        auto b = qnt::test::addBoxElement(*layer, {100, 400, 80, 40});
        auto b2 = qnt::test::addBoxElement(*layer, {460, 400, 80, 40});
        auto wall = qnt::test::addBoxElement(*layer, {40, 250, 200, 40});
        auto connector =
            connect(*layer, a, kBottom, c.path.contains(QStringLiteral("500")) ? b2 : b, kTop);
        drawing.avoidRouter()->processPendingChanges();
        const QList<QPointF> shown = VRConnectorGeometry::pointsOf(connector->path());
        ASSERT_FALSE(pathCrossesInterior(shown, wall->logicalBounds())) << c.what;

        QJsonObject root = QJsonDocument::fromJson(VRArchiver::documentData(drawing)).object();
        if (!c.path.isEmpty()) {
            QJsonObject d = root[QStringLiteral("drawing")].toObject();
            QJsonArray layers = d[QStringLiteral("layers")].toArray();
            for (qsizetype i = 0; i < layers.size(); ++i) {
                QJsonObject l = layers[i].toObject();
                QJsonArray objects = l[QStringLiteral("objects")].toArray();
                for (qsizetype k = 0; k < objects.size(); ++k) {
                    QJsonObject o = objects[k].toObject();
                    if (o[QStringLiteral("class")].toString() == QStringLiteral("QntConnector"))
                        o[QStringLiteral("path")] = c.path;
                    objects[k] = o;
                }
                l[QStringLiteral("objects")] = objects;
                layers[i] = l;
            }
            d[QStringLiteral("layers")] = layers;
            root[QStringLiteral("drawing")] = d;
        }
        auto read = VRArchiver::drawingFromData(QJsonDocument(root).toJson());
        ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
        read.value()->avoidRouter()->processPendingChanges();
        const QntConnector *reread = nullptr;
        for (const VRObjectRef &o :
             read.value()->activeLayerOfClass<VRObjectDrawingLayer>()->objects())
            if (o->isKindOf<QntConnector>())
                reread = static_cast<const QntConnector *>(o.get());
        ASSERT_TRUE(reread) << c.what;
        const QList<QPointF> route = VRConnectorGeometry::pointsOf(reread->path());
        EXPECT_FALSE(pathCrossesInterior(route, wall->logicalBounds())) << c.what;
        for (qsizetype k = 1; k < route.size(); ++k)
            EXPECT_TRUE(route[k - 1].x() == route[k].x() || route[k - 1].y() == route[k].y())
                << c.what << ": segment " << k;
        if (c.kept) {
            EXPECT_EQ(route, shown) << c.what;
        }
    }
}

// A connector grouped with a shape while its ends stay on elements outside the group is laid
// again inside the group when an end's element or the group moves: undoing the step gives back
// the route it showed before (here one spread on its spot beside another connector, which a
// route laid inside the group is not), and redoing it the route laid by the step.
TEST(VRAvoidRouterUndo, UndoGivesBackTheRouteOfAConnectorInAGroup)
{
    struct Case {
        const char *what;
        std::function<void(QntElement &end, VRShapeGroup &group)> step;
    };
    const Case cases[] = {
        {"an end's element moved",
         [](QntElement &end, VRShapeGroup &) {
             end.moveBy({-40, 30});
         }},
        {"an end's element resized",
         [](QntElement &end, VRShapeGroup &) {
             end.setSize({90, 60});
         }},
        {"the group moved",
         [](QntElement &, VRShapeGroup &group) {
             group.moveBy({25, 10});
         }},
    };
    for (const Case &c : cases) {
        VRDrawing drawing;
        auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
        auto from = qnt::test::addBoxElement(*layer, {100, 100, 60, 40});
        auto to = qnt::test::addBoxElement(*layer, {300, 300, 60, 40});
        auto beside = qnt::test::addBoxElement(*layer, {320, 120, 60, 40});
        auto shape = qnt::test::addBoxElement(*layer, {20, 380, 40, 30});
        auto grouped = connect(*layer, from, kBottom, to, kTop);
        connect(*layer, from, kBottom, beside, kTop);
        drawing.avoidRouter()->processPendingChanges();
        auto group = VRShapeGroup::groupObjectsInLayer({grouped, shape}, *layer);
        ASSERT_NE(group, nullptr) << c.what;
        drawing.undoManager()->closeOpenGroups();
        drawing.avoidRouter()->processPendingChanges();
        const QPainterPath before = grouped->path();
        c.step(*to, *group);
        drawing.undoManager()->closeOpenGroups();
        drawing.avoidRouter()->processPendingChanges();
        const QPainterPath after = grouped->path();
        ASSERT_NE(after, before) << c.what << ": the step lays the route again";
        drawing.undoManager()->undo();
        drawing.avoidRouter()->processPendingChanges();
        EXPECT_EQ(grouped->path(), before) << c.what << ", undone";
        drawing.undoManager()->redo();
        drawing.avoidRouter()->processPendingChanges();
        EXPECT_EQ(grouped->path(), after) << c.what << ", redone";
    }
}

// A connector shut in by a ring of shapes is drawn straight; a step opens the ring and the
// connector finds its way, and the undo gives back the ring and the straight line. A wall of
// the ring moved away afterwards opens another way: the connector looks for it, as it did
// before the step (and as a drawing read afresh does) and reads back as shown.
TEST(VRAvoidRouterUndo, AStraightLineGivenBackByAnUndoStillLooksForAWay)
{
    VRDrawing drawing;
    auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
    const auto box = [layer](QRectF r) { return qnt::test::addBoxElement(*layer, r); };
    auto a = box({0, 0, 40, 30});
    auto b = box({200, 400, 40, 30});
    box({-100, -100, 260, 40}); // above
    auto below = box({-100, 100, 260, 40});
    auto left = box({-100, -100, 40, 240});
    box({120, -100, 40, 240}); // right
    auto connector = connect(*layer, a, kBottom, b, kTop);
    VRAvoidRouter &router = *drawing.avoidRouter();
    router.processPendingChanges();
    VRUndoManager &undo = *drawing.undoManager();
    undo.closeOpenGroups();
    undo.removeAllActions();
    const QList<QPointF> shut = VRConnectorGeometry::pointsOf(connector->path());
    ASSERT_EQ(shut.size(), 2) << "the end is shut in";

    below->moveBy({600, 0});
    router.processPendingChanges();
    undo.closeOpenGroups();
    ASSERT_GT(VRConnectorGeometry::pointsOf(connector->path()).size(), 2) << "the ring opened";
    undo.undo();
    router.processPendingChanges();
    ASSERT_EQ(VRConnectorGeometry::pointsOf(connector->path()), shut);

    left->moveBy({-300, 0});
    router.processPendingChanges();
    const QList<QPointF> open = VRConnectorGeometry::pointsOf(connector->path());
    EXPECT_GT(open.size(), 2);
    auto read = VRArchiver::drawingFromData(VRArchiver::documentData(drawing));
    ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
    read.value()->avoidRouter()->processPendingChanges();
    for (const VRObjectRef &o : read.value()->activeLayerOfClass<VRObjectDrawingLayer>()->objects())
        if (o->isKindOf<QntConnector>())
            EXPECT_EQ(VRConnectorGeometry::pointsOf(static_cast<QntConnector &>(*o).path()), open);
}
