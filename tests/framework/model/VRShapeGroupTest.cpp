#include "framework/ModelFixtures.h"
#include "framework/ViewTestSupport.h"

#include "common/BoxElements.h"

#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorArrow.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntStickySpot.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRShapeGroup.h"
#include "framework/routing/VRAvoidRouter.h"
#include "framework/archive/VRArchiver.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/VRGridLayer.h"
#include "framework/styles/VRStyle.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<QntElement> addElement(ViewHarness &h, const QRectF &rect, const QString &id)
{
    return qnt::test::addBoxElement(*h.layer(), rect, id);
}

QList<QPointF> pointsOf(const QPainterPath &path)
{
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.append({path.elementAt(i).x, path.elementAt(i).y});
    return points;
}

void expectSamePoints(const QList<QPointF> &actual, const QList<QPointF> &expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual.at(i).x(), expected.at(i).x(), 1e-6) << "point " << i;
        EXPECT_NEAR(actual.at(i).y(), expected.at(i).y(), 1e-6) << "point " << i;
    }
}

QList<QPointF> mapped(const QTransform &t, const QList<QPointF> &points)
{
    QList<QPointF> result;
    for (const QPointF &p : points)
        result.append(t.map(p));
    return result;
}

// The drawn line, with the end arrowhead where the line ends.
QList<QPointF> drawnLine(const QntConnector &c)
{
    const QList<QPointF> line = pointsOf(c.renderingPath());
    const QntConnectorArrow *arrow = c.endEndPoint()->arrow();
    EXPECT_NE(arrow, nullptr);
    if (arrow && !line.isEmpty()) {
        EXPECT_NEAR(arrow->location().x(), line.last().x(), 1e-6);
        EXPECT_NEAR(arrow->location().y(), line.last().y(), 1e-6);
    }
    return line;
}

struct Routing {
    const char *name;
    int routing;
    std::function<void(QntConnector &)> shape;
};

} // namespace

// A connector between two elements of a group: the group is resized and moved, the connector
// is routed again, the group is ungrouped and the connector routed again, and the ungrouping
// is undone. The line and its arrowhead follow the group at once, and routing again never
// moves the line.
TEST(VRShapeGroup, ConnectorsInsideFollowTheGroupAndKeepTheirRouteWhenUngrouped)
{
    const QList<Routing> routings{
        {"straight through a point of the user's", 0,
         [](QntConnector &c) {
             c.insertPathPoint({200, 100});
         }},
        {"orthogonal with a moved run", 1,
         [](QntConnector &c) {
             c.setBendOffset({20, 0});
         }},
        {"laid by the router", 3, [](QntConnector &) {}},
    };
    for (const Routing &r : routings) {
        SCOPED_TRACE(r.name);
        ViewHarness h;
        auto a = addElement(h, {50, 50, 80, 60}, QStringLiteral("a"));
        auto b = addElement(h, {300, 200, 80, 60}, QStringLiteral("b"));
        auto c = std::make_shared<QntConnector>();
        c->setEnds({130, 80}, {300, 230});
        h.layer()->addObject(c);
        c->addSkin({{QStringLiteral("endArrowheadId"), QStringLiteral("a1")}});
        c->reattachEnd(0, a, a->nearestStickySpot({130, 80})->index());
        c->reattachEnd(1, b, b->nearestStickySpot({300, 230})->index());
        c->setRouting(r.routing);
        r.shape(*c);
        h.drawing->avoidRouter()->processPendingChanges();
        const QList<QPointF> laid = drawnLine(*c);
        const QList<QPointF> userPoints = c->userPoints();
        const QPointF bend = c->bendOffset();

        const VRObjectList members{a, b, c};
        h.layer()->removeObjectsInArray(members);
        auto group =
            std::static_pointer_cast<VRShapeGroup>(VRShapeGroup::groupWithObjects(members));
        h.layer()->addObject(group);
        h.undo()->removeAllActions();
        const QTransform before = group->contentTransform();
        group->setSize(QSizeF(group->size().width() * 1.5, group->size().height() * 1.5));
        group->setLocation(group->location() + QPointF(40, 30));
        const QTransform moved = before.inverted() * group->contentTransform();
        const QList<QPointF> expected = mapped(moved, laid);
        expectSamePoints(drawnLine(*c), expected);

        c->endsDidMove();
        QApplication::processEvents();
        expectSamePoints(drawnLine(*c), expected);

        group->ungroupToLayer(*h.layer());
        expectSamePoints(drawnLine(*c), expected);
        expectSamePoints(c->userPoints(), mapped(moved, userPoints));
        EXPECT_EQ(c->bendOffset(), bend * 1.5);
        if (r.routing != 3) {
            // The router lays its own connectors again, at its own distances from the shapes.
            c->endsDidMove();
            expectSamePoints(drawnLine(*c), expected);
        }

        h.undoStep();
        EXPECT_EQ(c->container(), group.get());
        expectSamePoints(c->userPoints(), userPoints);
        EXPECT_EQ(c->bendOffset(), bend);
        c->endsDidMove();
        expectSamePoints(drawnLine(*c), expected);
    }
}

