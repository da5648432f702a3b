/*
 * Tests the timeline layout of a document: shapes whose "year" metadata holds a year are moved
 * into that year's grid column, their heights are snapped to whole grid steps, they are stood on a
 * shared base line or raised above it when they would overlap, and each is tied to the axis by a
 * leader line. The fixture registers a document with the shared test controller, makes its window
 * controllers and reads the active object layer and the grid step. Its helpers add dated shapes
 * and read back columns, leader lines, overlay text and frames. Each test calls
 * performTimelineLayoutWithLayer, then checks positions, line counts, the undo name, refusal
 * messages, or what an archive round trip keeps.
 */
#include "app/window/DIDizeZoziDocument.h"
#include "app/window/OXOverlayController.h"
#include "app/window/OXOverlayView.h"
#include "app/window/OXOverlayWindow.h"
#include "app/launch/QntDocumentController.h"
#include "framework/archive/VRArchiver.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRGridLayer.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/routing/VRConnectorGeometry.h"
#include "framework/undo/VRUndoManager.h"
#include "app/TestDocumentController.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Fixture for the timeline tests. Every expected coordinate is written in units of d, so the
// checks hold whatever division distance the grid layer starts with.
class DocumentTimeline : public ::testing::Test
{
protected:
    // The document is added to the shared controller and given its window controllers before the
    // layer and grid step are read. The layout reports refusals through the overlay controller,
    // which overlayText reads from a window.
    void SetUp() override
    {
        document = new DIDizeZoziDocument;
        testDocumentController().addDocument(document);
        document->makeWindowControllers();
        layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
        d = document->drawing()->gridLayer()->divisionDistance();
    }
    void TearDown() override
    {
        // Removed from the controller before it is deleted, so the controller never lists a freed
        // document.
        testDocumentController().removeDocument(document);
        delete document;
    }

    // Adds a shape of the given size to into, or to the fixture's layer when into is null, centres
    // it and stores the year under the "year" key. The year is a QVariant so tests can pass an int
    // or a string; the tests below expect strings such as "10" to be read as numbers. The shape
    // goes into a layer before setLocation is called, so the location is set on an object that is
    // already in the drawing.
    VRObjectRef addDated(const QVariant &year, QSizeF size, QPointF centre,
                         VRObjectDrawingLayer *into = nullptr)
    {
        VRObjectRef shape = VRDrawableShape::shapeWithRect(QRectF(QPointF(), size));
        (into ? into : layer)->addObject(shape);
        shape->setLocation(centre);
        shape->setMetadataObject(year, QStringLiteral("year"));
        return shape;
    }
    // Maps the grid location (year, 0) to drawing coordinates and keeps its x. Laid-out objects
    // are expected to start one step, d, to the right of this value.
    double column(double year) const
    {
        return document->drawing()->gridLayer()->pointForGridLocation(QPointF(year, 0)).x();
    }
    // Finds leader lines by their metadata key rather than by type, so the count also includes
    // lines left by an earlier run or added by hand, as the refusal test does.
    VRObjectList leaderLines() const
    {
        VRObjectList lines;
        for (const VRObjectRef &o : layer->objects())
            if (o->hasMetadataForKey(DIDizeZoziDocument::kTimelineLeaderLineKey))
                lines.append(o);
        return lines;
    }
    // Answers an empty string when no overlay window is showing, so a test can compare against the
    // expected message without checking first that an overlay exists.
    QString overlayText() const
    {
        OXOverlayController *overlay = document->overlayController();
        if (!overlay || !overlay->isOverlay() || !overlay->overlayWindow())
            return {};
        return overlay->overlayWindow()->overlayView()->label();
    }
    // The rectangle from location and size that the tests compare between runs and use for overlap
    // checks.
    QRectF frame(const VRObjectRef &o) const { return QRectF(o->location(), o->size()); }

    DIDizeZoziDocument *document = nullptr;
    VRObjectDrawingLayer *layer = nullptr;
    // Grid division distance, read once in SetUp.
    double d = 0;
};

} // namespace

