/*
 * Drives a drawing view through simulated clicks, drags, keys, drops and pastes, then checks what
 * the model, the notifications, the undo manager and the view's pixels show. Most tests build a
 * ViewHarness, add boxes with addBox and act on them in drawing coordinates. They then check
 * positions, the selection, and the undo and redo steps. Recorder collects the notifications of
 * one name so a test can count and read them. VRDrawingViewTestAccess reaches into the view to
 * force a full repaint or read the size of its kept picture, so partial repaints can be compared
 * pixel for pixel with full ones. WindowedDocument gives a document a scroll area of its own for
 * the tests that go through the document.
 */
#include "framework/ViewTestSupport.h"
#include "framework/ModelFixtures.h"
#include "common/GoldenPicture.h"
#include "common/SharedStateKeepers.h"

#include "framework/archive/VRArchiver.h"
#include "framework/view/VRDrawingTool.h"
#include "framework/view/VRSelectAndEditTool.h"
#include "framework/base/VRConstants.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/document/VRDrawingPrinter.h"
#include "framework/view/VKInfoFloater.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntElementTable.h"
#include "framework/model/QntImageShape.h"
#include "framework/model/QntTextCell.h"
#include "framework/model/VRDrawablePath.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRGridLayer.h"
#include "framework/model/VRGuideLayer.h"
#include "framework/model/VRShapeGroup.h"
#include "framework/styles/VRArrowStroke.h"
#include "framework/styles/VRFill.h"
#include "framework/styles/VRShadow.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStyle.h"
#include "framework/model/VRTextShape.h"
#include "framework/undo/VRUndoManager.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// Showing a window that holds a drawing view builds the spatial index of each visible layer
// that owns objects, so the first paint finds it built; a hidden layer is left to its first
// query.
TEST(DrawingView, ItsVisibleLayersAreIndexedBeforeTheFirstPaint)
{
    // A bare drawing with no view yet; its active object layer is the layer that stays shown.
    VRDrawing drawing;
    auto *shown = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
    ASSERT_NE(shown, nullptr);
    auto hidden = std::make_shared<VRObjectDrawingLayer>();
    drawing.addLayer(hidden, false);
    // The layer is hidden after being added, so visibility alone sets the two layers apart.
    hidden->setVisible(false);
    // Twenty boxes 40 points apart go into each layer, so both layers own objects.
    for (VRObjectOwnerLayer *layer : {static_cast<VRObjectOwnerLayer *>(shown),
                                      static_cast<VRObjectOwnerLayer *>(hidden.get())})
        for (int k = 0; k < 20; ++k)
            layer->addObject(VRDrawableShape::shapeWithRect(QRectF(40 * k, 30, 30, 20),
                                                            VRDrawableShape::unitRectAtOrigin()));
    // Adding objects leaves the index unbuilt, so only showing the window below can build it.
    ASSERT_FALSE(shown->hasIndex());
    QScrollArea area;
    area.resize(900, 700);
    auto *view = new VRDrawingView(&drawing);
    area.setWidget(view);
    // At the first paint only, records whether each layer has its index; paints++ == 0 holds for
    // the first paint event alone. The flags start out opposite to what the test expects, so a
    // filter that never read them fails the test.
    struct FirstPaint : QObject {
        VRObjectOwnerLayer *shown = nullptr, *hidden = nullptr;
        int paints = 0;
        bool shownIndexed = false, hiddenIndexed = true;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && paints++ == 0) {
                shownIndexed = shown->hasIndex();
                hiddenIndexed = hidden->hasIndex();
            }
            // Returning false lets every paint through to the view.
            return false;
        }
    } watch;
    watch.shown = shown;
    watch.hidden = hidden.get();
    view->installEventFilter(&watch);
    area.show();
    // Runs up to 100 rounds of events, stopping as soon as a paint has been seen.
    for (int k = 0; k < 100 && watch.paints == 0; ++k)
        QApplication::processEvents();
    // Removed before the checks, so no later event reaches the filter.
    view->removeEventFilter(&watch);
    ASSERT_GT(watch.paints, 0);
    EXPECT_TRUE(watch.shownIndexed);
    EXPECT_FALSE(watch.hiddenIndexed);
}

// Reaches into a view's private state for the repaint tests: it forces a full repaint to compare
// with a partial one, and it reads the kept picture's size.
struct VRDrawingViewTestAccess {
    // Forgets every painted pixel, as when the whole drawing changed.
    static void forceFullRepaint(VRDrawingView &view) { view.invalidateAllContent(); }
    // The size of the picture the view keeps (device pixels); empty when it keeps none.
    static QSize pictureSize(const VRDrawingView &view) { return view.m_cache.size(); }
};

namespace {

// Returns the first object of kind T in the layer's order, cast to T, or null when the layer holds
// none.
template <class T> std::shared_ptr<T> firstOf(VRObjectDrawingLayer &layer)
{
    for (const VRObjectRef &o : layer.objects()) {
        if (o->isKindOf<T>())
            return std::static_pointer_cast<T>(o);
    }
    return nullptr;
}

// Adds a white shape with a 1-point black stroke to the harness's layer and returns it. The
// rectangle is in drawing points, and the tests below read its centre as the shape's location:
// {100, 100, 60, 40} is located at (130, 120).
VRObjectRef addBox(ViewHarness &h, const QRectF &rect)
{
    auto shape = VRDrawableShape::shapeWithRect(rect, VRDrawableShape::unitRectAtOrigin());
    shape->setStyle(VRStyle::styleWithFillColour(Qt::white, Qt::black, 1));
    h.layer()->addObject(shape);
    return shape;
}

// Collects, in order, every notification of one name posted by any sender (the null object). The
// token is kept as a member for the Recorder's whole life. The callback holds `this`, so a
// Recorder is used where it was made.
struct Recorder {
    QList<Notification> seen;
    NotificationToken token;
    explicit Recorder(const QString &name)
        : token(NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [this](const Notification &n) { seen.push_back(n); }))
    {
    }
};

} // namespace

TEST(DrawingView, ClickWithRectangleToolPlacesSelectsAndUndoes)
{
    ViewHarness h;
    // Listening starts before the tool is used, so the report that comes with the new shape is
    // counted.
    Recorder info(kQntShapeInfoUpdated);
    h.useTool("Rectangle");
    // A click without a drag gives the tool's 100 by 60 shape, centred on the click.
    h.click(QPointF(200, 150));
    ASSERT_EQ(h.layer()->countOfObjects(), 1);
    VRObjectRef made = h.layer()->objects().first();
    EXPECT_EQ(made->size(), QSizeF(100, 60));
    EXPECT_NEAR(made->location().x(), 200, 1.0);
    EXPECT_NEAR(made->location().y(), 150, 1.0);
    EXPECT_EQ(h.layer()->singleSelection(), made);
    EXPECT_FALSE(info.seen.isEmpty());
    // Auto-revert: back to the select tool after one use.
    EXPECT_TRUE(h.view->drawingTool()->isMemberOf<VRSelectAndEditTool>());

    // One undo step removes the whole placement, and redo brings it back.
    h.undoStep();
    EXPECT_EQ(h.layer()->countOfObjects(), 0);
    h.redoStep();
    EXPECT_EQ(h.layer()->countOfObjects(), 1);
}

TEST(DrawingView, DragWithOvalToolGivesTheDraggedRectangle)
{
    ViewHarness h;
    h.useTool("Oval");
    // The oval's bounds are the dragged rectangle: from (100, 100) to (260, 180) gives 160 by 80.
    h.drag(QPointF(100, 100), QPointF(260, 180));
    ASSERT_EQ(h.layer()->countOfObjects(), 1);
    const QRectF b = h.layer()->objects().first()->logicalBounds();
    EXPECT_NEAR(b.left(), 100, 1.0);
    EXPECT_NEAR(b.top(), 100, 1.0);
    EXPECT_NEAR(b.width(), 160, 1.0);
    EXPECT_NEAR(b.height(), 80, 1.0);
}

TEST(DrawingView, ClickShiftClickAndRubberBandSelect)
{
    ViewHarness h;
    // Box a spans 100 to 160 across and 100 to 140 down, and b spans 220 to 280 across. Box c lies
    // away from both, at 400 to 460 across and 300 to 340 down.
    VRObjectRef a = addBox(h, {100, 100, 60, 40});
    VRObjectRef b = addBox(h, {220, 100, 60, 40});
    VRObjectRef c = addBox(h, {400, 300, 60, 40});
    // A plain click inside a selects a alone.
    h.click(QPointF(130, 120));
    EXPECT_EQ(h.layer()->selection(), VRObjectList{a});
    // Shift adds b to the selection.
    h.click(QPointF(250, 120), Qt::ShiftModifier);
    EXPECT_EQ(h.layer()->countOfSelection(), 2);
    h.click(QPointF(130, 120), Qt::ShiftModifier); // toggles a off
    EXPECT_EQ(h.layer()->selection(), VRObjectList{b});
    h.click(QPointF(600, 500)); // paper deselects
    EXPECT_EQ(h.layer()->countOfSelection(), 0);
    h.drag(QPointF(80, 80), QPointF(300, 160)); // band around a and b only
    EXPECT_EQ(h.layer()->countOfSelection(), 2);
    EXPECT_TRUE(h.layer()->isSelectedObject(*a));
    EXPECT_TRUE(h.layer()->isSelectedObject(*b));
    EXPECT_FALSE(h.layer()->isSelectedObject(*c));
}

TEST(DrawingView, DragMovesTheSelectionInOneUndoStep)
{
    ViewHarness h;
    // One drag of two objects must post one moved notification, not one per object.
    Recorder moved(kQntElementMovedNotification);
    VRObjectRef a = addBox(h, {100, 100, 60, 40});
    VRObjectRef b = addBox(h, {220, 100, 60, 40});
    // Both boxes are selected before the drag, so dragging a moves both.
    h.layer()->exchangeSelectionWithObjectsFromArray({a, b});
    QApplication::processEvents();
    // A drag of (50, 50) moves both centres by that much: a from (130, 120) to (180, 170), and b
    // from 250 to 300 across.
    h.drag(QPointF(130, 120), QPointF(180, 170));
    EXPECT_NEAR(a->location().x(), 180, 0.5);
    EXPECT_NEAR(a->location().y(), 170, 0.5);
    EXPECT_NEAR(b->location().x(), 300, 0.5);
    EXPECT_EQ(moved.seen.size(), 1);
    // The whole drag undoes as one step, named Move.
    h.undoStep();
    EXPECT_NEAR(a->location().x(), 130, 0.5);
    EXPECT_NEAR(b->location().x(), 250, 0.5);
    EXPECT_EQ(h.undo()->redoActionName(), QStringLiteral("Move"));
    h.redoStep();
    EXPECT_NEAR(a->location().x(), 180, 0.5);
}

