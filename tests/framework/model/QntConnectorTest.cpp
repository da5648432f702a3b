#include "framework/ViewTestSupport.h"

#include "common/BoxElements.h"

#include "framework/archive/VRArchiver.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorArrow.h"
#include "framework/model/QntConnectorDoubleText.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntStickySpot.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRShapeGroup.h"
#include "framework/routing/VRAvoidRouter.h"
#include "framework/routing/VRConnectorGeometry.h"
#include "framework/styles/VRStyle.h"
#include "platform/QntPaths.h"

#include <gtest/gtest.h>

#include <QtMath>

#include <functional>

namespace {

QList<QPointF> pointsOf(const QPainterPath &path)
{
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.append({path.elementAt(i).x, path.elementAt(i).y});
    return points;
}

void expectSamePoints(const QList<QPointF> &actual, const QList<QPointF> &expected,
                      double tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual.at(i).x(), expected.at(i).x(), tolerance) << "point " << i;
        EXPECT_NEAR(actual.at(i).y(), expected.at(i).y(), tolerance) << "point " << i;
    }
}

void expectNear(QPointF actual, QPointF expected, double tolerance)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

QTransform about(QPointF centre, const QTransform &linear)
{
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * linear
           * QTransform::fromTranslate(centre.x(), centre.y());
}

struct State {
    QPainterPath path;
    QPointF start, end;
    QList<QPointF> userPoints;
};

State stateOf(const QntConnector &c)
{
    return {c.path(), c.startEndPoint()->location(), c.endEndPoint()->location(), c.userPoints()};
}

void expectState(const QntConnector &c, const State &s, double tolerance)
{
    // The arrowhead sits on the end of the drawn line.
    if (const QntConnectorArrow *arrow = c.endEndPoint()->arrow())
        expectNear(arrow->location(), pointsOf(c.path()).last(), tolerance);
    expectSamePoints(pointsOf(c.path()), pointsOf(s.path), tolerance);
    expectNear(c.startEndPoint()->location(), s.start, tolerance);
    expectNear(c.endEndPoint()->location(), s.end, tolerance);
    expectSamePoints(c.userPoints(), s.userPoints, tolerance);
}

struct Operation {
    const char *name;
    QString actionName;
    std::function<void(QntConnector &)> apply;
    // What a connector free at both ends goes through, from its bounds before.
    std::function<QTransform(const QRectF &)> expected;
};

const QList<Operation> &operations()
{
    static const QList<Operation> list{
        {"resize", QStringLiteral("Resize"),
         [](QntConnector &c) { c.setSize(QSizeF(c.size().width() * 1.5, c.size().height() * 2)); },
         [](const QRectF &before) {
             return about(before.center(), QTransform::fromScale(1.5, 2));
         }},
        {"turn", QStringLiteral("Rotate"), [](QntConnector &c) { c.setAngle(M_PI / 2); },
         [](const QRectF &before) { return about(before.center(), QTransform().rotate(90)); }},
        {"mirror", QStringLiteral("Change Path"),
         [](QntConnector &c) {
             c.applyTransform(
                 about(c.path().boundingRect().center(), QTransform::fromScale(-1, 1)));
         },
         [](const QRectF &before) { return about(before.center(), QTransform::fromScale(-1, 1)); }},
    };
    return list;
}

std::shared_ptr<QntConnector> firstConnector(const VRDrawing &drawing)
{
    for (const VRObjectRef &o : drawing.activeLayerOfClass<VRObjectDrawingLayer>()->objects())
        if (o->isKindOf<QntConnector>())
            return std::static_pointer_cast<QntConnector>(o);
    return nullptr;
}

// The way each segment runs: r, l, u or d.
std::string turnsOf(const QPainterPath &path)
{
    std::string turns;
    const QList<QPointF> points = pointsOf(path);
    for (int i = 1; i < points.size(); ++i) {
        const QPointF d = points.at(i) - points.at(i - 1);
        if (d.isNull())
            continue;
        const char c =
            std::abs(d.x()) >= std::abs(d.y()) ? (d.x() > 0 ? 'r' : 'l') : (d.y() > 0 ? 'd' : 'u');
        if (turns.empty() || turns.back() != c)
            turns.push_back(c);
    }
    return turns;
}

std::shared_ptr<QntElement> addBox(ViewHarness &h, const QRectF &rect, const QString &id)
{
    return qnt::test::addBoxElement(*h.layer(), rect, id);
}

} // namespace