// Four years far enough apart that no two shapes meet, so every shape should stay on the shared
// base line and get exactly one leader line.
TEST_F(DocumentTimeline, DatedObjectsGoToTheirColumnsWithSnappedHeightsAndALeaderLineEach)
{
    struct Case {
        int year;
        double height; // in grid steps
        double snapped;
    };
    // Heights in grid steps, with the height each should end with: 2 steps becomes 4, 4.5 becomes
    // 4, 5.5 becomes 6 and 4 stays 4.
    const Case cases[] = {{3, 2.0, 4}, {7, 4.5, 4}, {12, 5.5, 6}, {20, 4.0, 4}};
    std::vector<VRObjectRef> objects;
    // The base line is the lowest starting centre among the shapes. Centres are placed at y = 400
    // + year, so base ends up 420, from the year-20 shape, and each shape is expected at 420 minus
    // its snapped height.
    double base = -1e9;
    for (const Case &c : cases) {
        objects.push_back(addDated(c.year, QSizeF(50, c.height * d), QPointF(300, 400 + c.year)));
        base = std::max(base, objects.back()->location().y());
    }
    // The layout must report success here; every test in this file passes false as the second
    // argument.
    ASSERT_TRUE(document->performTimelineLayoutWithLayer(layer, false));
    for (size_t i = 0; i < objects.size(); ++i) {
        const VRObjectRef &o = objects[i];
        const double h = cases[i].snapped * d;
        EXPECT_NEAR(o->size().height(), h, 1e-9) << cases[i].year;
        // Each shape's left edge is one step right of its year's column.
        EXPECT_NEAR(o->location().x(), column(cases[i].year) + d, 1e-9);
        EXPECT_NEAR(o->location().y(), base - h, 1e-9);
        // After layout each shape carries this offset and vertical alignment.
        EXPECT_EQ(o->offset(), QSizeF(-0.5, -0.5));
        EXPECT_EQ(o->verticalAlignment(), 1);
    }
    const VRObjectList lines = leaderLines();
    // One leader line for each of the four dated shapes, and no more.
    ASSERT_EQ(lines.size(), 4);
    for (const VRObjectRef &line : lines) {
        EXPECT_EQ(line->style(), DIDizeZoziDocument::leaderLineStyle());
        // Lines lie under everything else.
        EXPECT_LT(layer->indexOfObject(line.get()), 4);
        // The static path builder goes from (1, 2) straight down the start's x to the end's y,
        // then across: three points with the corner at (1, 9).
        const QList<QPointF> p = VRConnectorGeometry::pointsOf(
            DIDizeZoziDocument::leaderLinePathFromPoint(QPointF(1, 2), QPointF(5, 9)));
        EXPECT_EQ(p, QList<QPointF>({QPointF(1, 2), QPointF(1, 9), QPointF(5, 9)}));
    }
    // Groups are closed first so that the name read belongs to the finished layout step.
    document->undoManager()->closeOpenGroups();
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Timeline Layout"));
}

// Two shapes share year 4 and must stack in the same column. A second run over an already laid-out
// layer must leave every frame where it was and must not add a second set of lines.
TEST_F(DocumentTimeline, RunningItAgainChangesNothingAndKeepsOneLineEach)
{
    std::vector<VRObjectRef> objects{addDated(4, {60, 30}, {100, 500}),
                                     addDated(4, {60, 30}, {200, 450}),
                                     addDated(5, {60, 40}, {300, 300})};
    // The first run's frames are recorded as the baseline the second run must reproduce.
    ASSERT_TRUE(document->performTimelineLayoutWithLayer(layer, false));
    std::vector<QRectF> first;
    for (const auto &o : objects)
        first.push_back(frame(o));
    ASSERT_TRUE(document->performTimelineLayoutWithLayer(layer, false));
    for (size_t i = 0; i < objects.size(); ++i)
        EXPECT_EQ(frame(objects[i]), first[i]) << i;
    // Three dated shapes, three lines: the second run replaced the first run's lines instead of
    // adding to them.
    EXPECT_EQ(leaderLines().size(), 3);
    // No two overlap; the one later in the layer of the two of year 4 sits on the axis and
    // the earlier one above it by whole steps.
    for (size_t i = 0; i < objects.size(); ++i)
        for (size_t j = i + 1; j < objects.size(); ++j)
            EXPECT_FALSE(frame(objects[i]).intersects(frame(objects[j]))) << i << j;
    // objects[1] comes later in the layer and is expected on the axis, objects[0] above it, so its
    // y is smaller and the rise is positive.
    const double rise = objects[1]->location().y() - objects[0]->location().y();
    EXPECT_GT(rise, 0);
    // The rise is a whole number of grid steps: std::remainder against d comes out at zero within
    // rounding.
    EXPECT_NEAR(std::remainder(rise, d), 0, 1e-6);
}