// A connector of the drawing between an element outside a group and one inside it follows the
// group's move at once, and back with undo.
TEST(VRShapeGroup, ConnectorsOutsideFollowTheElementsInside)
{
    ViewHarness h;
    auto a = addElement(h, {50, 50, 80, 60}, QStringLiteral("a"));
    auto b = addElement(h, {300, 200, 80, 60}, QStringLiteral("b"));
    auto d = addElement(h, {500, 50, 80, 60}, QStringLiteral("d"));
    auto c = qnt::test::addAttachedConnector(*h.layer(), a, {130, 80}, d, {500, 80});
    // The group is nested in another, with a shape of its own.
    const VRObjectList members{a, b};
    h.layer()->removeObjectsInArray(members);
    auto inner = VRShapeGroup::groupWithObjects(members);
    auto shape =
        VRDrawableShape::shapeWithRect({300, 400, 40, 40}, VRDrawableShape::unitRectAtOrigin());
    auto group =
        std::static_pointer_cast<VRShapeGroup>(VRShapeGroup::groupWithObjects({inner, shape}));
    h.layer()->addObject(group);
    h.undo()->removeAllActions();
    const QList<QPointF> before = pointsOf(c->renderingPath());

    group->setLocation(group->location() + QPointF(0, 100));
    QList<QPointF> line = pointsOf(c->renderingPath());
    ASSERT_FALSE(line.isEmpty());
    EXPECT_EQ(line.first(), c->startEndPoint()->location());
    EXPECT_EQ(line.first(), before.first() + QPointF(0, 100));
    EXPECT_EQ(line.last(), before.last());

    h.undoStep();
    line = pointsOf(c->renderingPath());
    ASSERT_FALSE(line.isEmpty());
    EXPECT_EQ(line.first(), before.first());

    // Laid by the router, it leaves the element inside straight out of its spot's side.
    c->makeRoutingColaOrthogonal();
    group->setLocation(group->location() + QPointF(0, 100));
    h.drawing->avoidRouter()->processPendingChanges();
    line = pointsOf(c->renderingPath());
    ASSERT_GE(line.size(), 3);
    EXPECT_EQ(line.first(), c->startEndPoint()->location());
    EXPECT_EQ(line.at(1).y(), line.first().y());
    EXPECT_GT(line.at(1).x(), line.first().x());
}

namespace {

// True when a segment of the line passes through the inside of the rectangle.
bool crosses(const QList<QPointF> &line, const QRectF &rect)
{
    const QRectF inside = rect.adjusted(1, 1, -1, -1);
    for (int i = 1; i < line.size(); ++i) {
        const QPointF a = line.at(i - 1), b = line.at(i);
        for (int k = 0; k <= 64; ++k)
            if (inside.contains(a + (b - a) * (k / 64.0)))
                return true;
    }
    return false;
}

} // namespace