TEST(DrawingView, MoveSnapsToTheGrid)
{
    ViewHarness h;
    h.drawing->setSnapsToGrid(true);
    VRObjectRef a = addBox(h, {100, 100, 60, 40});
    h.click(QPointF(130, 120));
    // The drag uses an awkward offset of (27, 21), so only snapping can bring the corner onto the
    // grid.
    h.drag(QPointF(130, 120), QPointF(157, 141));
    const QPointF corner = a->logicalBounds().topLeft();
    // The corner is its own nearest grid intersection, which means it lies on one.
    EXPECT_EQ(h.drawing->gridLayer()->nearestGridIntersectionToPoint(corner), corner);
}

TEST(DrawingView, ResizeHandleAndRotationHandle)
{
    ViewHarness h;
    Recorder info(kQntShapeInfoUpdated);
    // A 100 by 50 box, from (100, 100) to (200, 150).
    VRObjectRef a = addBox(h, {100, 100, 100, 50});
    h.click(QPointF(150, 125));
    // Bottom-right handle (4) dragged by (40, 30) drawing points; top-left stays.
    const QPoint handle = h.view->mapFromDrawing(h.view->handleDrawingPosition(*a, 4)).toPoint();
    // The handle's drawn position hit-tests back to handle 4, so the drag below grabs that handle.
    EXPECT_EQ(h.view->handleAtViewPoint(QPointF(handle), nullptr), 4);
    h.dragView(handle, handle + QPoint(40, 30));
    // The new size is 100 + 40 by 50 + 30, with the top-left corner held in place.
    EXPECT_NEAR(a->size().width(), 140, 1.0);
    EXPECT_NEAR(a->size().height(), 80, 1.0);
    EXPECT_NEAR(a->logicalBounds().left(), 100, 1.0);
    EXPECT_NEAR(a->logicalBounds().top(), 100, 1.0);
    EXPECT_FALSE(info.seen.isEmpty());
    // The last report carries the new width.
    EXPECT_TRUE(info.seen.last().userInfo.contains("width"));
    h.undoStep();
    EXPECT_NEAR(a->size().width(), 100, 0.5);
    EXPECT_NEAR(a->logicalBounds().left(), 100, 0.5);

    // The rotation handle dragged to the right of the centre turns the box a quarter.
    const QPointF centre = a->transformIncludingParent().map(QPointF(0, 0));
    // Handle 8 is the rotation handle, and it is hit-tested the same way.
    const QPoint rot = h.view->mapFromDrawing(h.view->handleDrawingPosition(*a, 8)).toPoint();
    EXPECT_EQ(h.view->handleAtViewPoint(QPointF(rot), nullptr), 8);
    // The handle is dragged to 120 points right of the centre, so it ends up pointing along the x
    // axis.
    h.dragView(rot, h.at(centre + QPointF(120, 0)));
    EXPECT_NEAR(a->angleInDegrees(), 90, 1.0);
    // Turning keeps the centre where it was.
    const QPointF centreAfter = a->transformIncludingParent().map(QPointF(0, 0));
    EXPECT_NEAR(centreAfter.x(), centre.x(), 0.5);
    EXPECT_NEAR(centreAfter.y(), centre.y(), 0.5);
    h.undoStep();
    // Undo puts the angle back to exactly zero.
    EXPECT_NEAR(a->angle(), 0, 1e-9);
}

// A recorded change of the one selected object's geometry, made elsewhere than in the view, and
// its undo and redo each report the geometry the object has then.
TEST(DrawingView, AStepItsUndoAndItsRedoReportTheSelectedShapesGeometry)
{
    ViewHarness h;
    VRObjectRef a = addBox(h, {100, 100, 100, 50});
    // A second box, so that selecting all below leaves no single selection.
    addBox(h, {300, 100, 100, 50});
    h.click(QPointF(150, 125));
    QApplication::processEvents();
    // Listening starts after the click, so only the step, its undo and its redo are counted.
    Recorder info(kQntShapeInfoUpdated);
    // The width in the last report, or -1 when nothing has been reported yet.
    const auto reportedWidth = [&] {
        return info.seen.isEmpty()
                   ? -1.0
                   : info.seen.last().userInfo.value(QStringLiteral("width")).toDouble();
    };
    // Reports are in the drawing's units, so the expected widths go through the same conversion.
    const double wide = h.drawing->convertLength(250);
    const double narrow = h.drawing->convertLength(100);
    // The grouping makes the size change one recorded step, made outside the view's tools.
    h.undo()->beginUndoGrouping();
    a->setSize(QSizeF(250, 50));
    h.undo()->endUndoGrouping();
    EXPECT_DOUBLE_EQ(reportedWidth(), wide);
    h.undoStep();
    EXPECT_DOUBLE_EQ(reportedWidth(), narrow);
    h.redoStep();
    EXPECT_DOUBLE_EQ(reportedWidth(), wide);
    // Nothing is reported without a single selection.
    h.layer()->selectAll();
    // Cleared so that only what this undo reports is counted.
    info.seen.clear();
    h.undoStep();
    EXPECT_TRUE(info.seen.isEmpty());
}

// A turned shape reports its own size, the one the size boxes type, not its bounds'.
TEST(DrawingView, ATurnedShapeReportsItsOwnSize)
{
    ViewHarness h;
    VRObjectRef a = addBox(h, {100, 100, 100, 50});
    // A quarter turn makes the bounds 50 wide and 100 high, while the report must still give the
    // shape's own 100 by 50.
    a->setAngle(M_PI / 2);
    Recorder info(kQntShapeInfoUpdated);
    // The click at the centre hits the turned box, and selecting it sends a report.
    h.click(QPointF(150, 125));
    ASSERT_FALSE(info.seen.isEmpty());
    const QVariantMap &reported = info.seen.last().userInfo;
    EXPECT_DOUBLE_EQ(reported.value(QStringLiteral("width")).toDouble(),
                     h.drawing->convertLength(100));
    EXPECT_DOUBLE_EQ(reported.value(QStringLiteral("height")).toDouble(),
                     h.drawing->convertLength(50));
}

TEST(DrawingView, ZoomScaleClampAndZoomTools)
{
    ViewHarness h;
    Recorder scaled(kVRDrawingViewDidChangeScale);
    // Scales past the limits are clamped, to 16 above and 0.05 below.
    h.view->setScale(100);
    EXPECT_DOUBLE_EQ(h.view->scale(), 16.0);
    h.view->setScale(0.001);
    EXPECT_DOUBLE_EQ(h.view->scale(), 0.05);
    // The value is a percentage: 200 gives scale 2, centred on the given point.
    h.view->zoomToPercentageWithTag(200, QPointF(400, 300));
    EXPECT_DOUBLE_EQ(h.view->scale(), 2.0);
    EXPECT_NEAR(h.view->centredPointInDocView().x(), 400, 2);
    EXPECT_NEAR(h.view->centredPointInDocView().y(), 300, 2);
    // At least one notification came for each of the three scale changes.
    EXPECT_GE(scaled.seen.size(), 3);

    // The scale goes back to 1, so the Zoom tool's doubling starts from a known scale.
    h.view->setScale(1.0);
    h.useTool("Zoom");
    // A Zoom click doubles the scale and centres the clicked point; a Zoom Out click halves it
    // back.
    h.click(QPointF(500, 400));
    EXPECT_DOUBLE_EQ(h.view->scale(), 2.0);
    EXPECT_NEAR(h.view->centredPointInDocView().x(), 500, 2);
    h.useTool("Zoom Out");
    h.click(QPointF(500, 400));
    EXPECT_DOUBLE_EQ(h.view->scale(), 1.0);
    h.useTool("Zoom");
    h.drag(QPointF(300, 300), QPointF(500, 400)); // zoom to the rectangle
    // The scale ends above 2.5: the 200 by 100 point rectangle is zoomed to fill the view, centred
    // on its middle x of 400.
    EXPECT_GT(h.view->scale(), 2.5);
    EXPECT_NEAR(h.view->centredPointInDocView().x(), 400, 3);
}

TEST(DrawingView, PanToolScrolls)
{
    ViewHarness h;
    // Centred well inside the drawing, so both scroll bars have room to move.
    h.view->scrollPointToCentre(QPointF(800, 600));
    const int x0 = h.area.horizontalScrollBar()->value();
    const int y0 = h.area.verticalScrollBar()->value();
    h.useTool("Pan");
    // The pointer drags the drawing along: moving it 100 left and 50 up scrolls 100 right and 50
    // down.
    h.dragView(QPoint(h.at(QPointF(800, 600))), h.at(QPointF(800, 600)) + QPoint(-100, -50));
    EXPECT_EQ(h.area.horizontalScrollBar()->value(), x0 + 100);
    EXPECT_EQ(h.area.verticalScrollBar()->value(), y0 + 50);
}