// All four shapes start at the same point. Years 3 and 30 are far apart, so neither pushes the
// other up and both end on the axis; years 9 and 10 are neighbours and must stack.
TEST_F(DocumentTimeline, FarApartYearsDoNotPushEachOtherUpAndYearsCompareAsNumbers)
{
    // Years are given as strings here, so the comparison below shows they are read as numbers.
    const VRObjectRef early = addDated(QStringLiteral("3"), {60, 30}, {100, 500});
    const VRObjectRef late = addDated(QStringLiteral("30"), {60, 30}, {100, 500});
    // As text "10" sorts before "9"; as numbers 10 is later and is placed first.
    const VRObjectRef nine = addDated(QStringLiteral("9"), {120, 30}, {100, 500});
    // These two are twice as wide as the others, so they are expected to reach into each other's
    // neighbouring columns and one of them has to be raised.
    const VRObjectRef ten = addDated(QStringLiteral("10"), {120, 30}, {100, 500});
    ASSERT_TRUE(document->performTimelineLayoutWithLayer(layer, false));
    // late's y is taken as the axis; early shows that a column 27 years away is not disturbed by
    // it.
    const double onAxis = late->location().y();
    EXPECT_EQ(early->location().y(), onAxis);
    EXPECT_EQ(ten->location().y(), onAxis);
    // nine is the one raised, although as text "9" would sort after "10".
    EXPECT_LT(nine->location().y(), onAxis);
    EXPECT_FALSE(frame(nine).intersects(frame(ten)));
}

// A layer whose only object is a hand-added leader line has nothing with a year. The layout must
// refuse, leave that line alone and say why in the overlay.
TEST_F(DocumentTimeline, WithoutDatedObjectsNothingChangesAndTheUserIsTold)
{
    layer->addObject(DIDizeZoziDocument::leaderLineFromPoint({10, 10}, {40, 40}));
    EXPECT_FALSE(document->performTimelineLayoutWithLayer(layer, false));
    // The refused run neither removed nor replaced the existing line.
    EXPECT_EQ(leaderLines().size(), 1);
    EXPECT_EQ(overlayText(), QStringLiteral("No object has a year"));
}

// One near year and one far year per pass; the far one alone must make the whole layout refuse,
// moving neither shape.
TEST_F(DocumentTimeline, AYearTooFarOutForTheDrawingMovesNothingAndTheUserIsTold)
{
    // Each of these years puts its column beyond the coordinates a document keeps.
    for (const char *far : {"900000000", "-900000000"}) {
        // Both shapes are made fresh on each pass and removed at its end, so the second pass
        // starts from the same empty layer.
        const VRObjectRef near = addDated(QStringLiteral("3"), {60, 30}, {100, 500});
        const VRObjectRef out = addDated(QString::fromLatin1(far), {60, 30}, {200, 500});
        // Open groups are closed and canUndo recorded, so the later comparison shows the refused
        // layout left nothing new to undo.
        document->undoManager()->closeOpenGroups();
        const bool couldUndo = document->undoManager()->canUndo();
        EXPECT_FALSE(document->performTimelineLayoutWithLayer(layer, false)) << far;
        // Both shapes keep the positions addDated gave them: the near year is not laid out on its
        // own.
        EXPECT_EQ(near->location(), QPointF(100, 500)) << far;
        EXPECT_EQ(out->location(), QPointF(200, 500)) << far;
        // No leader line was added for either shape.
        EXPECT_TRUE(leaderLines().isEmpty()) << far;
        EXPECT_EQ(overlayText(), QStringLiteral("A year lies too far out for the drawing")) << far;
        document->undoManager()->closeOpenGroups();
        EXPECT_EQ(document->undoManager()->canUndo(), couldUndo) << far;
        // Cleared so the negative year meets a layer with no shapes from the positive one.
        layer->removeObjectsInArray({near, out});
    }
}

