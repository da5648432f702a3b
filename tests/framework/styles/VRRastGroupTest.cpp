/*
 * Checks that styles read back alike from a saved document share their renderers while keeping
 * their own keys and clients. Drawing, saving again, reading colours and widths, comparing and
 * copying are checked against that sharing. Renderers of a connector style are not shared. Each of
 * twelve ways of changing one style must end its sharing without touching the others, and undo
 * must restore it. A style keeps its clients once each, in arrival order. AlikeStyles builds and
 * rereads the three-shape document; look and picture give what a style records without its key and
 * how a shape draws.
 */
#include "framework/archive/VRArchiver.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/styles/QntConnectorStyle.h"
#include "framework/styles/VRFill.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"
#include "common/RenderedObject.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonObject>
#include <QPainter>

#include <functional>

namespace {

// A document of three shapes, each with its own style, all three styles alike, read back from
// its saved text.
struct AlikeStyles {
    // Owns the drawing read back from saved. The shapes come from its active layer and saved holds
    // the bytes written from the first-built drawing.
    std::unique_ptr<VRDrawing> drawing;
    VRObjectList shapes;
    QByteArray saved;

    AlikeStyles()
    {
        // The first-built drawing only exists to be saved; it is destroyed at the end of the
        // constructor and only the read copy is kept.
        auto made = std::make_unique<VRDrawing>();
        auto *layer = made->activeLayerOfClass<VRObjectDrawingLayer>();
        for (int i = 0; i < 3; ++i) {
            // Rectangles 50 wide at x = 0, 60 and 120 leave 10 units between shapes, so each shape
            // draws apart from the others.
            auto shape = VRDrawableShape::shapeWithRect(QRectF(i * 60, 0, 50, 40));
            shape->setStyle(VRStyle::styleWithFillColour(Qt::blue, Qt::black, 2.0));
            layer->addObject(shape);
        }
        saved = VRArchiver::documentData(*made);
        auto read = VRArchiver::drawingFromData(saved);
        // EXPECT rather than ASSERT because fatal assertions do not compile in a constructor.
        EXPECT_TRUE(read.ok()) << read.errorMessage().toStdString();
        drawing = std::move(read.value());
        shapes = drawing->activeLayerOfClass<VRObjectDrawingLayer>()->objects();
        // Closes undo groups left open while reading, so the change a test makes later is recorded
        // in a group of its own.
        drawing->undoManager()->closeOpenGroups();
    }
    // Shape i's style; i must be below shapes.size(), which is 3 when reading succeeds.
    VRStyle &style(int i) const { return *shapes.at(i)->style(); }
};

// A style's record without its key: what it looks like.
QJsonObject look(const VRStyle &style)
{
    // toJson fills an image table; only the record is kept.
    QJsonObject images;
    QJsonObject record = style.toJson(images);
    // Each style has its own unique key, so removing it leaves a record that compares only how the
    // style looks.
    record.remove(QStringLiteral("key"));
    return record;
}

QImage picture(const VRDrawableObject &object)
{
    return qnt::test::renderedOnWhite(object, QSize(200, 60));
}

// One way of changing a style: a name that ends the instance's name, and the change itself.
struct Change {
    const char *name;
    std::function<void(VRStyle &)> apply;
};

class RastGroupSharing : public ::testing::TestWithParam<Change>
{
};

} // namespace

TEST(RastGroup, StylesReadAlikeShareTheirRenderersAndDrawAndSaveAsBefore)
{
    AlikeStyles doc;
    ASSERT_EQ(doc.shapes.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(doc.style(i).sharesRenderers()) << i;
        EXPECT_EQ(doc.style(i).countOfClients(), 1) << i;
    }
    EXPECT_NE(doc.style(0).uniqueKey(), doc.style(1).uniqueKey());
    // Styles 0 and 2 hold the very same first renderer object, not equal copies.
    EXPECT_EQ(doc.style(0).members().constFirst(), doc.style(2).members().constFirst());
    // Reading colours and widths leaves them shared.
    EXPECT_EQ(doc.style(1).fillColour(), QColor(Qt::blue));
    EXPECT_EQ(doc.style(1).strokeColour(), QColor(Qt::black));
    EXPECT_DOUBLE_EQ(doc.style(1).strokeWidth(), 2.0);
    EXPECT_DOUBLE_EQ(doc.style(1).maxStrokeWidth(), 2.0);
    EXPECT_TRUE(doc.style(1).hasFill());
    EXPECT_TRUE(doc.style(1).hasStroke());
    EXPECT_TRUE(doc.style(1).sharesRenderers());
    EXPECT_FALSE(picture(*doc.shapes.at(0)).isNull());
    // Saving the read document must give the same bytes as the first save.
    EXPECT_EQ(VRArchiver::documentData(*doc.drawing), doc.saved);
    EXPECT_TRUE(doc.style(1).sharesRenderers());

    // Copies, equality and a file's later reading see the same renderers.
    EXPECT_TRUE(doc.style(0).isEqual(doc.style(1)));
    // A copy stands alone and does not share, yet looks the same as the style it came from.
    const VRStyleRef copy = doc.style(0).copy();
    EXPECT_FALSE(copy->sharesRenderers());
    EXPECT_EQ(look(*copy), look(doc.style(0)));
}