// Duplicating a connector the router laid between two elements: the copy is free at both ends
// and drawn as the original; routed again, its route runs the same way as the original's,
// after it is moved, after an undone move and in a file.
TEST(QntConnector, ACopyOfARoutedConnectorKeepsTheWayItsRouteRuns)
{
    struct Layout {
        const char *name;
        QRectF a, b;
        QPointF from, to;
    };
    const QList<Layout> layouts{
        {"side by side", {50, 50, 80, 60}, {300, 200, 80, 60}, {130, 80}, {300, 230}},
        {"one above the other", {50, 50, 80, 60}, {250, 260, 80, 60}, {90, 110}, {290, 260}},
    };
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.name);
        ViewHarness h;
        VRAvoidRouter &router = *h.drawing->avoidRouter();
        auto a = addBox(h, l.a, QStringLiteral("a"));
        auto b = addBox(h, l.b, QStringLiteral("b"));
        auto c = qnt::test::addAttachedConnector(*h.layer(), a, l.from, b, l.to);
        c->makeRoutingColaOrthogonal();
        router.processPendingChanges();
        const std::string turns = turnsOf(c->path());
        ASSERT_GE(turns.size(), 3u) << turns;

        const VRObjectList copies = h.layer()->linearDuplicate({c}, QSizeF(10, 10), 1);
        ASSERT_EQ(copies.size(), 1);
        h.layer()->addObjectsFromArray(copies);
        router.processPendingChanges();
        const auto copy = std::static_pointer_cast<QntConnector>(copies.first());
        EXPECT_EQ(copy->startEndPoint()->targetElement(), nullptr);
        // At first the copy is drawn just as the original, a step away.
        expectSamePoints(pointsOf(copy->path()), pointsOf(c->path().translated(10, 10)), 1e-6);

        h.undo()->removeAllActions();
        copy->moveBy({40, 300});
        router.processPendingChanges();
        EXPECT_EQ(turnsOf(copy->path()), turns);
        h.undoStep();
        router.processPendingChanges();
        EXPECT_EQ(turnsOf(copy->path()), turns);

        auto read = VRArchiver::drawingFromData(VRArchiver::documentData(*h.drawing));
        ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
        read.value()->avoidRouter()->rerouteAll();
        for (const VRObjectRef &o :
             read.value()->activeLayerOfClass<VRObjectDrawingLayer>()->objects()) {
            if (o->isKindOf<QntConnector>()) {
                EXPECT_EQ(turnsOf(static_cast<QntConnector &>(*o).path()), turns);
            }
        }
    }
}

// Two connectors the router laid on one spot of each element, spread apart along its sides: a
// copy of one, and one whose element is deleted, are free exactly where their lines end, not at
// the spots, and the drawing reads back as it saves.
TEST(QntConnector, AFreedOrCopiedEndOfASpreadRouteStaysWhereItsLineEnds)
{
    for (const bool copies : {true, false}) {
        SCOPED_TRACE(copies ? "copied" : "freed");
        ViewHarness h;
        VRAvoidRouter &router = *h.drawing->avoidRouter();
        auto a = addBox(h, {50, 50, 80, 60}, QStringLiteral("a"));
        auto b = addBox(h, {300, 200, 80, 60}, QStringLiteral("b"));
        std::shared_ptr<QntConnector> connectors[2];
        for (auto &c : connectors) {
            c = qnt::test::addAttachedConnector(*h.layer(), a, {130, 80}, b, {300, 230});
            c->makeRoutingColaOrthogonal();
        }
        router.processPendingChanges();
        const QList<QPointF> drawn = pointsOf(connectors[0]->path());
        ASSERT_GE(drawn.size(), 2);
        ASSERT_NE(drawn.last(), connectors[0]->endEndPoint()->location()) << "not spread";

        std::shared_ptr<QntConnector> free = connectors[0];
        QList<QPointF> expected = drawn;
        if (copies) {
            const VRObjectList made = h.layer()->linearDuplicate({connectors[0]}, {10, 10}, 1);
            ASSERT_EQ(made.size(), 1);
            h.layer()->addObjectsFromArray(made);
            free = std::static_pointer_cast<QntConnector>(made.first());
            for (QPointF &p : expected)
                p += QPointF(10, 10);
        } else {
            h.layer()->exchangeSelectionWithObjectsFromArray({b});
            h.view->deleteSelection();
        }
        router.processPendingChanges();
        EXPECT_EQ(free->endEndPoint()->targetElement(), nullptr);
        // A copy is drawn as the original, a step away; a freed end's line, with its element
        // gone from the way, may take another way to where it ended.
        if (copies)
            expectSamePoints(pointsOf(free->path()), expected, 1e-9);
        else
            expectNear(pointsOf(free->path()).last(), expected.last(), 1e-9);
        const QPointF end = free->endEndPoint()->location(), last = pointsOf(free->path()).last();
        EXPECT_TRUE(end.x() == last.x() && end.y() == last.y()) << "a rounding away";
        const QByteArray saved = VRArchiver::documentData(*h.drawing);
        auto read = VRArchiver::drawingFromData(saved);
        ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
        read.value()->avoidRouter()->processPendingChanges();
        EXPECT_EQ(VRArchiver::documentData(*read.value()), saved);
    }
}