// The timeline's axis is stored in the drawing's metadata. Writing the drawing out and reading it
// back must keep both the lines and that value, and a second document must compute its own axis.
TEST_F(DocumentTimeline, LinesOfAReopenedDrawingAreReplacedAndTheAxisIsTheDrawingsOwn)
{
    addDated(3, {60, 30}, {100, 500});
    addDated(8, {60, 30}, {100, 600});
    ASSERT_TRUE(document->performTimelineLayoutWithLayer(layer, false));
    // The axis the first run stored under kTimelineBaseLineKey, to compare after reopening.
    const double axis =
        document->drawing()->metadata().value(DIDizeZoziDocument::kTimelineBaseLineKey).toDouble();

    // A full round trip through archive data, standing in for saving and reopening the file.
    auto read = VRArchiver::drawingFromData(VRArchiver::documentData(*document->drawing()));
    ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
    document->setDrawing(std::move(read.value()));
    // The layer pointer is read again because setDrawing installed a new drawing; the old pointer
    // belonged to the one just replaced.
    layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    // The two lines come back from the archive as ordinary objects that still carry the
    // leader-line key.
    ASSERT_EQ(leaderLines().size(), 2);
    ASSERT_TRUE(document->performTimelineLayoutWithLayer(layer, false));
    // Laying out the reopened drawing replaces the two lines rather than adding two more.
    EXPECT_EQ(leaderLines().size(), 2);
    // The reopened drawing reuses its stored axis instead of computing a new one from the shapes.
    EXPECT_EQ(
        document->drawing()->metadata().value(DIDizeZoziDocument::kTimelineBaseLineKey).toDouble(),
        axis);

    // Another drawing's timeline starts from its own objects, not from this axis.
    DIDizeZoziDocument other;
    // This document is neither registered with the controller nor given window controllers; only
    // its drawing and layer are used.
    auto *otherLayer = other.drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    const VRObjectRef high = addDated(3, {60, 20}, {100, 200}, otherLayer);
    ASSERT_TRUE(other.performTimelineLayoutWithLayer(otherLayer, false));
    // With no stored axis, the base is the shape's own centre y of 200, and its expected snapped
    // height is four steps, so it ends at 200 − 4d.
    EXPECT_NEAR(high->location().y(), 200 - 4 * d, 1e-9);
}

// Calendar years would put their columns past the drawing's width, so the layout is expected to
// count columns from the earliest year: 1970 becomes 0, 1990 becomes 20 and 2000 becomes 30.
TEST_F(DocumentTimeline, RealYearsCountTheirColumnsFromTheEarliestAndStayOnTheDrawing)
{
    const VRObjectRef seventy = addDated(QStringLiteral("1970"), {60, 30}, {100, 500});
    const VRObjectRef ninety = addDated(QStringLiteral("1990"), {60, 30}, {200, 500});
    const VRObjectRef twoThousand = addDated(QStringLiteral("2000"), {60, 30}, {300, 500});
    // A precondition of the test: without counting from the earliest year, 1970's column would lie
    // beyond the drawing.
    ASSERT_GT(column(1970), document->drawing()->drawingSize().width());
    ASSERT_TRUE(document->performTimelineLayoutWithLayer(layer, false));
    EXPECT_NEAR(seventy->location().x(), column(0) + d, 1e-9);
    EXPECT_NEAR(ninety->location().x(), column(20) + d, 1e-9);
    EXPECT_NEAR(twoThousand->location().x(), column(30) + d, 1e-9);
    // The drawing's page, from the origin to its size, which every shape and every leader line
    // must lie within.
    const QRectF page(QPointF(), document->drawing()->drawingSize());
    for (const VRObjectRef &o : {seventy, ninety, twoThousand})
        EXPECT_TRUE(page.contains(o->bounds())) << o->bounds().x();
    for (const VRObjectRef &line : leaderLines())
        EXPECT_TRUE(page.contains(line->bounds())) << line->bounds().x();
}