// A scroll both ways moves the view (and the pixels on screen) once, not once per scroll bar.
TEST(DrawingView, ScrollingBothWaysMovesTheViewOnce)
{
    ViewHarness h;
    QScrollBar *across = h.area.horizontalScrollBar();
    QScrollBar *down = h.area.verticalScrollBar();
    // Counts the Move events the view receives, since the view is moved within the scroll area as
    // it scrolls.
    struct MoveCounter : QObject {
        int moves = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            moves += event->type() == QEvent::Move ? 1 : 0;
            return false;
        }
    } counter;
    // The view is centred before the filter goes in, so the moves made while setting up are not
    // counted.
    h.view->scrollPointToCentre(QPointF(800, 600));
    QApplication::processEvents();
    h.view->installEventFilter(&counter);
    const struct {
        const char *name;
        QPoint step;
        QPoint expected; // the values' change
    } cases[] = {
        {"diagonal", {37, 11}, {37, 11}},
        {"across", {-60, 0}, {-60, 0}},
        {"down", {0, 45}, {0, 45}},
        {"down past the end", {25, 100000}, {25, -1}},
        {"back from the end", {-25, -30}, {-25, -30}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint before(across->value(), down->value());
        counter.moves = 0;
        h.view->scrollByPixels(QPointF(c.step));
        // An expected change of -1 stands for the bottom end: the 100000 step clamps the vertical
        // bar to its maximum, while the horizontal bar still moves 25.
        const int expectedY = c.expected.y() == -1 ? down->maximum() : before.y() + c.expected.y();
        EXPECT_EQ(QPoint(across->value(), down->value()),
                  QPoint(before.x() + c.expected.x(), expectedY));
        // There is one Move per scroll, even when both bars change.
        EXPECT_EQ(counter.moves, 1);
    }
    // The counter is destroyed before the harness, so it is taken off the view first.
    h.view->removeEventFilter(&counter);
}