// Curve on a connector the router laid draws the same route as a curve through its corners;
// the router's routing chosen again draws it straight.
TEST(QntConnector, CurveOnARoutedConnectorDrawsItsRouteCurved)
{
    ViewHarness h;
    VRAvoidRouter &router = *h.drawing->avoidRouter();
    auto a = addBox(h, {50, 50, 80, 60}, QStringLiteral("a"));
    auto b = addBox(h, {300, 200, 80, 60}, QStringLiteral("b"));
    auto c = qnt::test::addAttachedConnector(*h.layer(), a, {130, 80}, b, {300, 230});
    c->makeRoutingColaOrthogonal();
    router.processPendingChanges();
    const QList<QPointF> corners = VRConnectorGeometry::pointsOf(c->path());
    ASSERT_GE(corners.size(), 3);
    const auto curved = [](const QPainterPath &path) {
        for (int i = 0; i < path.elementCount(); ++i)
            if (path.elementAt(i).type == QPainterPath::CurveToElement)
                return true;
        return false;
    };
    ASSERT_FALSE(curved(c->path()));

    for (const bool curve : {true, false}) {
        SCOPED_TRACE(curve ? "curve" : "straight again");
        if (curve)
            c->makeCurve();
        else
            c->makeRoutingColaOrthogonal();
        router.processPendingChanges();
        EXPECT_EQ(c->isCurve(), curve);
        EXPECT_EQ(c->routing(), 3);
        EXPECT_EQ(curved(c->path()), curve);
        expectSamePoints(VRConnectorGeometry::pointsOf(c->path()), corners, 1e-6);
    }
}

TEST(QntConnector, ResizingTurningAndMirroringTakeTheFreeEndsAlongInOneUndoStep)
{
    for (const bool heldByElement : {false, true}) {
        for (const Operation &op : operations()) {
            SCOPED_TRACE(std::string(op.name) + (heldByElement ? " (held)" : " (free)"));
            ViewHarness h;
            auto connector = std::make_shared<QntConnector>();
            connector->setMode(2);
            connector->setEnds({100, 180}, {300, 150});
            h.layer()->addObject(connector);
            connector->addSkin({{QStringLiteral("endArrowheadId"), QStringLiteral("a1")}});
            ASSERT_NE(connector->endEndPoint()->arrow(), nullptr);
            // A point of the user's own: the route goes through it.
            connector->insertPathPoint({200, 120});
            ASSERT_EQ(connector->userPoints(), QList<QPointF>{QPointF(200, 120)});
            std::shared_ptr<QntElement> element;
            if (heldByElement) {
                auto contour = VRDrawableShape::shapeWithRect({20, 160, 60, 60},
                                                              VRDrawableShape::unitRectAtOrigin());
                contour->setID(QStringLiteral("contour"));
                contour->setStyle(VRStyle::styleWithFillColour(Qt::white, Qt::black, 1));
                element = QntElement::createWithObjects({contour}, QStringLiteral("e"), {60, 60});
                h.layer()->addObject(element);
                const auto spot = element->nearestStickySpot({100, 180});
                ASSERT_NE(spot, nullptr);
                connector->reattachEnd(0, element, spot->index());
            }
            QApplication::processEvents();
            h.undo()->removeAllActions();
            const State before = stateOf(*connector);
            const QRectF bounds = before.path.boundingRect();

            op.apply(*connector);
            QApplication::processEvents();
            const State after = stateOf(*connector);

            if (heldByElement) {
                // The held end stays on its element; the line leaves from it.
                expectNear(after.start, before.start, 1e-6);
                expectNear(pointsOf(after.path).first(), before.start, 1e-6);
                EXPECT_NE(after.end, before.end);
            } else {
                const QTransform t = op.expected(bounds);
                expectSamePoints(pointsOf(after.path), pointsOf(t.map(before.path)), 1e-6);
                expectNear(after.start, t.map(before.start), 1e-6);
                expectSamePoints(after.userPoints, {t.map(before.userPoints.first())}, 1e-6);
            }
            // The drawn line and the ends agree: routing again keeps the line where it is.
            expectNear(pointsOf(after.path).last(), after.end, 1e-6);
            connector->endsDidMove();
            expectState(*connector, after, 1e-6);

            h.undoStep();
            expectState(*connector, before, 1e-6);
            EXPECT_EQ(h.undo()->redoActionName(), op.actionName);
            EXPECT_FALSE(h.undo()->canUndo());
            h.redoStep();
            expectState(*connector, after, 1e-6);

            auto read = VRArchiver::drawingFromData(VRArchiver::documentData(*h.drawing));
            ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
            const auto reread = firstConnector(*read.value());
            ASSERT_NE(reread, nullptr);
            expectState(*reread, after, 1e-6);
        }
    }
}