// A connector the router lays between elements of a group goes round the other shapes inside
// the group, not round the group's box that holds its ends, whether it lies in the layer beside
// the group or inside the group. One inside the group is laid again while grouped when an end
// moves: an element inside (the group resized first), or an element outside that it ends on.
TEST(VRShapeGroup, AConnectorBetweenElementsOfAGroupGoesRoundTheOtherShapesInside)
{
    struct Case {
        const char *name;
        bool connectorInGroup;
        bool endOutside;
    };
    const QList<Case> cases{
        {"connector in the layer", false, false},
        {"connector in the group", true, false},
        {"connector in the group, ending outside it", true, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ViewHarness h;
        auto a = addElement(h, {50, 50, 80, 60}, QStringLiteral("a"));
        auto b = addElement(h, {250, 50, 80, 60}, QStringLiteral("b"));
        auto c = addElement(h, {450, 50, 80, 60}, QStringLiteral("c"));
        auto d = addElement(h, {450, 300, 80, 60}, QStringLiteral("d"));
        const auto target = k.endOutside ? d : c;
        const QPointF to = k.endOutside ? QPointF(450, 330) : QPointF(450, 80);
        auto line = qnt::test::addAttachedConnector(*h.layer(), a, {130, 80}, target, to);
        line->makeRoutingColaOrthogonal();
        h.drawing->avoidRouter()->processPendingChanges();

        VRObjectList members{a, b, c};
        if (k.connectorInGroup)
            members.append(line);
        h.layer()->removeObjectsInArray(members);
        auto group =
            std::static_pointer_cast<VRShapeGroup>(VRShapeGroup::groupWithObjects(members));
        h.layer()->addObject(group);
        group->setSize(QSizeF(group->size().width() * 1.5, group->size().height()));
        QApplication::processEvents();
        h.drawing->avoidRouter()->processPendingChanges();

        // An end moves: the element inside the group, or the one outside it.
        const auto moved = k.endOutside ? d : a;
        moved->setLocation(moved->location() + QPointF(0, 20));
        h.drawing->avoidRouter()->processPendingChanges();

        const QList<QPointF> drawn = pointsOf(line->renderingPath());
        ASSERT_GE(drawn.size(), 2);
        const QPointF start = line->startEndPoint()->location();
        const QPointF end = line->endEndPoint()->location();
        EXPECT_NEAR(drawn.first().x(), start.x(), 1e-6);
        EXPECT_NEAR(drawn.first().y(), start.y(), 1e-6);
        EXPECT_NEAR(drawn.last().x(), end.x(), 1e-6);
        EXPECT_NEAR(drawn.last().y(), end.y(), 1e-6);
        for (const auto &shape : {a, b, c, d})
            EXPECT_FALSE(crosses(drawn, shape->logicalBounds())) << shape->ID().toStdString();
    }
}

namespace {

// Three coloured shapes side by side; the first two make the group.
struct ThreeShapes {
    static constexpr QRectF kRects[3] = {
        {100, 100, 60, 40}, {200, 100, 60, 40}, {100, 300, 60, 40}};
    static inline const QColor kColours[3] = {QColor(200, 30, 30), QColor(30, 160, 30),
                                              QColor(30, 30, 200)};
    VRObjectList shapes;

    void addTo(VRObjectDrawingLayer &layer)
    {
        for (int k = 0; k < 3; ++k) {
            auto shape = VRDrawableShape::shapeWithRect(kRects[k]);
            shape->setStyle(VRStyle::styleWithFillColour(kColours[k], Qt::black, 1));
            layer.addObject(shape);
            shapes.append(shape);
        }
    }
};

class WindowedDocument : public VRDrawingDocument
{
public:
    QScrollArea area;
    QScrollArea *drawingScrollArea() override { return &area; }
};

// What the saved text draws, read back.
QImage renderOfSavedFile(const VRDrawing &drawing)
{
    auto read = VRArchiver::drawingFromData(VRArchiver::documentData(drawing));
    EXPECT_TRUE(read.ok()) << read.errorMessage().toStdString();
    return read.ok() ? qnt::test::renderDrawing(*read.value()) : QImage();
}

// The picture, the group's frame, the layer's index and the saved file all put the two members
// at their rectangles moved by `by`.
void expectGroupAgrees(const VRDrawing &drawing, const VRObjectRef &group, QPointF by)
{
    auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
    const QImage picture = qnt::test::renderDrawing(drawing);
    QRectF members;
    for (int k = 0; k < 2; ++k) {
        const QRectF expected = ThreeShapes::kRects[k].translated(by);
        members |= expected;
        const VRObjectRef member = static_cast<VRShapeGroup &>(*group).groupObjects().at(k);
        const QRectF drawn = member->renderingPath().boundingRect();
        EXPECT_NEAR(drawn.left(), expected.left(), 1e-6) << "member " << k;
        EXPECT_NEAR(drawn.top(), expected.top(), 1e-6) << "member " << k;
        EXPECT_NEAR(drawn.width(), expected.width(), 1e-6) << "member " << k;
        EXPECT_EQ(picture.pixelColor(expected.center().toPoint()), ThreeShapes::kColours[k])
            << "member " << k << " drawn where it is";
        EXPECT_EQ(layer->hitTest(expected.center()), group) << "member " << k;
    }
    const QRectF frame = group->transformIncludingParent().mapRect(QRectF(-0.5, -0.5, 1, 1));
    EXPECT_NEAR(frame.left(), members.left(), 1e-6);
    EXPECT_NEAR(frame.right(), members.right(), 1e-6);
    EXPECT_TRUE(group->bounds().contains(members));
    EXPECT_EQ(renderOfSavedFile(drawing), picture) << "the saved file draws what is drawn";
}

struct GroupEdit {
    const char *name;
    std::function<void(VRDrawableObject &)> edit;
};

} // namespace

namespace {

// Whether the connector's line ends on its ends: on the spots of elements (in the drawing) or
// at its free points (in the group's content coordinates, as the line).
void expectLineMeetsEnds(const QntConnector &c, const char *what)
{
    const QList<QPointF> line = pointsOf(c.path());
    ASSERT_GE(line.size(), 2) << what;
    const QTransform toDrawing = c.container()->contentTransform();
    for (const auto &[end, point] :
         {std::pair{c.startEndPoint(), line.first()}, std::pair{c.endEndPoint(), line.last()}}) {
        const QPointF at = end->targetStickySpot() ? toDrawing.map(point) : point;
        EXPECT_NEAR(at.x(), end->location().x(), 1e-6) << what;
        EXPECT_NEAR(at.y(), end->location().y(), 1e-6) << what;
    }
}

} // namespace

// A connector grouped with a shape, between two elements grouped apart from it: moving,
// resizing or turning the elements' group (and undoing that) takes the line along, and the
// saved file holds the line on its ends. A copy of the connector's group, free of the elements,
// keeps the line as it is drawn, in the window and read back.
TEST(VRShapeGroup, ConnectorsInAnotherGroupFollowTheElements)
{
    const QList<GroupEdit> edits{
        {"moved", [](VRDrawableObject &g) { g.moveBy(QPointF(0, 20)); }},
        {"placed", [](VRDrawableObject &g) { g.setLocation(g.location() + QPointF(30, 20)); }},
        {"resized", [](VRDrawableObject &g) { g.setSize(g.size() * 1.25); }},
        {"turned", [](VRDrawableObject &g) { g.setAngle(0.3); }},
    };
    for (const GroupEdit &e : edits) {
        SCOPED_TRACE(e.name);
        VRDrawingDocument document;
        VRUndoManager *um = document.undoManager();
        auto *layer = document.drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
        auto a = qnt::test::addBoxElement(*layer, {50, 50, 80, 60}, QStringLiteral("a"));
        auto b = qnt::test::addBoxElement(*layer, {300, 200, 80, 60}, QStringLiteral("b"));
        auto c = qnt::test::addAttachedConnector(*layer, a, {130, 80}, b, {300, 230});
        auto shape = VRDrawableShape::shapeWithRect({100, 300, 40, 40});
        layer->addObject(shape);
        um->closeOpenGroups();
        layer->exchangeSelectionWithObjectsFromArray({c, shape});
        document.group();
        const VRObjectRef holder = layer->singleSelection();
        layer->exchangeSelectionWithObjectsFromArray({a, b});
        document.group();
        const VRObjectRef elements = layer->singleSelection();
        um->closeOpenGroups();
        ASSERT_TRUE(holder && holder->isMemberOf<VRShapeGroup>());
        ASSERT_TRUE(elements && elements->isMemberOf<VRShapeGroup>());
        ASSERT_EQ(c->container(), static_cast<VRShapeGroup *>(holder.get()));
        const QList<QPointF> before = pointsOf(c->renderingPath());

        e.edit(*elements);
        um->closeOpenGroups();
        expectLineMeetsEnds(*c, "edited");
        auto read = VRArchiver::drawingFromData(VRArchiver::documentData(*document.drawing()));
        ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
        const auto *readLayer = read.value()->activeLayerOfClass<VRObjectDrawingLayer>();
        const VRObjectRef readHolder = readLayer->objects().at(layer->objects().indexOf(holder));
        const auto &readC =
            static_cast<QntConnector &>(*static_cast<VRShapeGroup &>(*readHolder).parts().at(0));
        expectLineMeetsEnds(readC, "read back");
        expectSamePoints(pointsOf(readC.renderingPath()), pointsOf(c->renderingPath()));

        // A copy of the holder, its connector free, keeps the line where it is drawn.
        layer->exchangeSelectionWithObjectsFromArray({holder});
        document.duplicate();
        um->closeOpenGroups();
        const VRObjectRef copy = layer->singleSelection();
        ASSERT_TRUE(copy && copy != holder && copy->isMemberOf<VRShapeGroup>());
        const auto &copied =
            static_cast<QntConnector &>(*static_cast<VRShapeGroup &>(*copy).parts().at(0));
        expectLineMeetsEnds(copied, "copied");
        const QByteArray saved = VRArchiver::documentData(*document.drawing());
        auto again = VRArchiver::drawingFromData(saved);
        ASSERT_TRUE(again.ok()) << again.errorMessage().toStdString();
        EXPECT_EQ(VRArchiver::documentData(*again.value()), saved);

        um->undo();
        um->undo();
        expectSamePoints(pointsOf(c->renderingPath()), before);
        expectLineMeetsEnds(*c, "undone");
    }
}

// Group two of three shapes, move the group, undo back past the grouping and redo it all, twice:
// the members are drawn, framed, indexed and saved where the group puts them, and moving the
// group again moves them.
TEST(VRShapeGroup, UndoAndRedoOfAGroupKeepPictureFrameIndexAndFileTogether)
{
    const QList<GroupEdit> edits{
        {"moved", [](VRDrawableObject &g) { g.moveBy(QPointF(200, 0)); }},
        {"placed", [](VRDrawableObject &g) { g.setLocation(g.location() + QPointF(200, 0)); }},
    };
    for (const GroupEdit &e : edits) {
        SCOPED_TRACE(e.name);
        VRDrawingDocument document;
        VRUndoManager *um = document.undoManager();
        auto *layer = document.drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
        ThreeShapes three;
        three.addTo(*layer);
        um->closeOpenGroups();
        layer->exchangeSelectionWithObjectsFromArray({three.shapes.at(0), three.shapes.at(1)});
        document.group();
        um->closeOpenGroups();
        const VRObjectRef group = layer->singleSelection();
        ASSERT_TRUE(group && group->isMemberOf<VRShapeGroup>());
        e.edit(*group);
        um->closeOpenGroups();
        expectGroupAgrees(*document.drawing(), group, {200, 0});
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            um->undo();
            um->undo();
            ASSERT_EQ(layer->countOfObjects(), 3);
            EXPECT_EQ(three.shapes.at(0)->layer(), layer);
            EXPECT_EQ(layer->hitTest(ThreeShapes::kRects[0].center()), three.shapes.at(0));
            um->redo();
            um->redo();
            ASSERT_EQ(layer->countOfObjects(), 2);
            // Where the lower of its members stood, below the third shape.
            ASSERT_EQ(layer->objects().first(), group);
            expectGroupAgrees(*document.drawing(), group, {200, 0});
        }
        group->moveBy(QPointF(0, 50));
        um->closeOpenGroups();
        expectGroupAgrees(*document.drawing(), group, {200, 50});
        // Ungrouping after all that leaves the shapes where they are drawn.
        document.ungroup();
        um->closeOpenGroups();
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(three.shapes.at(k)->layer(), layer);
            EXPECT_EQ(three.shapes.at(k)->renderingPath().boundingRect(),
                      ThreeShapes::kRects[k].translated(200, 50));
        }
    }
}