TEST(DrawingView, RightMouseUpSelectsAndNotifies)
{
    ViewHarness h;
    Recorder element(kQntElementRightMouseUpNotification);
    Recorder multiple(kQntMultipleChangeStyleModeSelected);
    VRObjectRef a = addBox(h, {100, 100, 60, 40});
    VRObjectRef b = addBox(h, {220, 100, 60, 40});
    // A right press and release on a posts one notification naming a, and selects a.
    h.press(QPointF(130, 120), Qt::NoModifier, Qt::RightButton);
    h.release(QPointF(130, 120), Qt::NoModifier, Qt::RightButton);
    ASSERT_EQ(element.seen.size(), 1);
    EXPECT_EQ(element.seen.first().object, a.get());
    EXPECT_EQ(h.layer()->selection(), VRObjectList{a});
    // With a and b both selected, a right click on b keeps both selected and posts the
    // multiple-selection notification instead.
    h.layer()->exchangeSelectionWithObjectsFromArray({a, b});
    h.press(QPointF(250, 120), Qt::NoModifier, Qt::RightButton);
    h.release(QPointF(250, 120), Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(multiple.seen.size(), 1);
    EXPECT_EQ(h.layer()->countOfSelection(), 2);
    // A right click on the paper clears the selection.
    h.press(QPointF(700, 500), Qt::NoModifier, Qt::RightButton);
    h.release(QPointF(700, 500), Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(h.layer()->countOfSelection(), 0);
}

// The geometry read-outs follow the one selected object however it was selected and however it
// changed: a right click selects it, its text grows it with no step of its own yet.
TEST(DrawingView, ShapeInfoFollowsARightClickSelectionAndAGrowthOutsideTheTools)
{
    ViewHarness h;
    VRObjectRef a = addBox(h, {100, 100, 60, 40});
    VRObjectRef b = addBox(h, {220, 100, 80, 40});
    h.click(QPointF(130, 120));
    ASSERT_EQ(h.layer()->singleSelection(), a);
    // Listening starts once a is selected, so only what follows is counted.
    Recorder info(kQntShapeInfoUpdated);
    const auto lastWidth = [&] {
        return info.seen.isEmpty()
                   ? -1.0
                   : info.seen.last().userInfo.value(QStringLiteral("width")).toDouble();
    };
    // Points per unit: a width of 80 points is reported as 80 divided by this factor.
    const double pointsPerUnit = h.drawing->unitToPointsConversionFactor();

    h.press(QPointF(250, 120), Qt::NoModifier, Qt::RightButton);
    h.release(QPointF(250, 120), Qt::NoModifier, Qt::RightButton);
    QApplication::processEvents();
    ASSERT_EQ(h.layer()->singleSelection(), b);
    // The right click both selects b and reports it, in a single notification.
    ASSERT_EQ(info.seen.size(), 1) << "a right click selects and reports once";
    EXPECT_NEAR(lastWidth(), 80 / pointsPerUnit, 1e-6);

    // Grown as a text that no longer fits grows its shape, before any step closes.
    h.undo()->disableUndoRegistration();
    // Registration is off, so this growth makes no undo step, yet it is still reported.
    b->setSize(QSizeF(140, 40));
    h.undo()->enableUndoRegistration();
    QApplication::processEvents();
    ASSERT_EQ(info.seen.size(), 2);
    EXPECT_NEAR(lastWidth(), 140 / pointsPerUnit, 1e-6);

    // A change of another object, or none at all, reports nothing more.
    a->moveBy(QPointF(5, 0));
    QApplication::processEvents();
    // Selecting what is already selected reports nothing either.
    h.layer()->replaceSelectionWithObject(b);
    QApplication::processEvents();
    EXPECT_EQ(info.seen.size(), 2);
    // Dragging reports as before, once per move of the pointer and not once more afterwards.
    h.drag(QPointF(250, 120), QPointF(280, 150));
    // The count is taken after the drag, so any report that queued events post later shows up as a
    // difference.
    const int afterDrag = int(info.seen.size());
    QApplication::processEvents();
    EXPECT_EQ(info.seen.size(), afterDrag);
}

TEST(DrawingView, DoubleClickEditsTextInPlaceOrAsksForTheEditor)
{
    ViewHarness h;
    VRObjectRef a = addBox(h, {100, 100, 120, 60});
    Recorder started(kQntInlineEditingStartedNotification);
    Recorder editor(kQntShowTextEditorNotification);
    // With inline editing off, the double click asks for the separate text editor.
    UserDefaults::standardUserDefaults().setBool(false, kQntEnableInlineEditor);
    // The first click selects the box, so the double click below acts on it.
    h.click(QPointF(150, 130));
    h.send(QEvent::MouseButtonDblClick, h.at(QPointF(150, 130)), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(editor.seen.size(), 1);
    EXPECT_EQ(h.view->inlineEditor(), nullptr);

    UserDefaults::standardUserDefaults().setBool(true, kQntEnableInlineEditor);
    h.send(QEvent::MouseButtonDblClick, h.at(QPointF(150, 130)), Qt::LeftButton, Qt::LeftButton);
    ASSERT_NE(h.view->inlineEditor(), nullptr);
    EXPECT_EQ(started.seen.size(), 1);
    EXPECT_EQ(h.view->inlineEditedObject(), a);
    h.view->endInlineEditing(true);
    EXPECT_EQ(h.view->inlineEditor(), nullptr);
    // The key is removed, so its default holds for the tests that follow.
    UserDefaults::standardUserDefaults().removeObjectForKey(kQntEnableInlineEditor);
}

TEST(DrawingView, AFreeTextIsEditedInPlaceByDoubleClickOrTheTextKey)
{
    // Whatever the inline editor setting, a free text's words open where it stands: the text
    // bar the setting chooses otherwise edits element and connector labels only.
    for (const bool inlineSetting : {false, true}) {
        SCOPED_TRACE(inlineSetting ? "inline editor on" : "inline editor off");
        qnt::test::UserDefaultsKeeper keeper;
        ViewHarness h;
        UserDefaults::standardUserDefaults().setBool(inlineSetting, kQntEnableInlineEditor);
        h.useTool("Text");
        // A click with the Text tool makes a text and opens its editor at once.
        h.click(QPointF(200, 200));
        auto text = std::dynamic_pointer_cast<VRTextShape>(h.layer()->objects().value(0));
        ASSERT_NE(text, nullptr);
        // A misspelt word, which the second edit below puts right.
        h.view->inlineEditor()->setPlainText(QStringLiteral("Frist"));
        h.view->endInlineEditing(true);
        h.useTool("Select");
        // Listening starts here, so only the double click and the T key could ask for the separate
        // editor.
        Recorder editor(kQntShowTextEditorNotification);

        const QPointF inside = text->logicalBounds().center();
        h.click(inside);
        h.send(QEvent::MouseButtonDblClick, h.at(inside), Qt::LeftButton, Qt::LeftButton);
        ASSERT_NE(h.view->inlineEditor(), nullptr);
        EXPECT_EQ(h.view->inlineEditedObject(), text);
        EXPECT_EQ(h.view->inlineEditor()->toPlainText(), QStringLiteral("Frist"));
        h.view->inlineEditor()->setPlainText(QStringLiteral("First"));
        h.view->endInlineEditing(true);
        EXPECT_EQ(text->string(), QStringLiteral("First"));

        h.layer()->exchangeSelectionWithObjectsFromArray({text});
        // With the text selected, the T key also opens its editor in place.
        QTest::keyClick(h.view, Qt::Key_T);
        ASSERT_NE(h.view->inlineEditor(), nullptr);
        EXPECT_EQ(h.view->inlineEditedObject(), text);
        h.view->endInlineEditing(true);
        EXPECT_TRUE(editor.seen.isEmpty());
    }
}

TEST(DrawingView, KeysDeleteNudgeAndSelectTools)
{
    ViewHarness h;
    VRObjectRef a = addBox(h, {100, 100, 60, 40});
    h.click(QPointF(130, 120));
    // Shift+Right nudges 10 points, moving the centre from 130 to 140.
    QTest::keyClick(h.view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_NEAR(a->location().x(), 140, 1e-9);
    // A plain arrow key nudges 1 point, from 120 to 121.
    QTest::keyClick(h.view, Qt::Key_Down);
    EXPECT_NEAR(a->location().y(), 121, 1e-9);
    QTest::keyClick(h.view, Qt::Key_Delete);
    EXPECT_EQ(h.layer()->countOfObjects(), 0);
    h.undoStep();
    EXPECT_EQ(h.layer()->countOfObjects(), 1);

    // drawingToolWithName hands out the same tool object each time, as the pointer comparisons in
    // the next test show.
    VRDrawingTool *zoom = VRDrawingTool::drawingToolWithName("Zoom");
    zoom->setKeyCode(6); // Z
    QTest::keyClick(h.view, Qt::Key_Z);
    EXPECT_EQ(h.view->drawingTool(), zoom);
    // Escape leaves the Zoom tool for the select tool.
    QTest::keyClick(h.view, Qt::Key_Escape);
    EXPECT_TRUE(h.view->drawingTool()->isMemberOf<VRSelectAndEditTool>());
    // The key code is reset, so the shared tool keeps no key in other tests.
    zoom->setKeyCode(0);
}

TEST(DrawingView, ToolChangesAreNotified)
{
    ViewHarness h;
    Recorder changed(kVRDidChangeToolNotification);
    // The view's controller becomes the current one, so set() applies the tool to this view.
    VRViewController::setCurrent(h.view->controller());
    VRDrawingTool::drawingToolWithName("Pan")->set();
    EXPECT_EQ(h.view->drawingTool(), VRDrawingTool::drawingToolWithName("Pan"));
    ASSERT_EQ(changed.seen.size(), 1);
    EXPECT_EQ(changed.seen.first().object, h.view);
    EXPECT_EQ(changed.seen.first().userInfo.value("tool").value<VRDrawingTool *>(),
              VRDrawingTool::drawingToolWithName("Pan"));
    // The notification names the view as its sender and carries both the tool and its name.
    EXPECT_EQ(changed.seen.first().userInfo.value("name").toString(), QStringLiteral("Pan"));
    EXPECT_EQ(h.drawing->owner(), h.view->controller());
    // With auto revert off, the Rectangle tool stays after one use.
    h.view->controller()->setAutoRevert(false);
    h.useTool("Rectangle");
    h.click(QPointF(100, 100));
    EXPECT_EQ(h.view->drawingTool(), VRDrawingTool::drawingToolWithName("Rectangle"));
}

TEST(DrawingView, PaintsOnlyWhatIsOnScreen)
{
    ViewHarness h;
    // 400 boxes in 20 columns 80 points apart and 20 rows 55 points apart.
    for (int k = 0; k < 400; ++k)
        addBox(h, {20.0 + (k % 20) * 80, 20.0 + (k / 20) * 55, 50, 30});
    // At 400 percent, a 900-pixel-wide view shows about 225 points across, which is room for only
    // a few columns.
    h.view->zoomToPercentageWithTag(400, QPointF(200, 200));
    h.view->repaint();
    EXPECT_GT(h.view->lastPaintedObjectCount(), 0);
    // Fewer than 40 of the 400 boxes are painted.
    EXPECT_LT(h.view->lastPaintedObjectCount(), 40);
    const QRectF visible = h.view->visibleDrawingRect();
    EXPECT_NEAR(visible.width(), 900.0 / 4, 30);
}

namespace {
// A document that keeps a scroll area of its own and hands it out, so windowControllerDidLoadNib
// has somewhere to put the view. The area lives as long as the document.
class WindowedDocument : public VRDrawingDocument
{
public:
    QScrollArea area;
    QScrollArea *drawingScrollArea() override { return &area; }
};
} // namespace

TEST(DrawingView, DocumentWindowGetsItsMainViewAndForwardsActions)
{
    WindowedDocument document;
    // There is no view before the window is set up.
    EXPECT_EQ(document.mainView(), nullptr);
    document.windowControllerDidLoadNib();
    VRDrawingView *view = document.mainView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(document.area.widget(), view);
    EXPECT_EQ(view->drawing(), document.drawing());
    EXPECT_EQ(document.drawing()->owner(), view->controller());
    view->setScale(3.0);
    // Zooming to actual size brings the scale back from 3 to 1.
    document.zoomToActualSize();
    EXPECT_DOUBLE_EQ(view->scale(), 1.0);
    document.switchOffAutoRevertAction();
    EXPECT_FALSE(view->controller()->autoRevert());
    // Auto revert is switched off first, then toggled back on.
    document.toggleAutoRevertAction();
    EXPECT_TRUE(view->controller()->autoRevert());
    // A replaced drawing is shown by the same view.
    document.setDrawing(std::make_unique<VRDrawing>());
    EXPECT_EQ(view->drawing(), document.drawing());
    EXPECT_EQ(document.drawing()->owner(), view->controller());
}

TEST(DrawingView, DroppedPicturesAndObjectsLandCentredOnThePoint)
{
    ViewHarness h;
    // A 40 by 30 red picture, carried as image data.
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QMimeData data;
    data.setImageData(picture);
    const QPoint at = h.at(QPointF(300, 200));
    Recorder info(kQntShapeInfoUpdated);
    Recorder added(kQntElementAddedToLayerNotification);
    // The view must accept the drag when it enters, before the drop.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h.view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h.view, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_EQ(h.layer()->countOfObjects(), 1);
    VRObjectRef image = h.layer()->objects().first();
    // A picture comes in as an image shape at its own size, with a contour the contour
    // toolbar can colour, and is announced as a new element so it takes the saved look.
    EXPECT_EQ(image->className(), QStringLiteral("QntImageShape"));
    // The class name was checked above, so the cast matches the object.
    auto *shape = static_cast<QntImageShape *>(image.get());
    EXPECT_EQ(shape->image().size(), QSize(40, 30));
    EXPECT_NEAR(image->logicalBounds().width(), 40, 1e-6);
    EXPECT_NEAR(image->logicalBounds().height(), 30, 1e-6);
    // The contour is not shown, but it has a style with a stroke.
    EXPECT_FALSE(shape->showContour());
    ASSERT_NE(shape->contour(), nullptr);
    ASSERT_NE(shape->contour()->style(), nullptr);
    EXPECT_TRUE(shape->contour()->style()->hasStroke());
    ASSERT_EQ(added.seen.size(), 1);
    EXPECT_EQ(added.seen.first().object, image.get());
    // Centred on the drop point (300, 200), so the picture spans 280 to 320 across and 185 to 215
    // down.
    EXPECT_NEAR(image->logicalBounds().center().x(), 300, 1);
    EXPECT_NEAR(image->logicalBounds().center().y(), 200, 1);
    EXPECT_EQ(h.layer()->selection(), VRObjectList{image});
    // A click anywhere on the picture finds it.
    EXPECT_EQ(h.layer()->hitTest(QPointF(285, 190)), image);
    // The point (330, 200) lies 10 points right of the picture's edge.
    EXPECT_EQ(h.layer()->hitTest(QPointF(330, 200)), nullptr);
    // The dropped object's size and place are announced like a new object's.
    EXPECT_EQ(info.seen.size(), 1);
    // The drop is a single undo step.
    h.undoStep();
    EXPECT_EQ(h.layer()->countOfObjects(), 0);

    // Plain text is neither a picture nor objects: it is refused on entering and on dropping, and
    // nothing is added.
    QMimeData nothing;
    nothing.setText("plain words");
    QDragEnterEvent refusedEnter(at, Qt::CopyAction, &nothing, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h.view, &refusedEnter);
    EXPECT_FALSE(refusedEnter.isAccepted());
    QDropEvent refused(QPointF(at), Qt::CopyAction, &nothing, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h.view, &refused);
    EXPECT_EQ(h.layer()->countOfObjects(), 0);
}

// A drop from another window (the shape library, another document) gives the keys to the view
// that took it, so arrows and Delete act on the dropped object; a refused drop leaves them.
TEST(DrawingView, ADropGivesTheKeysToTheView)
{
    ViewHarness h;
    QLineEdit source;
    // A separate window that holds the focus before each drop.
    source.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&source));
    // Gives the focus to the source, drops the data on the view at (300, 200) and returns whether
    // the drop was accepted.
    auto dropOn = [&](const QMimeData &data) {
        source.activateWindow();
        source.setFocus();
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), &source);
        const QPoint at = h.at(QPointF(300, 200));
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(h.view, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(h.view, &drop);
        QApplication::processEvents();
        return drop.isAccepted();
    };
    QMimeData words;
    words.setText("plain words");
    // A refused drop leaves the focus with the source.
    EXPECT_FALSE(dropOn(words));
    EXPECT_EQ(QApplication::focusWidget(), &source);
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QMimeData image;
    image.setImageData(picture);
    ASSERT_TRUE(dropOn(image));
    ASSERT_EQ(h.layer()->selection().size(), 1);
    // The accepted drop activates the view's window and gives the focus to the view.
    EXPECT_EQ(QApplication::activeWindow(), h.view->window());
    EXPECT_EQ(QApplication::focusWidget(), h.view);
    // The arrow key now moves the dropped object.
    const QPointF before = h.layer()->selection().first()->location();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_GT(h.layer()->selection().first()->location().x(), before.x());
}

TEST(DrawingView, SmartGuidesSnapAMovingObjectToAnother)
{
    ViewHarness h;
    // The global setting is saved here and restored at the end.
    const bool shown = VRGuideLayer::showSmartGuides();
    VRGuideLayer::setShowSmartGuides(true);
    VRObjectRef a = addBox(h, {100, 100, 60, 40});
    VRObjectRef b = addBox(h, {300, 100, 60, 40});
    h.click(QPointF(330, 120));
    h.drag(QPointF(330, 120), QPointF(132, 260)); // b's left edge ends 2 points off a's
    // Box b moves by (-198, 140). Its left edge would land at 102, 2 points off a's left edge at
    // 100, and it snaps to 100; its top goes from 100 to 240.
    EXPECT_NEAR(b->logicalBounds().left(), 100, 1e-6);
    EXPECT_NEAR(b->logicalBounds().top(), 240, 1e-6);
    EXPECT_TRUE(h.drawing->guideLayer()->verticalGuides().isEmpty()); // cleared after the drag
    VRGuideLayer::setShowSmartGuides(shown);
}

TEST(DrawingView, TextToolPlacesATextShapeAndTypesIntoIt)
{
    ViewHarness h;
    h.useTool("Text");
    h.click(QPointF(200, 200));
    ASSERT_EQ(h.layer()->countOfObjects(), 1);
    auto text = std::dynamic_pointer_cast<VRTextShape>(h.layer()->objects().first());
    ASSERT_NE(text, nullptr);
    ASSERT_NE(h.view->inlineEditor(), nullptr);
    h.view->inlineEditor()->setPlainText("Hello diagram");
    h.view->endInlineEditing(true);
    EXPECT_EQ(text->string(), QStringLiteral("Hello diagram"));
    // Undoing the edit takes the typed words back out.
    h.undoStep();
    EXPECT_NE(text->string(), QStringLiteral("Hello diagram"));
}

TEST(DrawingView, EveryKeyThatEndsAnInlineEditKeepsWhatWasTyped)
{
    // One key that ends an edit, together with its modifiers.
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {{"Escape", Qt::Key_Escape, Qt::NoModifier},
                          {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier},
                          {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewHarness h;
        // A new text, typed into right after it is placed.
        h.useTool("Text");
        h.click(QPointF(200, 200));
        auto text = std::dynamic_pointer_cast<VRTextShape>(h.layer()->objects().value(0));
        ASSERT_NE(text, nullptr);
        ASSERT_NE(h.view->inlineEditor(), nullptr);
        QTest::keyClicks(h.view->inlineEditor(), QStringLiteral("Typed"));
        // Each of the three keys ends the edit and keeps the words instead of dropping them.
        QTest::keyClick(h.view->inlineEditor(), c.key, c.modifiers);
        EXPECT_EQ(h.view->inlineEditor(), nullptr);
        EXPECT_EQ(text->string(), QStringLiteral("Typed"));
        // Ending the edit neither adds nor removes texts.
        EXPECT_EQ(h.layer()->countOfObjects(), 1);
        QApplication::processEvents(); // the edit is one undo step of its own

        // An existing text edited again: the new words replace the old ones, and Undo brings
        // the old ones back.
        h.view->beginInlineEditing(text);
        ASSERT_NE(h.view->inlineEditor(), nullptr);
        QTest::keyClicks(h.view->inlineEditor(), QStringLiteral("Again"));
        QTest::keyClick(h.view->inlineEditor(), c.key, c.modifiers);
        EXPECT_EQ(h.view->inlineEditor(), nullptr);
        EXPECT_EQ(text->string(), QStringLiteral("Again"));
        // Undo brings back the first edit's words, which shows that the second edit is a step of
        // its own.
        h.undoStep();
        EXPECT_EQ(text->string(), QStringLiteral("Typed"));
    }
}

TEST(DrawingView, TheInlineEditorShowsTheTextAsDrawnAtTheZoom)
{
    ViewHarness h;
    h.useTool("Text");
    h.click(QPointF(200, 200));
    auto text = std::dynamic_pointer_cast<VRTextShape>(h.layer()->objects().first());
    ASSERT_NE(text, nullptr);
    h.view->inlineEditor()->setPlainText(QStringLiteral("Hi"));
    h.view->endInlineEditing(true);
    // Before the edit, the text is set to 10 points, alignment 1 and a size of 200 by 40.
    QFont font = text->font();
    font.setPointSizeF(10);
    text->setFont(font);
    text->setAlignment(1);
    // The size changes through saveGeometry and restoreGeometry, leaving the rest of the geometry
    // as it was.
    VRDrawableObject::Geometry g = text->saveGeometry();
    g.size = QSizeF(200, 40);
    text->restoreGeometry(g);

    h.view->setScale(2.0);
    h.view->beginInlineEditing(text);
    QTextEdit *editor = h.view->inlineEditor();
    ASSERT_NE(editor, nullptr);
    // 10 points at scale 2 gives a 20-point editor font.
    EXPECT_DOUBLE_EQ(editor->document()->defaultFont().pointSizeF(), 20.0);
    // The existing words sit at the right, as the shape draws them.
    QTextDocument *document = editor->document();
    // 400 pixels is the 200-point width at scale 2, and at that width the short "Hi" begins past
    // 300.
    document->setTextWidth(400);
    const QTextLine line = document->firstBlock().layout()->lineAt(0);
    ASSERT_TRUE(line.isValid());
    EXPECT_GT(line.naturalTextRect().left(), 300);
    h.view->endInlineEditing(false);

    // A cell's text is laid out inside its paddings, in the editor too.
    h.view->setScale(1.0);
    auto table = QntElementTable::tableWithRows(1, 1, QSizeF(400, 100));
    table->setLocation(QPointF(500, 400));
    h.layer()->addObject(table);
    auto *cell = static_cast<QntTextCell *>(table->cells().first().get());
    // Paddings of 20 across and 10 down leave the 400 by 100 cell a text frame of 360 by 80.
    cell->setPaddings(20, 10);
    h.view->beginInlineEditing(table->cells().first());
    QTextEdit *cellEditor = h.view->inlineEditor();
    ASSERT_NE(cellEditor, nullptr);
    // 360 = 400 - 2 × 20.
    EXPECT_NEAR(cellEditor->document()->textWidth(), 360, 1);
    // The editor covers the cell's text frame, in its border.
    EXPECT_NEAR(cellEditor->width(), 360 + 2 * cellEditor->frameWidth(), 1);
    // 80 = 100 - 2 × 10, plus the editor's frame on each side.
    EXPECT_NEAR(cellEditor->height(), 80 + 2 * cellEditor->frameWidth(), 1);
    h.view->endInlineEditing(false);
}

TEST(DrawingView, AMiddleButtonPressInTheInlineEditorKeepsTheEditGoing)
{
    ViewHarness h;
    h.useTool("Text");
    h.click(QPointF(200, 200));
    QTextEdit *editor = h.view->inlineEditor();
    ASSERT_NE(editor, nullptr);
    editor->setPlainText(QStringLiteral("Typed"));
    // The middle button pastes the X selection when it is let go, into the editor.
    QTest::mousePress(editor->viewport(), Qt::MiddleButton, {}, QPoint(5, 5));
    // The press does not end the edit, and neither does the release below.
    EXPECT_EQ(h.view->inlineEditor(), editor);
    QTest::mouseRelease(editor->viewport(), Qt::MiddleButton, {}, QPoint(5, 5));
    EXPECT_EQ(h.view->inlineEditor(), editor);
    h.view->endInlineEditing(true);
}

TEST(DrawingView, PageBreaksAndGridShowAndHide)
{
    ViewHarness h;
    // The paper's imageable width, where the first page break falls across the drawing.
    const double pageWidth = h.drawing->printInfo().imageablePageBounds().width();
    ASSERT_GT(pageWidth, 100);
    // The view is centred on the break, so the break's column is on screen.
    h.view->scrollPointToCentre(QPointF(pageWidth, 300));
    QApplication::processEvents();
    const int column = h.at(QPointF(pageWidth, 300)).x();
    // The view's pixels down the column at the break, from 250 to 350 points down.
    auto columnPixels = [&] {
        const QImage image = h.view->grab().toImage();
        QList<QRgb> pixels;
        for (int y = h.at(QPointF(0, 250)).y(); y < h.at(QPointF(0, 350)).y(); ++y)
            pixels.push_back(image.pixel(column, y));
        return pixels;
    };
    const QList<QRgb> plain = columnPixels();
    h.view->setPageBreaksVisible(true);
    EXPECT_TRUE(h.drawing->pageBreaksVisible());
    // Showing page breaks changes that column; hiding them restores it.
    EXPECT_NE(columnPixels(), plain);
    h.view->setPageBreaksVisible(false);
    EXPECT_EQ(columnPixels(), plain);

    // The grid's visibility before the toggle, to check that the toggle flips it.
    const bool grid = h.drawing->gridLayer()->isVisible();
    const QImage before = h.view->grab().toImage();
    h.view->toggleGridVisible();
    EXPECT_NE(h.drawing->gridLayer()->isVisible(), grid);
    // Toggling the grid changes the picture.
    EXPECT_NE(h.view->grab().toImage(), before);
}

// The page breaks are where printing cuts the pages: a title across the paper's first page
// break prints on one page laid about it, and the view shows that page's edges, not the break
// through the title.
TEST(DrawingView, PageBreaksShowWherePrintingCutsThePages)
{
    ViewHarness h;
    // 1100 by 800 points, wider than the paper's imageable width.
    h.drawing->setDrawingSize(QSizeF(1100, 800));
    const double pageWidth = h.drawing->printInfo().imageablePageBounds().width();
    // A 200-point-wide box running from 100 points before the paper's break to 100 points after
    // it.
    addBox(h, QRectF(pageWidth - 100, 300, 200, 40));
    // The pages printing lays out: one page, placed about the box.
    const QList<QRectF> printed = VRDrawingPrinter::printedPageRects(
        *h.drawing, h.drawing->printInfo().imageablePageBounds().size());
    ASSERT_EQ(printed.size(), 1);
    // A y of 150 lies above the box's 300, so the sampled pixels show only the page lines.
    h.view->scrollPointToCentre(QPointF(pageWidth, 150));
    QApplication::processEvents();
    // The pixels of the view's columns about x (a line may fall on either), above the title.
    const auto column = [&](double x) {
        const QImage image = h.view->grab().toImage();
        QList<QRgb> pixels;
        for (int y = h.at(QPointF(0, 100)).y(); y < h.at(QPointF(0, 200)).y(); ++y)
            for (int dx = -1; dx <= 1; ++dx)
                pixels.push_back(image.pixel(h.at(QPointF(x, 0)).x() + dx, y));
        return pixels;
    };
    const struct {
        const char *name;
        double x;
        bool breaks;
    } columns[] = {{"the paper's page break", pageWidth, false},
                   {"the printed page's left edge", printed.first().left(), true},
                   {"the printed page's right edge", printed.first().right(), true}};
    // Each column's pixels while page breaks are hidden.
    QList<QList<QRgb>> plain;
    for (const auto &c : columns)
        plain.append(column(c.x));
    h.view->setPageBreaksVisible(true);
    for (qsizetype i = 0; i < plain.size(); ++i)
        EXPECT_EQ(column(columns[i].x) != plain.at(i), columns[i].breaks) << columns[i].name;
    h.view->setPageBreaksVisible(false);
}

TEST(DrawingView, SizeReadOutWhileResizing)
{
    ViewHarness h;
    // The global setting is saved here and restored at the end.
    const bool shows = VRDrawableObject::displaysSizeInfoWhenDragging();
    VRDrawableObject::setDisplaysSizeInfoWhenDragging(true);
    VRObjectRef a = addBox(h, {100, 100, 100, 50});
    h.click(QPointF(150, 125));
    const QPoint handle = h.view->mapFromDrawing(h.view->handleDrawingPosition(*a, 4)).toPoint();
    // The press, the two moves and the release are sent one at a time, so the floater can be read
    // in the middle of the drag.
    h.send(QEvent::MouseButtonPress, handle, Qt::LeftButton, Qt::LeftButton);
    h.send(QEvent::MouseMove, handle + QPoint(20, 10), Qt::NoButton, Qt::LeftButton);
    h.send(QEvent::MouseMove, handle + QPoint(41, 21), Qt::NoButton, Qt::LeftButton); // 141 x 71 pt
    auto *tool = static_cast<VRSelectAndEditTool *>(h.view->drawingTool());
    ASSERT_NE(tool->sizeInfoFloater(), nullptr);
    EXPECT_TRUE(tool->sizeInfoFloater()->isVisible());
    // The floater shows both sides in the drawing's units, formatted as the drawing formats them.
    EXPECT_EQ(tool->sizeInfoFloater()->text(),
              QStringLiteral("%1 × %2").arg(h.drawing->formattedConvertedLength(141),
                                            h.drawing->formattedConvertedLength(71)));
    h.send(QEvent::MouseButtonRelease, handle + QPoint(41, 21), Qt::LeftButton, Qt::NoButton);
    // Letting go of the button hides the floater.
    EXPECT_FALSE(tool->sizeInfoFloater()->isVisible());
    VRDrawableObject::setDisplaysSizeInfoWhenDragging(shows);
}

// A change to an object repaints its old and new area only, and what the view then shows is what
// a full repaint of the whole drawing shows.
TEST(DrawingView, ChangedObjectsRepaintTheirOwnAreaLikeAFullRepaint)
{
    // A drawing holding objects of every kind, shown in a view of its own with no scroll area.
    const std::unique_ptr<VRDrawing> drawing = qnt::test::drawingWithEveryKind();
    VRDrawingView view(drawing.get());
    VRObjectDrawingLayer &layer = *view.activeObjectLayer();
    QApplication::processEvents();
    // A full repaint paints every object, giving the count each partial repaint must stay below.
    VRDrawingViewTestAccess::forceFullRepaint(view);
    (void)view.grab();
    const int everything = view.lastPaintedObjectCount();
    ASSERT_GT(everything, 10);

    const struct {
        const char *name;
        std::function<void()> change;
    } changes[] = {
        // The element drags its connector along.
        {"move", [&] { firstOf<QntElement>(layer)->moveBy(QPointF(90, 70)); }},
        {"move-text", [&] { firstOf<VRTextShape>(layer)->moveBy(QPointF(-30, 25)); }},
        {"resize",
         [&] {
             const VRObjectRef oval = layer.objects().at(1);
             oval->setSize(oval->size() * 1.6);
         }},
        {"wider-stroke",
         [&] {
             layer.objects().first()->setStyle(
                 VRStyle::styleWithFillColour(QColor(40, 200, 90), QColor(200, 0, 0), 14));
         }},
        {"shadow",
         [&] {
             const VRStyleRef style = layer.objects().at(1)->style();
             for (const VRRendererRef &r : style->renderersOfClass(VRFill::staticClass()))
                 std::static_pointer_cast<VRFill>(r)->setShadow(VRStyle::defaultShadow());
         }},
        {"group-member",
         [&] {
             firstOf<VRShapeGroup>(layer)->groupObjects().first()->setStyle(
                 VRStyle::styleWithFillColour(QColor(0, 0, 160), QColor(0, 0, 0), 6));
         }},
    };
    // The changes add up: each one is made on top of the ones before, and each partial repaint is
    // compared with a full repaint of that same state.
    for (const auto &c : changes) {
        c.change();
        // Deferred work (connector routing) is done before the picture is taken.
        QApplication::processEvents();
        // Grabbing paints only what the change left to paint.
        const QImage partial = view.grab().toImage();
        EXPECT_LT(view.lastPaintedObjectCount(), everything)
            << c.name << ": the whole drawing was painted again";

        // Then everything is painted again, and the two pictures must match pixel for pixel.
        VRDrawingViewTestAccess::forceFullRepaint(view);
        const QImage full = view.grab().toImage();
        EXPECT_EQ(view.lastPaintedObjectCount(), everything) << c.name;
        const qint64 differing = qnt::test::differingPixels(partial, full, 0);
        EXPECT_EQ(differing, 0) << c.name;
        // When they differ, both pictures are saved in the test's pictures folder for a look.
        if (differing != 0) {
            const QDir folder(qnt::test::picturesFolder(QStringLiteral("repaint")));
            partial.save(
                folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".partial.png")));
            full.save(folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".full.png")));
        }
    }
}