TEST(RastGroup, RenderersWhoseDrawingDependsOnTheirStyleAreNotShared)
{
    auto made = std::make_unique<VRDrawing>();
    auto *layer = made->activeLayerOfClass<VRObjectDrawingLayer>();
    for (int i = 0; i < 2; ++i) {
        auto shape = VRDrawableShape::shapeWithRect(QRectF(i * 60, 0, 50, 40));
        auto style = VRStyle::styleWithFillColour(Qt::blue, Qt::black, 2.0);
        // Each style gets a connector style renderer besides its fill and stroke; after reading,
        // neither style shares.
        style->addRenderer(std::make_shared<QntConnectorStyle>());
        shape->setStyle(style);
        layer->addObject(shape);
    }
    auto read = VRArchiver::drawingFromData(VRArchiver::documentData(*made));
    ASSERT_TRUE(read.ok()) << read.errorMessage().toStdString();
    for (const VRObjectRef &shape :
         read.value()->activeLayerOfClass<VRObjectDrawingLayer>()->objects())
        EXPECT_FALSE(shape->style()->sharesRenderers());
}

TEST_P(RastGroupSharing, ChangingOneStyleLeavesTheOthersAloneAndUndoes)
{
    AlikeStyles doc;
    const QJsonObject before = look(doc.style(0));
    const QImage firstBefore = picture(*doc.shapes.at(0));
    const QImage secondBefore = picture(*doc.shapes.at(1));

    // Only the middle style is changed; styles 0 and 2 still share.
    GetParam().apply(doc.style(1));
    doc.drawing->undoManager()->closeOpenGroups();

    EXPECT_FALSE(doc.style(1).sharesRenderers());
    EXPECT_NE(look(doc.style(1)), before);
    EXPECT_EQ(look(doc.style(0)), before);
    EXPECT_EQ(look(doc.style(2)), before);
    EXPECT_EQ(picture(*doc.shapes.at(0)), firstBefore);
    // Every renderer of the changed style must point back to that style, not to the group it left.
    for (const VRRendererRef &r : doc.style(1).members())
        EXPECT_EQ(r->style(), &doc.style(1));

    // The change must have made an undo step, and undoing it restores both the record and the
    // drawing of shape 1.
    ASSERT_TRUE(doc.drawing->undoManager()->canUndo());
    doc.drawing->undoManager()->undo();
    EXPECT_EQ(look(doc.style(1)), before);
    EXPECT_EQ(picture(*doc.shapes.at(1)), secondBefore);
    EXPECT_EQ(look(doc.style(0)), before);

    // The last style still sharing takes the shared renderers over.
    GetParam().apply(doc.style(0));
    GetParam().apply(doc.style(2));
    EXPECT_FALSE(doc.style(2).sharesRenderers());
    for (const VRRendererRef &r : doc.style(2).members())
        EXPECT_EQ(r->style(), &doc.style(2));
}

// Twelve changes go through setters, through accessors that hand out a renderer to modify (fill,
// stroke, rendererAtIndex, renderList, renderersOfClass), and through adding, removing and moving
// renderers.
INSTANTIATE_TEST_SUITE_P(
    EveryWayIn, RastGroupSharing,
    ::testing::Values(
        Change{"FillColour", [](VRStyle &s) { s.setFillColour(Qt::red); }},
        Change{"StrokeColour", [](VRStyle &s) { s.setStrokeColour(Qt::green); }},
        Change{"StrokeWidth", [](VRStyle &s) { s.setStrokeWidth(5.0); }},
        Change{"Fill", [](VRStyle &s) { s.fill()->setColour(Qt::yellow); }},
        Change{"Stroke", [](VRStyle &s) { s.stroke()->setWidth(7.0); }},
        Change{"RendererAtIndex", [](VRStyle &s) { s.rendererAtIndex(0)->setEnabled(false); }},
        Change{"RenderList", [](VRStyle &s) { s.renderList().constLast()->setEnabled(false); }},
        Change{"RenderersOfClass",
               [](VRStyle &s) { s.renderersOfClass<VRStroke>().constFirst()->setWidth(3.0); }},
        Change{"AddRenderer",
               [](VRStyle &s) { s.addRenderer(VRStroke::strokeWithWidth(4.0, Qt::red)); }},
        Change{"RemoveRenderer", [](VRStyle &s) { s.removeRenderer(s.rendererAtIndex(0).get()); }},
        Change{"MoveRenderer", [](VRStyle &s) { s.moveRendererAtIndex(0, 1); }},
        Change{"RemoveRenderersOfClass",
               [](VRStyle &s) { s.removeRenderersOfClass(VRFill::staticClass(), true); }}),
    [](const auto &info) { return std::string(info.param.name); });

// A style keeps its clients once each, in the order they took it, whichever leaves.
TEST(VRStyle, ClientsAreKeptOnceEachInTheOrderTheyCame)
{
    const auto style = VRStyle::styleWithFillColour(Qt::red, Qt::black, 1.0);
    VRDrawableShape a, b, c;
    using Clients = QList<VRDrawableObject *>;
    EXPECT_EQ(style->countOfClients(), 0);
    // a, b, a, c, b arrive; the repeats are ignored, leaving a, b, c.
    for (VRDrawableObject *client : {&a, &b, &a, &c, &b})
        style->addClient(client);
    // A null client is ignored.
    style->addClient(nullptr);
    EXPECT_EQ(style->clients(), (Clients{&a, &b, &c}));
    EXPECT_EQ(style->countOfClients(), 3);
    const struct {
        VRDrawableObject *leaving;
        Clients left;
    } steps[] = {{&a, {&b, &c}}, {nullptr, {&b, &c}}, {&c, {&b}}, {&c, {&b}}, {&b, {}}};
    for (const auto &step : steps) {
        style->removeClient(step.leaving);
        EXPECT_EQ(style->clients(), step.left);
        EXPECT_EQ(style->countOfClients(), step.left.size());
    }
    // Once the list is empty, clients are kept again in the order they now arrive: c before a.
    style->addClient(&c);
    style->addClient(&a);
    EXPECT_EQ(style->clients(), (Clients{&c, &a}));
}