// The same in the document's window, as a user does it: Group, drag the group, nudge it, undo
// everything, redo everything. The window shows the shapes where the selection frame is, and a
// drag then moves the shapes.
TEST(VRShapeGroup, UndoAndRedoOfAGroupInTheWindowKeepTheShapesUnderTheFrame)
{
    WindowedDocument document;
    document.windowControllerDidLoadNib();
    VRDrawingView *view = document.mainView();
    ASSERT_NE(view, nullptr);
    document.area.resize(900, 600);
    document.area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&document.area));
    document.drawing()->gridLayer()->setVisible(false);
    view->scrollPointToCentre(QPointF(300, 200));
    VRUndoManager *um = document.undoManager();
    auto *layer = document.drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    ThreeShapes three;
    three.addTo(*layer);
    um->closeOpenGroups();
    QApplication::processEvents();
    const auto at = [&](QPointF p) { return view->mapFromDrawing(p).toPoint(); };
    const auto mouse = [&](QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at(p)), view->mapToGlobal(QPointF(at(p))),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    const auto drag = [&](QPointF from, QPointF to) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int k = 1; k <= 6; ++k)
            mouse(QEvent::MouseMove, from + (to - from) * (k / 6.0), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
        QApplication::processEvents();
    };
    layer->exchangeSelectionWithObjectsFromArray({three.shapes.at(0), three.shapes.at(1)});
    document.group();
    QApplication::processEvents();
    const VRObjectRef group = layer->singleSelection();
    ASSERT_TRUE(group && group->isMemberOf<VRShapeGroup>());
    const QPointF start = group->location();
    drag(ThreeShapes::kRects[0].center(), ThreeShapes::kRects[0].center() + QPointF(200, 0));
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    QApplication::processEvents();
    // The grid and the guides may have caught the drag a little short or long.
    const QPointF moved = group->location() - start;
    EXPECT_NEAR(moved.x(), 210, 10);
    expectGroupAgrees(*document.drawing(), group, moved);
    for (int k = 0; k < 3; ++k) {
        view->undo();
        QApplication::processEvents();
    }
    ASSERT_EQ(layer->countOfObjects(), 3);
    for (int k = 0; k < 3; ++k) {
        view->redo();
        QApplication::processEvents();
    }
    ASSERT_EQ(layer->countOfObjects(), 2);
    expectGroupAgrees(*document.drawing(), group, moved);
    // The window shows each member inside the frame.
    const QImage shown = view->grab().toImage();
    for (int k = 0; k < 2; ++k) {
        const QPointF centre = ThreeShapes::kRects[k].center() + moved;
        EXPECT_EQ(shown.pixelColor(at(centre)), ThreeShapes::kColours[k]) << "member " << k;
        EXPECT_NE(shown.pixelColor(at(ThreeShapes::kRects[k].center())), ThreeShapes::kColours[k])
            << "member " << k << " still shown where it was";
    }
    // A drag on a member moves the group and the shapes with it.
    const QPointF before = group->location();
    drag(ThreeShapes::kRects[1].center() + moved,
         ThreeShapes::kRects[1].center() + moved + QPointF(0, 60));
    const QPointF again = group->location() - before;
    EXPECT_NEAR(again.y(), 60, 10);
    expectGroupAgrees(*document.drawing(), group, moved + again);
}