// A change made within an object's style (a wider stroke, a shadow, arrowheads), and its undoing
// and redoing, repaints all the object now reaches, even far past the room a repaint leaves
// round an object for its handles: what the view then shows is what a full repaint shows.
TEST(DrawingView, ChangesWithinAStyleRepaintAllTheObjectNowReaches)
{
    const struct {
        const char *name;
        std::function<void(VRStyle &)> change;
    } changes[] = {
        {"stroke width", [](VRStyle &style) { style.setStrokeWidth(100); }},
        {"shadow",
         [](VRStyle &style) { style.stroke()->setShadow(VRShadow(QColor(0, 0, 0), 4, 70, -60)); }},
        {"arrowheads",
         [](VRStyle &style) {
             auto arrows = std::make_shared<VRArrowStroke>();
             arrows->setWidth(30);
             arrows->setArrowHeadAtStart(1);
             arrows->setArrowHeadAtEnd(1);
             style.addRenderer(arrows);
         }},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.name);
        auto drawing = std::make_unique<VRDrawing>();
        drawing->setDrawingSize(QSizeF(400, 300));
        // The grid is hidden, leaving only the line to be painted.
        drawing->gridLayer()->setVisible(false);
        VRObjectDrawingLayer &layer = *drawing->activeLayerOfClass<VRObjectDrawingLayer>();
        QPainterPath line;
        line.moveTo(120, 150);
        line.lineTo(280, 150);
        const VRObjectRef path = VRDrawablePath::drawablePathWithBezierPath(line);
        path->setStyle(VRStyle::styleWithFillColour(QColor(), QColor(200, 0, 0), 1));
        layer.addObject(path);
        // Closing the groups here keeps the setup out of the step that is undone below.
        drawing->undoManager()->closeOpenGroups();
        VRDrawingView view(drawing.get());
        view.resize(400, 300);
        QApplication::processEvents();
        (void)view.grab();
        // Grabs what the view shows after any pending repaints, then what a full repaint shows,
        // and expects no pixel to differ between them.
        const auto showsAsAFullRepaint = [&](const char *step) {
            QApplication::processEvents();
            const QImage partial = view.grab().toImage();
            VRDrawingViewTestAccess::forceFullRepaint(view);
            const QImage full = view.grab().toImage();
            EXPECT_EQ(qnt::test::differingPixels(partial, full, 0), 0) << step;
        };
        // A 100-wide stroke, a shadow or 30-wide arrowheads each reach far beyond the 1-point
        // line's bounds.
        c.change(*path->style());
        // Closing the group makes the change a single step for undo and redo.
        drawing->undoManager()->closeOpenGroups();
        showsAsAFullRepaint("changed");
        drawing->undoManager()->undo();
        showsAsAFullRepaint("undone");
        drawing->undoManager()->redo();
        showsAsAFullRepaint("redone");
    }
}