// An element's connectors are those of its layer (or of plain groups there) with an end on
// one of its spots: each once, whatever attaches, reattaches, frees, groups or removes them.
TEST(QntConnector, AnElementListsTheConnectorsAttachedToItInItsLayer)
{
    using Set = QSet<const QntConnector *>;
    const auto connectorsOf = [](const QntElement &element) {
        Set set;
        const auto list = element.connectedConnectors();
        for (const auto &c : list)
            set.insert(c.get());
        EXPECT_EQ(set.size(), list.size()) << "a connector listed twice";
        return set;
    };
    ViewHarness h;
    auto a = qnt::test::addBoxElement(*h.layer(), {50, 50, 80, 60}, QStringLiteral("a"));
    auto b = qnt::test::addBoxElement(*h.layer(), {300, 50, 80, 60}, QStringLiteral("b"));
    auto ab = qnt::test::addAttachedConnector(*h.layer(), a, {130, 80}, b, {300, 80});
    auto ba = qnt::test::addAttachedConnector(*h.layer(), b, {340, 110}, a, {90, 110});
    auto loop = qnt::test::addAttachedConnector(*h.layer(), a, {90, 50}, a, {50, 80});
    auto grouped = qnt::test::addAttachedConnector(*h.layer(), a, {130, 60}, b, {300, 60});
    auto removed = qnt::test::addAttachedConnector(*h.layer(), a, {130, 100}, b, {300, 100});
    auto freeOne = std::make_shared<QntConnector>();
    freeOne->setEnds({150, 200}, {250, 200});
    h.layer()->addObject(freeOne);
    auto other = qnt::test::addBoxElement(*h.layer(), {150, 250, 40, 40}, QStringLiteral("o"));
    ASSERT_NE(VRShapeGroup::groupObjectsInLayer({grouped, other}, *h.layer()), nullptr);
    h.layer()->removeObject(removed);

    EXPECT_EQ(connectorsOf(*a), (Set{ab.get(), ba.get(), loop.get(), grouped.get()}));
    EXPECT_EQ(connectorsOf(*b), (Set{ab.get(), ba.get(), grouped.get()}));

    ab->reattachEnd(0, b, b->nearestStickySpot({300, 100})->index());
    ba->endEndPoint()->attachTo(nullptr);
    loop->startEndPoint()->attachTo(nullptr);
    EXPECT_EQ(connectorsOf(*a), (Set{loop.get(), grouped.get()}));
    EXPECT_EQ(connectorsOf(*b), (Set{ab.get(), ba.get(), grouped.get()}));

    // A connector gone for good leaves nothing behind on its elements.
    auto gone = qnt::test::addAttachedConnector(*h.layer(), a, {50, 100}, b, {380, 100});
    EXPECT_TRUE(connectorsOf(*a).contains(gone.get()));
    h.layer()->removeObject(gone);
    h.undo()->removeAllActions();
    gone.reset();
    removed.reset();
    EXPECT_EQ(connectorsOf(*a), (Set{loop.get(), grouped.get()}));

    // Undoing the removal of an attached connector lists it again.
    h.undo()->removeAllActions();
    h.layer()->removeObject(ab);
    EXPECT_FALSE(connectorsOf(*b).contains(ab.get()));
    h.undoStep();
    EXPECT_TRUE(connectorsOf(*b).contains(ab.get()));
}

// An arrow-key nudge of elements takes the ends of their connectors along, as one undo step.
TEST(QntConnector, NudgingElementsTakesTheirConnectorsAlongInOneUndoStep)
{
    ViewHarness h;
    auto a = qnt::test::addBoxElement(*h.layer(), {50, 50, 80, 60}, QStringLiteral("a"));
    auto b = qnt::test::addBoxElement(*h.layer(), {300, 50, 80, 60}, QStringLiteral("b"));
    auto c = qnt::test::addBoxElement(*h.layer(), {300, 250, 80, 60}, QStringLiteral("c"));
    auto ab = qnt::test::addAttachedConnector(*h.layer(), a, {130, 80}, b, {300, 80});
    auto bc = qnt::test::addAttachedConnector(*h.layer(), b, {340, 110}, c, {340, 250});
    QApplication::processEvents();
    h.layer()->exchangeSelectionWithObjectsFromArray({a, b});
    h.undo()->removeAllActions();
    const QPointF abStart = ab->startEndPoint()->location(), abEnd = ab->endEndPoint()->location();
    const QPointF bcStart = bc->startEndPoint()->location(), bcEnd = bc->endEndPoint()->location();

    h.view->setFocus();
    QTest::keyClick(h.view, Qt::Key_Right);
    QApplication::processEvents();
    expectNear(ab->startEndPoint()->location(), abStart + QPointF(1, 0), 1e-9);
    expectNear(ab->endEndPoint()->location(), abEnd + QPointF(1, 0), 1e-9);
    expectNear(bc->startEndPoint()->location(), bcStart + QPointF(1, 0), 1e-9);
    expectNear(bc->endEndPoint()->location(), bcEnd, 1e-9);
    expectNear(pointsOf(bc->path()).first(), bcStart + QPointF(1, 0), 1e-6);

    h.undoStep();
    EXPECT_FALSE(h.undo()->canUndo());
    expectNear(ab->startEndPoint()->location(), abStart, 1e-9);
    expectNear(bc->startEndPoint()->location(), bcStart, 1e-9);
    expectNear(pointsOf(bc->path()).first(), bcStart, 1e-6);
}