// A group's own style is stroked along the group's frame: its bounds hold the whole stroke, also
// where the frame reaches past its members (two squares at opposite corners, turned).
TEST(VRShapeGroup, BoundsHoldTheStrokeOfItsOwnStyle)
{
    ViewHarness h;
    auto a = VRDrawableShape::shapeWithRect(QRectF(100, 100, 10, 10));
    auto b = VRDrawableShape::shapeWithRect(QRectF(190, 190, 10, 10));
    h.layer()->addObjectsFromArray({a, b});
    auto group = VRShapeGroup::groupObjectsInLayer({a, b}, *h.layer());
    ASSERT_NE(group, nullptr);
    group->setAngle(M_PI / 4);
    group->setStyle(VRStyle::styleWithFillColour(QColor(0, 0, 0, 0), Qt::black, 4));
    const QRectF frame = group->VRDrawableShape::renderingPath().boundingRect();
    const QRectF bounds = group->bounds();
    EXPECT_TRUE(bounds.contains(frame.adjusted(-2, -2, 2, 2)))
        << "frame " << frame.left() << ", " << frame.top() << " to " << frame.right() << ", "
        << frame.bottom() << "; bounds " << bounds.left() << ", " << bounds.top() << " to "
        << bounds.right() << ", " << bounds.bottom();
}