// Scrolling keeps the pixels that stay in view and draws what comes into it: after short and
// long scrolls in every direction, with the view's kept picture wrapping round, the view shows
// the very pixels a view that never scrolled paints.
// Zoomed in the kept picture is just the visible part; zoomed out it has margins around it.
TEST(DrawingView, ScrolledViewShowsWhatAFullRepaintShows)
{
    ViewHarness h(QSize(500, 400));
    // The drawing is far larger than the 500 by 400 view, so every step has room to scroll.
    h.drawing->setDrawingSize(QSizeF(3400, 2400));
    for (int k = 0; k < 400; ++k)
        addBox(h, {20.0 + (k % 20) * 160, 20.0 + (k / 20) * 110, 50, 30});
    QScrollBar *across = h.area.horizontalScrollBar();
    QScrollBar *down = h.area.verticalScrollBar();
    // Short steps and steps larger than the view, in both directions and diagonally, ending with a
    // long step back.
    const QPoint steps[] = {{37, 11}, {300, 0}, {0, 290}, {-123, -45}, {700, 520}, {-1000, -700}};
    // The view is zoomed in first, then out; the scale is set and the view recentred only when the
    // scale changes.
    for (const double scale : {2.0, 0.5})
        for (const QPoint step : steps) {
            SCOPED_TRACE(testing::Message()
                         << "scale " << scale << ", step " << step.x() << ", " << step.y());
            if (h.view->scale() != scale) {
                h.view->setScale(scale);
                h.view->scrollPointToCentre(QPointF(600, 600));
                QApplication::processEvents();
            }
            const QPoint before(across->value(), down->value());
            across->setValue(across->value() + step.x());
            down->setValue(down->value() + step.y());
            // Asserted so that a step clamped to nothing at an edge cannot pass unnoticed.
            ASSERT_NE(QPoint(across->value(), down->value()), before);
            QApplication::processEvents();
            // The part of the view the scroll area shows, in the view's own coordinates, since the
            // view sits at minus its scroll offset.
            const QRect shown(-h.view->pos(), h.area.viewport()->size());
            const QImage scrolled = h.view->grab(shown).toImage();
            // A view that never scrolled paints the same part of the drawing afresh.
            VRDrawingView fresh(h.drawing.get());
            fresh.setScale(scale);
            // The same size and scale, so the same rectangle holds the same part of the drawing.
            fresh.resize(h.view->size());
            const QImage full = fresh.grab(shown).toImage();
            EXPECT_EQ(qnt::test::differingPixels(scrolled, full, 0), 0);
        }
}