// Deleting an element lets go of the connectors on it: their ends stay free where they were, the
// saved file opens again, and undoing the deletion puts the ends back on the element.
TEST(QntConnector, DeletingAnElementFreesTheEndsOnItAndTheFileOpensAgain)
{
    enum Victim { StartElement, EndElement, GroupHoldingTheEndElement };
    const struct {
        const char *name;
        Victim victim;
    } cases[] = {{"the start's element", StartElement},
                 {"the end's element", EndElement},
                 {"a group holding the end's element", GroupHoldingTheEndElement}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ViewHarness h;
        auto a = addBox(h, {50, 50, 80, 60}, QStringLiteral("a"));
        auto b = addBox(h, {300, 200, 80, 60}, QStringLiteral("b"));
        auto connector = qnt::test::addAttachedConnector(*h.layer(), a, {130, 80}, b, {300, 230});
        VRObjectRef victim = c.victim == StartElement ? VRObjectRef(a) : VRObjectRef(b);
        if (c.victim == GroupHoldingTheEndElement) {
            auto other = VRDrawableShape::shapeWithRect(QRectF(400, 300, 40, 40));
            h.layer()->addObject(other);
            victim = VRShapeGroup::groupObjectsInLayer({b, other}, *h.layer());
            ASSERT_NE(victim, nullptr);
        }
        const QPointF start = connector->startEndPoint()->location();
        const QPointF end = connector->endEndPoint()->location();
        h.undo()->removeAllActions();

        h.layer()->exchangeSelectionWithObjectsFromArray({victim});
        h.view->deleteSelection();
        QntConnectorEndPoint *freed =
            c.victim == StartElement ? connector->startEndPoint() : connector->endEndPoint();
        QntConnectorEndPoint *kept =
            c.victim == StartElement ? connector->endEndPoint() : connector->startEndPoint();
        EXPECT_EQ(freed->targetElement(), nullptr);
        EXPECT_NE(kept->targetElement(), nullptr);
        expectNear(connector->startEndPoint()->location(), start, 1e-6);
        expectNear(connector->endEndPoint()->location(), end, 1e-6);
        auto read = VRArchiver::drawingFromData(VRArchiver::documentData(*h.drawing));
        ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();

        h.undoStep();
        EXPECT_EQ(connector->startEndPoint()->targetElement(), a);
        EXPECT_EQ(connector->endEndPoint()->targetElement(), b);
        h.redoStep();
        EXPECT_EQ(freed->targetElement(), nullptr);
        read = VRArchiver::drawingFromData(VRArchiver::documentData(*h.drawing));
        ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
    }
}

// An element taken out of the drawing by other means than Delete: the connector on it is
// written with a free end, and the file opens again.
TEST(QntConnector, AnEndOnAnElementOutOfTheDrawingIsWrittenFree)
{
    ViewHarness h;
    auto a = addBox(h, {50, 50, 80, 60}, QStringLiteral("a"));
    auto b = addBox(h, {300, 200, 80, 60}, QStringLiteral("b"));
    auto connector = qnt::test::addAttachedConnector(*h.layer(), a, {130, 80}, b, {300, 230});
    const QPointF end = connector->endEndPoint()->location();
    h.layer()->removeObject(b);
    auto read = VRArchiver::drawingFromData(VRArchiver::documentData(*h.drawing));
    ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
    auto copy = firstConnector(*read.value());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->startEndPoint()->targetElement(), nullptr);
    EXPECT_EQ(copy->endEndPoint()->targetElement(), nullptr);
    expectNear(copy->endEndPoint()->location(), end, 1e-6);
}