namespace {

// Drops every bounds kept by the object and its parts: what bounds() then gives is measured
// afresh.
void forgetBounds(VRDrawableObject &object)
{
    for (const VRObjectRef &part : object.parts())
        forgetBounds(*part);
    object.invalidateBoundsCache();
}

void expectSameRect(const QRectF &actual, const QRectF &expected, const char *what)
{
    EXPECT_NEAR(actual.left(), expected.left(), 1e-6) << what;
    EXPECT_NEAR(actual.top(), expected.top(), 1e-6) << what;
    EXPECT_NEAR(actual.right(), expected.right(), 1e-6) << what;
    EXPECT_NEAR(actual.bottom(), expected.bottom(), 1e-6) << what;
}

} // namespace

// Moved (its location set, as a nudge or a drag does), a group moves the bounds its members
// and an element's text have measured instead of measuring them again: they are those measured
// afresh at the new place, whatever holds the moved object and however it is turned or scaled.
TEST(VRShapeGroup, MovedObjectsKeepTheBoundsTheyWouldMeasureAfresh)
{
    struct Case {
        const char *name;
        // Makes the objects in the layer; returns the one to move and the one to measure.
        std::function<std::pair<VRObjectRef, VRObjectRef>(ViewHarness &)> make;
    };
    const auto texted = [](ViewHarness &h, const QRectF &rect, const QString &id) {
        auto element = addElement(h, rect, id);
        element->setTextContent(
            QTextDocumentFragment::fromPlainText(QStringLiteral("A text of two\nlines")));
        return element;
    };
    // An element with a text and a shape, grouped.
    const auto groupOfTextedAndShape = [&](ViewHarness &h) {
        auto e = texted(h, QRectF(100, 100, 80, 40), QStringLiteral("e"));
        auto s = VRDrawableShape::shapeWithRect(QRectF(250, 160, 30, 30));
        h.layer()->addObject(s);
        return VRShapeGroup::groupObjectsInLayer({e, s}, *h.layer());
    };
    const QList<Case> cases = {
        {"an element with a text",
         [&](ViewHarness &h) {
             auto e = texted(h, QRectF(100, 100, 80, 40), QStringLiteral("e"));
             return std::pair<VRObjectRef, VRObjectRef>(e, e);
         }},
        {"a turned element",
         [&](ViewHarness &h) {
             auto e = texted(h, QRectF(100, 100, 80, 40), QStringLiteral("e"));
             e->setAngle(M_PI / 6);
             return std::pair<VRObjectRef, VRObjectRef>(e, e);
         }},
        {"a turned group of an element and a shape",
         [&](ViewHarness &h) {
             auto group = groupOfTextedAndShape(h);
             group->setAngle(M_PI / 5);
             return std::pair<VRObjectRef, VRObjectRef>(group, group);
         }},
        {"a group inside a group made larger",
         [&](ViewHarness &h) {
             auto inner = groupOfTextedAndShape(h);
             auto other = VRDrawableShape::shapeWithRect(QRectF(400, 300, 20, 20));
             h.layer()->addObject(other);
             auto outer = VRShapeGroup::groupObjectsInLayer({inner, other}, *h.layer());
             outer->setSize(QSizeF(outer->size().width() * 1.5, outer->size().height() * 2));
             return std::pair<VRObjectRef, VRObjectRef>(inner, outer);
         }},
        {"a group whose content has no height",
         [&](ViewHarness &h) {
             auto a = VRDrawableShape::shapeWithRect(QRectF(100, 100, 40, 0));
             auto b = VRDrawableShape::shapeWithRect(QRectF(160, 100, 40, 0));
             h.layer()->addObjectsFromArray({a, b});
             auto group = VRShapeGroup::groupObjectsInLayer({a, b}, *h.layer());
             return std::pair<VRObjectRef, VRObjectRef>(group, group);
         }},
    };
    for (const Case &c : cases) {
        ViewHarness h;
        const auto [moved, measured] = c.make(h);
        ASSERT_NE(moved, nullptr) << c.name;
        // Measured once before the move.
        forgetBounds(*measured);
        static_cast<void>(measured->bounds());
        moved->setLocation(moved->location() + QPointF(13.25, -7.5));
        const QRectF kept = measured->bounds();
        QList<QRectF> keptParts;
        for (const VRObjectRef &part : measured->parts())
            keptParts.append(part->bounds());
        forgetBounds(*measured);
        expectSameRect(kept, measured->bounds(), c.name);
        for (qsizetype k = 0; k < keptParts.size(); ++k)
            expectSameRect(keptParts.at(k), measured->parts().at(k)->bounds(), c.name);
    }
}