// The view keeps a picture only where drawing is dear: zoomed out, with margins around the
// visible part, made again smaller when the window shrank, and none while hidden. At 100 % in a
// scroll area it keeps none and draws onto the screen. What it shows is the same throughout.
TEST(DrawingView, TheKeptPictureIsWhatTheZoomNeedsAndGoesWhileHidden)
{
    ViewHarness h(QSize(1000, 800));
    h.drawing->setDrawingSize(QSizeF(3400, 2400));
    for (int k = 0; k < 200; ++k)
        addBox(h, {20.0 + (k % 20) * 160, 20.0 + (k / 10) * 110, 50, 30});
    // Compares the visible part with what a never-scrolled view at the same scale paints there.
    const auto showsAsAFreshView = [&] {
        const QRect shown(-h.view->pos(), h.area.viewport()->size());
        VRDrawingView fresh(h.drawing.get());
        fresh.setScale(h.view->scale());
        fresh.resize(h.view->size());
        return qnt::test::differingPixels(h.view->grab(shown).toImage(),
                                          fresh.grab(shown).toImage(), 0)
               == 0;
    };
    // Recentres, lets events run and repaints, so the kept picture matches the current state
    // before it is read.
    const auto settle = [&] {
        h.view->scrollPointToCentre(QPointF(1700, 1200));
        QApplication::processEvents();
        h.view->repaint();
    };

    h.view->setScale(1.0);
    settle();
    // At 100 percent, no picture is kept.
    EXPECT_TRUE(VRDrawingViewTestAccess::pictureSize(*h.view).isEmpty());
    EXPECT_TRUE(showsAsAFreshView());

    h.view->setScale(0.5);
    settle();
    QSize viewport = h.area.viewport()->size();
    QSize kept = VRDrawingViewTestAccess::pictureSize(*h.view);
    // At 50 percent, the picture is at least 400 pixels larger than the viewport in each
    // direction.
    EXPECT_GE(kept.width(), viewport.width() + 400);
    EXPECT_GE(kept.height(), viewport.height() + 400);
    EXPECT_TRUE(showsAsAFreshView());

    // Shrinking the window brings the picture down to at most the small viewport plus 2 × 256 + 20
    // pixels each way.
    h.area.resize(QSize(200, 150));
    settle();
    viewport = h.area.viewport()->size();
    kept = VRDrawingViewTestAccess::pictureSize(*h.view);
    EXPECT_LE(kept.width(), viewport.width() + 2 * 256 + 20);
    EXPECT_LE(kept.height(), viewport.height() + 2 * 256 + 20);
    EXPECT_TRUE(showsAsAFreshView());

    // While hidden, the view gives up its picture; once shown again it makes a new one.
    h.area.hide();
    QApplication::processEvents();
    EXPECT_TRUE(VRDrawingViewTestAccess::pictureSize(*h.view).isEmpty());
    h.area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.area));
    settle();
    EXPECT_FALSE(VRDrawingViewTestAccess::pictureSize(*h.view).isEmpty());
    EXPECT_TRUE(showsAsAFreshView());
}

// At 100 % a view in a scroll area draws straight onto the screen: a change repaints the
// objects of its own area only, and the screen then shows what a full repaint shows.
TEST(DrawingView, AtFullSizeAChangeRepaintsItsOwnAreaOnTheScreen)
{
    ViewHarness h(QSize(500, 400));
    for (int k = 0; k < 200; ++k)
        addBox(h, {20.0 + (k % 20) * 60, 20.0 + (k / 20) * 45, 40, 30});
    h.view->setScale(1.0);
    h.view->scrollPointToCentre(QPointF(300, 250));
    QApplication::processEvents();
    const QRect shown(-h.view->pos(), h.area.viewport()->size());
    // The pixels actually on screen where the view's visible part lies, read from the window.
    const auto screen = [&] {
        const QPoint at = h.view->mapTo(h.area.window(), shown.topLeft());
        return h.area.screen()
            ->grabWindow(h.area.window()->winId(), at.x(), at.y(), shown.width(), shown.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // A fresh view paints the same part. Both images are converted to RGB32 so that their formats
    // compare.
    const auto fullRepaint = [&] {
        VRDrawingView fresh(h.drawing.get());
        fresh.resize(h.view->size());
        return fresh.grab(shown).toImage().convertToFormat(QImage::Format_RGB32);
    };
    h.view->repaint();
    const int everything = h.view->lastPaintedObjectCount();
    ASSERT_GT(everything, 30);
    EXPECT_EQ(qnt::test::differingPixels(screen(), fullRepaint(), 0), 0);

    // The box under (280, 245) is moved by (25, 15).
    const VRObjectRef moved = h.view->activeObjectLayer()->hitTest(QPointF(280, 245));
    ASSERT_NE(moved, nullptr);
    moved->moveBy(QPointF(25, 15));
    QApplication::processEvents();
    EXPECT_GT(h.view->lastPaintedObjectCount(), 0);
    // Only objects near the box's old and new places are painted, fewer than a third of a full
    // repaint's count.
    EXPECT_LT(h.view->lastPaintedObjectCount(), everything / 3);
    EXPECT_EQ(qnt::test::differingPixels(screen(), fullRepaint(), 0), 0);
    // No picture is kept at 100 percent, even after the change.
    EXPECT_TRUE(VRDrawingViewTestAccess::pictureSize(*h.view).isEmpty());
}

TEST(DrawingView, ClicksPickTableCellsAndADoubleClickTypesIntoOne)
{
    ViewHarness h;
    // Two by two cells, each 80 by 40.
    auto table = QntElementTable::tableWithRows(2, 2, QSizeF(80, 40));
    table->setLocation(QPointF(200, 200));
    h.layer()->addObject(table);
    const VRObjectList cells = table->cells();
    const QPointF first = cells.at(0)->logicalBounds().center();
    const QPointF last = cells.at(3)->logicalBounds().center();
    // Counts the cell-selection notifications the table posts.
    int posted = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        kQntTextCellSelectionChangedNotification, table.get(),
        [&](const Notification &) { ++posted; });
    // The pixel the view shows at a drawing point.
    auto pixelAt = [&](QPointF point) { return h.view->grab().toImage().pixel(h.at(point)); };
    const QRgb unpicked = pixelAt(last);
    h.click(first); // selects the table
    h.click(first); // picks the cell
    EXPECT_EQ(table->selectedCells(), VRObjectList{cells.at(0)});
    // Shift adds the last cell to the picked cells, while the table stays the single selection.
    h.click(last, Qt::ShiftModifier);
    EXPECT_EQ(table->selectedCells(), (VRObjectList{cells.at(0), cells.at(3)}));
    EXPECT_EQ(h.layer()->singleSelection(), table);
    EXPECT_GE(posted, 2);
    // Picked cells are tinted on screen while the table is selected, and only then; the
    // table's own picture (what exports and prints draw) never shows the tint.
    EXPECT_NE(pixelAt(last), unpicked);
    // The table is rendered on its own with a 10-point margin, once with cells picked and once
    // without, to show that the tint is not part of its picture.
    QImage withPicked(100, 60, QImage::Format_ARGB32_Premultiplied);
    withPicked.fill(Qt::white);
    QImage withoutPicked = withPicked;
    {
        QPainter painter(&withPicked);
        painter.translate(QPointF(10, 10) - table->bounds().topLeft());
        table->render(painter);
    }
    // Deselecting the table hides the tint, while the cells stay picked.
    h.layer()->deselectAll();
    EXPECT_EQ(pixelAt(last), unpicked);
    EXPECT_EQ(table->selectedCells().size(), 2);
    // The cells are cleared before the second render.
    table->selectCells({});
    {
        QPainter painter(&withoutPicked);
        painter.translate(QPointF(10, 10) - table->bounds().topLeft());
        table->render(painter);
    }
    EXPECT_EQ(withPicked, withoutPicked);
    // The table is selected again before the double click.
    h.layer()->replaceSelectionWithObject(table);

    UserDefaults::standardUserDefaults().setBool(true, kQntEnableInlineEditor);
    // With inline editing on, a double click on the last cell edits that cell rather than the
    // table.
    h.send(QEvent::MouseButtonDblClick, h.at(last), Qt::LeftButton, Qt::LeftButton);
    ASSERT_NE(h.view->inlineEditor(), nullptr);
    EXPECT_EQ(h.view->inlineEditedObject(), cells.at(3));
    h.view->inlineEditor()->setPlainText(QStringLiteral("D2"));
    h.view->endInlineEditing(true);
    EXPECT_EQ(static_cast<QntTextCell *>(cells.at(3).get())->string(), QStringLiteral("D2"));
    UserDefaults::standardUserDefaults().removeObjectForKey(kQntEnableInlineEditor);
}

TEST(DrawingView, AnInlineEditGoesOnWhileItsFormattingControlsHaveTheFocus)
{
    ViewHarness h;
    h.useTool("Text");
    h.click(QPointF(200, 200));
    // The Text tool leaves one text, and its first edit ends without keeping anything.
    h.view->endInlineEditing(false);
    ASSERT_EQ(h.layer()->countOfObjects(), 1);
    const VRObjectRef a = h.layer()->objects().first();
    UserDefaults::standardUserDefaults().setBool(true, kQntEnableInlineEditor);
    // Controls that format the edited text, and a field that does not.
    auto *controls = new QWidget(&h.area);
    // Widgets under a parent carrying this property keep the edit going when they take the focus.
    controls->setProperty(VRDrawingView::kKeepsInlineEditingProperty, true);
    auto *formatting = new QLineEdit(controls);
    auto *other = new QLineEdit(&h.area);
    controls->show();
    other->show();
    h.area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.area));
    // The loop runs once through a formatting field, and once (with null) straight to the other
    // field.
    for (QLineEdit *from : {formatting, static_cast<QLineEdit *>(nullptr)}) {
        h.view->beginInlineEditing(a);
        QTextEdit *editor = h.view->inlineEditor();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->hasFocus());
        editor->setPlainText(from ? QStringLiteral("Kept") : QStringLiteral("Direct"));
        // A menu over the editor takes the focus for a moment.
        QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
        // A focus-out for a popup leaves the editor open.
        QApplication::sendEvent(editor, &popup);
        EXPECT_EQ(h.view->inlineEditor(), editor);
        if (from) {
            from->setFocus();
            QApplication::processEvents();
            EXPECT_EQ(h.view->inlineEditor(), editor);
        }
        // The focus anywhere else ends the edit and keeps its text.
        other->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(h.view->inlineEditor(), nullptr);
        // The committed text is what was typed in that round.
        EXPECT_EQ(a->textContent().toPlainText(),
                  from ? QStringLiteral("Kept") : QStringLiteral("Direct"));
        EXPECT_TRUE(other->hasFocus());
    }
    // The widgets made for this test are deleted before the harness.
    delete controls;
    delete other;
    UserDefaults::standardUserDefaults().removeObjectForKey(kQntEnableInlineEditor);
}