// Connecting an end, undone and redone: the end is on the element again, and the drawing
// saves as it did before the undo.
TEST(QntConnector, AConnectionUndoneAndRedoneIsAttachedAgain)
{
    ViewHarness h;
    auto a = addBox(h, {50, 50, 80, 60}, QStringLiteral("a"));
    auto b = addBox(h, {300, 200, 80, 60}, QStringLiteral("b"));
    auto connector = std::make_shared<QntConnector>();
    connector->setEnds({130, 80}, {300, 230});
    h.layer()->addObject(connector);
    h.undo()->removeAllActions();
    for (int which : {0, 1}) {
        const auto &element = which == 0 ? a : b;
        const QPointF at = which == 0 ? QPointF(130, 80) : QPointF(300, 230);
        h.undo()->beginUndoGrouping();
        connector->reattachEnd(which, element, element->nearestStickySpot(at)->index());
        h.undo()->endUndoGrouping();
    }
    const QByteArray connected = VRArchiver::documentData(*h.drawing);
    h.undoStep();
    h.undoStep();
    EXPECT_EQ(connector->startEndPoint()->targetElement(), nullptr);
    EXPECT_EQ(connector->endEndPoint()->targetElement(), nullptr);
    expectNear(connector->startEndPoint()->location(), {130, 80}, 1e-6);
    h.redoStep();
    h.redoStep();
    EXPECT_EQ(connector->startEndPoint()->targetElement(), a);
    EXPECT_EQ(connector->endEndPoint()->targetElement(), b);
    EXPECT_EQ(VRArchiver::documentData(*h.drawing), connected);
}

// A press just inside an element, where a connector arrives at it (a composite state's title),
// takes the element: a connector ending on an element is picked along itself only, not past
// its end. A free end keeps its pick tolerance round the end.
TEST(QntConnector, APressJustPastAnAttachedEndTakesTheElement)
{
    ViewHarness h;
    auto *layer = h.layer();
    auto above = qnt::test::addBoxElement(*layer, {20, 0, 60, 40}, QStringLiteral("a"));
    auto below = qnt::test::addBoxElement(*layer, {0, 100, 100, 60}, QStringLiteral("b"));
    auto connector = qnt::test::addAttachedConnector(*layer, above, {50, 40}, below, {50, 100});
    ASSERT_TRUE(connector->isAttachedTo(below.get()));
    const QPointF end = connector->endEndPoint()->location();
    EXPECT_TRUE(connector->hitTest(end - QPointF(0, 10)));
    EXPECT_FALSE(connector->hitTest(end + QPointF(0, 2)));
    EXPECT_EQ(layer->hitTest(end + QPointF(0, 2)), below);

    auto free = std::make_shared<QntConnector>();
    free->setEnds({200, 0}, {200, 80});
    layer->addObject(free);
    EXPECT_TRUE(free->hitTest({200, 82}));
}

// An element outside a group and a connector from it to an element the group holds with it.
struct GroupAcross {
    std::shared_ptr<QntElement> outside;
    std::shared_ptr<QntConnector> connector;
    std::shared_ptr<VRShapeGroup> group;
};

GroupAcross groupAcross(ViewHarness &h)
{
    auto outside = addBox(h, {50, 50, 80, 60}, QStringLiteral("a"));
    auto inside = addBox(h, {300, 200, 80, 60}, QStringLiteral("b"));
    auto connector =
        qnt::test::addAttachedConnector(*h.layer(), outside, {130, 80}, inside, {300, 230});
    auto group = VRShapeGroup::groupObjectsInLayer({connector, inside}, *h.layer());
    return {outside, connector, group};
}

// A group holding a connector whose start is on an element outside the group and whose end is on
// one inside it, moved, turned or resized; or that group grouped with a box, and the outer group
// changed so and then ungrouped: the connector's line still runs from spot to spot after the
// step, after its undo and after its redo, and the saved text is the one before the step after
// the undo and the one after it after the redo.
TEST(QntConnector, AGroupedConnectorOnAnElementOutsideTheGroupKeepsToBothSpots)
{
    const struct {
        const char *name;
        std::function<void(VRShapeGroup &)> change;
    } cases[] = {
        {"move", [](VRShapeGroup &g) { g.setLocation(g.location() + QPointF(60, 40)); }},
        {"turn", [](VRShapeGroup &g) { g.setAngle(0.4); }},
        {"resize", [](VRShapeGroup &g) { g.setSize(QSizeF(g.size().width() * 1.5, 90)); }},
    };
    for (const bool outerUngrouped : {false, true})
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(outerUngrouped ? "then the outer group ungrouped" : "the group itself");
            ViewHarness h;
            const GroupAcross across = groupAcross(h);
            const std::shared_ptr<QntConnector> &connector = across.connector;
            std::shared_ptr<VRShapeGroup> group = across.group;
            ASSERT_NE(group, nullptr);
            if (outerUngrouped) {
                auto box = addBox(h, {200, 350, 60, 40}, QStringLiteral("c"));
                group = VRShapeGroup::groupObjectsInLayer({group, box}, *h.layer());
                ASSERT_NE(group, nullptr);
                c.change(*group);
            }
            QApplication::processEvents();
            h.undo()->removeAllActions();
            const auto expectOnSpots = [&connector](const char *when) {
                SCOPED_TRACE(when);
                const QList<QPointF> drawn = pointsOf(connector->renderingPath());
                ASSERT_GE(drawn.size(), 2);
                expectNear(drawn.first(), connector->startEndPoint()->location(), 1e-6);
                expectNear(drawn.last(), connector->endEndPoint()->location(), 1e-6);
            };
            const QByteArray before = VRArchiver::documentData(*h.drawing);

            if (outerUngrouped) {
                group->ungroupToLayer(*h.layer());
            } else {
                h.undo()->beginUndoGrouping();
                c.change(*group);
                h.undo()->endUndoGrouping();
            }
            expectOnSpots("changed");
            const QByteArray after = VRArchiver::documentData(*h.drawing);
            h.undoStep();
            expectOnSpots("undone");
            EXPECT_EQ(VRArchiver::documentData(*h.drawing), before);
            h.redoStep();
            expectOnSpots("redone");
            EXPECT_EQ(VRArchiver::documentData(*h.drawing), after);
        }
}

// A turned group holding a connector whose start is on an element outside the group: deleting
// that element frees the start where the line is drawn, the saved file reads back as the same
// text, and undoing the deletion puts the start back on the element.
TEST(QntConnector, AGroupedConnectorFreedFromADeletedElementStaysWhereItIsDrawn)
{
    ViewHarness h;
    const GroupAcross across = groupAcross(h);
    const std::shared_ptr<QntElement> &outside = across.outside;
    const std::shared_ptr<QntConnector> &connector = across.connector;
    const std::shared_ptr<VRShapeGroup> &group = across.group;
    ASSERT_NE(group, nullptr);
    group->setAngle(0.4);
    QApplication::processEvents();
    h.undo()->removeAllActions();
    const QList<QPointF> drawn = pointsOf(connector->renderingPath());
    h.layer()->exchangeSelectionWithObjectsFromArray({outside});
    const QByteArray before = VRArchiver::documentData(*h.drawing);

    h.view->deleteSelection();
    EXPECT_EQ(connector->startEndPoint()->targetElement(), nullptr);
    expectSamePoints(pointsOf(connector->renderingPath()), drawn, 1e-6);
    const QByteArray deleted = VRArchiver::documentData(*h.drawing);
    auto read = VRArchiver::drawingFromData(deleted);
    ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
    EXPECT_EQ(VRArchiver::documentData(*read.value()), deleted);

    h.undoStep();
    EXPECT_EQ(connector->startEndPoint()->targetElement(), outside);
    expectSamePoints(pointsOf(connector->renderingPath()), drawn, 1e-6);
    EXPECT_EQ(VRArchiver::documentData(*h.drawing), before);
}