TEST(DrawingView, AnAlignmentSharedByAllParagraphsOfACommittedEditIsKept)
{
    ViewHarness h;
    h.useTool("Text");
    h.click(QPointF(200, 200));
    auto text = std::dynamic_pointer_cast<VRTextShape>(h.layer()->objects().first());
    ASSERT_NE(text, nullptr);
    QTextEdit *editor = h.view->inlineEditor();
    ASSERT_NE(editor, nullptr);
    // Two paragraphs, both of which are aligned right below.
    editor->setPlainText(QStringLiteral("one\ntwo"));
    QTextCursor all(editor->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    all.mergeBlockFormat(right);
    h.view->endInlineEditing(true);
    // An alignment that every paragraph shares becomes the text's own: 1, the same value set
    // earlier for a text drawn at the right.
    EXPECT_EQ(text->alignment(), 1);
}

TEST(DrawingView, NudgesAndDropsStopAtTheCoordinatesADrawingHolds)
{
    ViewHarness h;
    Recorder refused(kVRDrawingRefusedChangeNotification);
    const double far = VRDrawing::kMaximumCoordinate;
    // The right edge 5 points short of the farthest coordinate.
    VRObjectRef a = addBox(h, {far - 105, 100, 100, 40});
    h.layer()->exchangeSelectionWithObjectsFromArray({a});
    // The setup steps are cleared, so the count of undo groups starts clean.
    h.undo()->closeOpenGroups();
    h.undo()->removeAllActions();
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double right; // where the right edge is after the key
        bool refused;
    };
    // A 10-point nudge from 5 points short of the limit is refused whole. 1-point nudges then
    // reach the limit one by one, and one more at the limit is refused. Shift+Left then moves 10
    // back.
    const Step steps[] = {
        {Qt::Key_Right, Qt::ShiftModifier, far - 5, true},
        {Qt::Key_Right, Qt::NoModifier, far - 4, false},
        {Qt::Key_Right, Qt::NoModifier, far - 3, false},
        {Qt::Key_Right, Qt::NoModifier, far - 2, false},
        {Qt::Key_Right, Qt::NoModifier, far - 1, false},
        {Qt::Key_Right, Qt::NoModifier, far, false},
        {Qt::Key_Right, Qt::NoModifier, far, true},
        {Qt::Key_Left, Qt::ShiftModifier, far - 10, false},
    };
    // For each key, checks where the right edge ends, whether a refusal was posted, and that only
    // an accepted nudge adds an undo group.
    for (const Step &step : steps) {
        const qsizetype told = refused.seen.size();
        const int groups = int(h.undo()->undoStack().size());
        QTest::keyClick(h.view, step.key, step.modifiers);
        h.undo()->closeOpenGroups();
        EXPECT_DOUBLE_EQ(a->logicalBounds().right(), step.right);
        EXPECT_EQ(refused.seen.size(), told + (step.refused ? 1 : 0));
        EXPECT_EQ(int(h.undo()->undoStack().size()), groups + (step.refused ? 0 : 1));
    }
    ASSERT_FALSE(refused.seen.isEmpty());
    // The refusal is posted by the drawing, with the message for objects that are too far out.
    EXPECT_EQ(refused.seen.last().object, h.drawing.get());
    EXPECT_EQ(refused.seen.last().userInfo.value(QStringLiteral("message")).toString(),
              VRDrawing::objectsTooFarOutMessage());

    // Dropped objects as wide as the drawing's coordinates go, centred on the drop point,
    // would reach beyond them: the drop is refused.
    QMimeData data;
    // Two small shapes, at -far and at far - 10 across. Together they span nearly twice the
    // coordinates' reach, so centring them on any point puts part of them outside.
    data.setData(kVRDrawableObjectPasteboardType,
                 VRArchiver::objectsData({VRDrawableShape::shapeWithRect({-far, 0, 10, 10}),
                                          VRDrawableShape::shapeWithRect({far - 10, 0, 10, 10})}));
    const int objects = h.layer()->countOfObjects();
    const QPoint at = h.at(QPointF(300, 200));
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h.view, &drop);
    // The drop is refused and adds nothing.
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(h.layer()->countOfObjects(), objects);
}

// Curves whose control points reach much farther than the curves themselves: a drag or a turn
// stops before any control point leaves the coordinates a drawing holds.
TEST(DrawingView, DragsAndTurnsStopWhereACurvesControlPointWouldLeaveTheDrawing)
{
    ViewHarness h;
    Recorder refused(kVRDrawingRefusedChangeNotification);
    const double far = VRDrawing::kMaximumCoordinate;
    // Adds a curve with a white fill and a black stroke to the layer and returns it.
    const auto addPath = [&h](const QPainterPath &path) {
        VRObjectRef curve = VRDrawablePath::drawablePathWithBezierPath(path);
        curve->setStyle(VRStyle::styleWithFillColour(Qt::white, Qt::black, 1));
        h.layer()->addObject(curve);
        return curve;
    };

    // Dragged with a box: the curve's right end lies 1.3e6 short of the limit, its control
    // points only 50 short.
    VRObjectRef box = addBox(h, {250, 180, 100, 40});
    QPainterPath bulge;
    bulge.moveTo(5e6, 100);
    // The curve's ends lie at 5e6, while both of its control points sit 50 short of the limit.
    bulge.cubicTo(far - 50, 100, far - 50, 140, 5e6, 140);
    VRObjectRef curve = addPath(bulge);
    // The curve's bounds lie well inside the limit, so only its control points can stop the drag.
    ASSERT_LT(curve->logicalBounds().right(), far * 0.9 - 100);
    h.layer()->exchangeSelectionWithObjectsFromArray({box, curve});
    QApplication::processEvents();
    // A 100-point drag of both objects.
    h.drag(QPointF(300, 200), QPointF(400, 200));
    EXPECT_TRUE(VRDrawing::holdsObjects(h.layer()->objects()));
    // The box moves, but by no more than about 50: the drag stops where the control points reach
    // the limit.
    EXPECT_LE(box->location().x(), 350.5);
    EXPECT_GT(box->location().x(), 300);
    // There is one refusal for the whole drag.
    EXPECT_EQ(refused.seen.size(), 1);
    for (const Notification &told : refused.seen)
        EXPECT_EQ(told.userInfo.value(QStringLiteral("message")).toString(),
                  VRDrawing::objectsTooFarOutMessage());

    // Turned by its handle: an S whose control points stand 3e6 above and below it would swing
    // them past the limit long before a quarter turn.
    h.layer()->removeObjectsInArray({box, curve});
    QPainterPath s;
    s.moveTo(8e6, 0);
    // The S's ends are at 8e6, with control points 3e6 above and below it.
    s.cubicTo(8e6 + 20, 3e6, 8e6 + 20, -3e6, 8e6 + 40, 0);
    VRObjectRef upright = addPath(s);
    // Half the diagonal of its size plus its x stays under 0.9 of the limit, so the shape's own
    // extent could turn freely.
    ASSERT_LT(std::hypot(upright->size().width(), upright->size().height()) / 2
                  + upright->location().x(),
              far * 0.9);
    h.layer()->exchangeSelectionWithObjectsFromArray({upright});
    QApplication::processEvents();
    const qsizetype told = refused.seen.size();
    const QPointF centre = upright->transformIncludingParent().map(QPointF(0, 0));
    const QPoint handle =
        h.view->mapFromDrawing(h.view->handleDrawingPosition(*upright, 8)).toPoint();
    ASSERT_EQ(h.view->handleAtViewPoint(QPointF(handle), nullptr), 8);
    // The same quarter-turn drag as in the rotation test above.
    h.dragView(handle, h.at(centre + QPointF(120, 0)));
    EXPECT_TRUE(upright->fitsTheDrawing());
    // The turn stops well short of 45 degrees, with the shape still fitting and one refusal
    // posted.
    EXPECT_LT(std::abs(upright->angleInDegrees()), 45);
    EXPECT_EQ(refused.seen.size(), told + 1);
}

TEST(DrawingView, PastedPicturesBecomeImageShapesInTheMiddleOfTheView)
{
    WindowedDocument document;
    document.windowControllerDidLoadNib();
    VRDrawingView *view = document.mainView();
    ASSERT_NE(view, nullptr);
    view->resize(600, 400);
    auto *layer = document.drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The clipboard is cleared when the test ends, whatever the test left on it.
    const auto restore = qScopeGuard([clipboard] { clipboard->clear(); });

    // Words are no picture: nothing to paste.
    clipboard->setText(QStringLiteral("plain words"));
    // Words cannot be pasted: the action is disabled, and paste adds nothing.
    EXPECT_FALSE(document.validateAction("paste"));
    document.paste();
    EXPECT_EQ(layer->countOfObjects(), 0);

    // A picture file copied in a file manager, and a copied picture.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage picture(24, 16, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    // A picture saved as a file, offered once as the file's URL and once as image data.
    const QString file = folder.filePath(QStringLiteral("blue.png"));
    ASSERT_TRUE(picture.save(file));
    auto fileData = std::make_unique<QMimeData>();
    fileData->setUrls({QUrl::fromLocalFile(file)});
    auto imageData = std::make_unique<QMimeData>();
    imageData->setImageData(picture);
    // release hands each QMimeData to the clipboard, which takes ownership of it on setMimeData.
    for (QMimeData *data : {fileData.release(), imageData.release()}) {
        clipboard->setMimeData(data);
        EXPECT_TRUE(document.validateAction("paste"));
        document.paste();
        ASSERT_EQ(layer->countOfObjects(), 1);
        const VRObjectRef pasted = layer->objects().first();
        EXPECT_EQ(pasted->className(), QStringLiteral("QntImageShape"));
        EXPECT_EQ(layer->selection(), VRObjectList{pasted});
        // The picture is pasted at the middle of the visible part.
        const QPointF middle = view->centredPointInDocView();
        EXPECT_NEAR(pasted->logicalBounds().center().x(), middle.x(), 1);
        EXPECT_NEAR(pasted->logicalBounds().center().y(), middle.y(), 1);
        QApplication::processEvents();
        // The paste is one step named Paste, and undoing it leaves the layer empty for the next
        // round.
        EXPECT_EQ(document.undoManager()->undoActionName(), QStringLiteral("Paste"));
        document.undoManager()->undo();
        QApplication::processEvents();
        EXPECT_EQ(layer->countOfObjects(), 0);
    }
}