// A turned or resized group holding a routed connector, whose start is on an element outside
// the group or on one inside it too, duplicated: the copy's ends are free exactly where the
// copy's line starts and ends (as a reader puts them; a spot's place taken into the group's
// coordinates and back may lie a rounding away), and the drawing saves as a text that reads
// back as the same text.
TEST(QntConnector, ADuplicatedGroupedConnectorKeepsItsFreedEndOnItsLine)
{
    const struct {
        const char *name;
        bool startInside;
        std::function<void(VRShapeGroup &)> change;
    } cases[] = {
        {"turned", false, [](VRShapeGroup &g) { g.setAngle(0.4); }},
        {"resized", false, [](VRShapeGroup &g) { g.setSize(QSizeF(300, 300)); }},
        {"both ends inside, resized", true, [](VRShapeGroup &g) { g.setSize(QSizeF(300, 300)); }},
        {"both ends inside, turned", true, [](VRShapeGroup &g) { g.setAngle(-1.1); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ViewHarness h;
        std::shared_ptr<VRShapeGroup> group;
        if (c.startInside) {
            auto a = addBox(h, {50.3, 50.7, 80.1, 60.3}, QStringLiteral("a"));
            auto b = addBox(h, {300.9, 200.1, 80.3, 60.9}, QStringLiteral("b"));
            auto connector =
                qnt::test::addAttachedConnector(*h.layer(), a, {130, 80}, b, {300, 230});
            connector->makeRoutingColaOrthogonal();
            h.drawing->avoidRouter()->processPendingChanges();
            group = VRShapeGroup::groupObjectsInLayer({a, connector, b}, *h.layer());
        } else {
            group = groupAcross(h).group;
        }
        ASSERT_NE(group, nullptr);
        c.change(*group);
        QApplication::processEvents();

        // As Edit > Duplicate makes it.
        const VRObjectList copies = h.layer()->linearDuplicate({group}, QSizeF(10, 10), 1);
        ASSERT_EQ(copies.size(), 1);
        h.layer()->addObjectsFromArray(copies);
        const auto &copyGroup = static_cast<const VRShapeGroup &>(*copies.first());
        std::shared_ptr<QntConnector> copy;
        for (const VRObjectRef &m : copyGroup.groupObjects())
            if (m->isKindOf<QntConnector>())
                copy = std::static_pointer_cast<QntConnector>(m);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->startEndPoint()->targetElement(), nullptr);
        const QPointF start = copy->startEndPoint()->location(),
                      end = copy->endEndPoint()->location();
        const QList<QPointF> line = pointsOf(copy->path());
        EXPECT_TRUE(start.x() == line.first().x() && start.y() == line.first().y());
        EXPECT_TRUE(end.x() == line.last().x() && end.y() == line.last().y());
        const QByteArray saved = VRArchiver::documentData(*h.drawing);
        auto read = VRArchiver::drawingFromData(saved);
        ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
        EXPECT_EQ(VRArchiver::documentData(*read.value()), saved);
    }
}

// A label keeps clear of both arrowheads: on a line too short to hold it between them it moves
// off the line, the side it was put on, as little as that takes; a relation's three labels do
// the same; on a long line a label stays where it was put.
TEST(QntConnector, ALabelKeepsClearOfBothArrowheads)
{
    VRDrawing drawing;
    drawing.setCurrentNotationPath(QntPaths::bundleResourcesPath()
                                       + "/Notations/CommandDriven/CommandDriven.db",
                                   "Command Driven Style");
    auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
    const auto headsOf = [](const QntConnector &connector) {
        QList<QPainterPath> heads;
        for (const QntConnectorEndPoint *end :
             {connector.startEndPoint(), connector.endEndPoint()}) {
            EXPECT_TRUE(end->arrow() && !end->arrow()->groupObjects().isEmpty());
            if (!end->arrow())
                continue;
            QPainterPath head;
            head.addPolygon(end->arrow()->transform().map(QPolygonF(QRectF(-0.5, -0.5, 1, 1))));
            heads.append(head);
        }
        return heads;
    };
    const auto frameAt = [](const VRTextBlock &label, QPointF centre) {
        QRectF frame(QPointF(), label.naturalSize(0));
        frame.moveCenter(centre);
        return frame;
    };
    const struct {
        const char *name;
        QPointF start, end;
        int layoutMode;
        double y;
        QSizeF offset;
    } cases[] = {
        {"level, on the line", {100, 100}, {150, 100}, 1, 0, {}},
        {"upright, on the line", {100, 100}, {100, 150}, 1, 0, {}},
        {"slanting, on the line", {100, 100}, {140, 130}, 1, 0, {}},
        {"mirrored, just below", {100, 100}, {160, 100}, 2, 4, {}},
        {"about a point", {100, 100}, {150, 100}, 0, 0, {0, -3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto connector = std::make_shared<QntConnectorDoubleText>();
        connector->setEnds(c.start, c.end);
        layer->addObject(connector);
        connector->addSkin(
            {{"startArrowheadId", "cdHeadFilled"}, {"endArrowheadId", "cdHeadDiamondFilled"}});
        VRTextBlock text;
        text.setPlainText("label");
        connector->setLabel(text);
        text.setPlainText("0..*");
        connector->setSecondLabel(text);
        text.setPlainText("owns");
        connector->setMiddleLabel(text);
        QntConnector::LabelSettings settings = connector->labelSettings();
        settings.layoutMode = c.layoutMode;
        settings.y = c.y;
        settings.offset = c.offset;
        connector->setLabelSettings(settings);
        const QList<QPainterPath> heads = headsOf(*connector);
        ASSERT_EQ(heads.size(), 2);
        const std::pair<VRTextBlock, QPointF> labels[] = {
            {connector->label(), connector->labelPosition()},
            {connector->secondLabel(), connector->secondLabelPosition()},
            {connector->middleLabel(), connector->middleLabelPosition()}};
        for (const auto &[label, centre] : labels) {
            SCOPED_TRACE(label.plainText().toStdString());
            const QRectF frame = frameAt(label, centre);
            for (const QPainterPath &head : heads)
                EXPECT_FALSE(head.intersects(frame));
            // Off the line no farther than the label and a head reach across it.
            const QLineF line(c.start, c.end);
            const QLineF normal = line.normalVector();
            const double off = std::abs(QPointF::dotProduct(
                centre - c.start, (normal.p2() - normal.p1()) / normal.length()));
            EXPECT_LE(off, std::hypot(frame.width(), frame.height()) / 2 + 16);
        }
        // Placed below the line, the label moves down, not across the line.
        if (c.layoutMode == 2) {
            EXPECT_GT(connector->labelPosition().y(), 100);
        }
        layer->removeObject(connector);
    }

    // A long line holds its label between the heads, where it was put.
    auto connector = std::make_shared<QntConnector>();
    connector->setEnds({100, 300}, {400, 300});
    layer->addObject(connector);
    connector->addSkin({{"startArrowheadId", "cdHeadFilled"}, {"endArrowheadId", "cdHeadFilled"}});
    VRTextBlock text;
    text.setPlainText("label");
    connector->setLabel(text);
    expectNear(connector->labelPosition(), QPointF(250, 300), 1e-6);
}
