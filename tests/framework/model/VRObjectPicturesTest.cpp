// Zoomed out on screen, a layer draws its small objects that show a text from kept pictures of
// their pixels: what shows is what drawing them shows, and a picture is made again whenever what
// it shows would change.
#include "framework/model/QntElement.h"
#include "framework/model/QntTextShape.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/styles/VRStyle.h"

#include "common/GoldenPicture.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// A drawing of small elements with texts, at places a fraction of a unit off whole ones.
struct Elements {
    VRDrawing drawing;
    VRObjectDrawingLayer *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
    QList<std::shared_ptr<QntElement>> elements;

    Elements()
    {
        const QColor fills[] = {QColor(255, 244, 214), QColor(221, 238, 255),
                                QColor(228, 247, 228)};
        for (int k = 0; k < 3; ++k) {
            const QRectF frame(20.3 + k * 90.7, 30.6 + k * 41.3, 60, 40);
            auto contour = VRDrawableShape::shapeWithRect(frame);
            contour->setStyle(VRStyle::styleWithFillColour(fills[k], QColor(40, 40, 40), 1.0));
            auto element =
                QntElement::createWithObjects({contour}, QStringLiteral("e"), frame.size());
            element->addTextShape();
            element->text()->setString(QStringLiteral("Element %1").arg(k));
            elements.append(element);
        }
        layer->addObjectsFromArray({elements.begin(), elements.end()});
    }

    // The layer drawn as a view draws it at that scale, the drawing's origin `at` device pixels
    // into the picture; printing draws every object as it is, with no picture kept.
    QImage draw(double scale, QPointF at = {}, bool printing = false) const
    {
        QImage image(100, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                         | QPainter::SmoothPixmapTransform);
        p.translate(at);
        p.scale(scale, scale);
        layer->render(p, printing);
        return image;
    }
};

// As a picture test accepts: at most 0.5 % of the pixels differ by more than a shade.
qint64 accepted(const QImage &image)
{
    return qint64(image.width()) * image.height() / 200;
}

TEST(ObjectPictures, ZoomedOutSmallObjectsShowAsDrawn)
{
    for (const double scale : {0.25, 0.33, 0.42})
        for (const QPointF at : {QPointF(), QPointF(0.3, 0.55), QPointF(-7.8, 3.25)}) {
            SCOPED_TRACE(std::to_string(scale) + " at " + std::to_string(at.x()));
            Elements elements;
            const QImage drawn = elements.draw(scale, at, true);
            // Made, then drawn from the kept pictures.
            for (int k = 0; k < 2; ++k) {
                EXPECT_LE(qnt::test::differingPixels(elements.draw(scale, at), drawn, 2),
                          accepted(drawn));
                EXPECT_EQ(elements.layer->countOfKeptPictures(), 3);
            }
        }
}

// Objects too small to show more are drawn as their outlines in whole pixels: from their
// pictures, on the very pixels the screen draws them on without pictures (the selection). All lie
// inside the picture here: one reaching past its left or top edge may come out a pixel otherwise
// along that edge, where the painter cuts it off.
TEST(ObjectPictures, SimpleOutlinesShowOnTheirPixels)
{
    VRDrawing drawing;
    auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
    VRObjectList shapes;
    for (int k = 0; k < 60; ++k) {
        const QRectF frame(3.1 + (k % 10) * 27.37, 2.7 + (k / 10) * 23.83, 19.5 + k % 3, 13.25);
        auto shape =
            VRDrawableShape::shapeWithRect(frame, k % 3 == 0 ? VRDrawableShape::unitOvalAtOrigin()
                                                             : VRDrawableShape::unitRectAtOrigin());
        shape->setStyle(
            VRStyle::styleWithFillColour(QColor::fromHsv(k * 6, 90, 240), Qt::black, 1.0));
        shapes.append(shape);
    }
    layer->addObjectsFromArray(shapes);
    const auto draw = [&](double scale, QPointF at) {
        QImage image(140, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        p.translate(at);
        p.scale(scale, scale);
        layer->render(p, false);
        return image;
    };
    for (const double scale : {0.25, 0.33, 0.42})
        for (const QPointF at : {QPointF(), QPointF(0.5, 0.25), QPointF(7.3, 3.5)}) {
            SCOPED_TRACE(std::to_string(scale) + " at " + std::to_string(at.x()));
            layer->selectAll();
            const QImage unpictured = draw(scale, at);
            layer->deselectAll();
            for (int k = 0; k < 2; ++k)
                EXPECT_EQ(qnt::test::differingPixels(draw(scale, at), unpictured, 1), 0);
            EXPECT_EQ(layer->countOfKeptPictures(), shapes.size());
        }
}

// An element changed while it shows zoomed out shows changed: its picture is never shown again.
TEST(ObjectPictures, AChangedObjectShowsChanged)
{
    const struct {
        const char *change;
        std::function<void(QntElement &)> make;
    } changes[] = {
        {"fill", [](QntElement &e) { e.groupObjects().first()->style()->setFillColour(Qt::red); }},
        {"outline", [](QntElement &e) { e.groupObjects().first()->style()->setStrokeWidth(6); }},
        {"text", [](QntElement &e) { e.text()->setString(QStringLiteral("WWWWWWW")); }},
        {"text size", [](QntElement &e) { e.text()->setFontSize(30); }},
        {"moved a fraction",
         [](QntElement &e) { e.setLocation(e.location() + QPointF(1.3, 2.7)); }},
        {"moved far", [](QntElement &e) { e.setLocation(e.location() + QPointF(40, 0)); }},
        {"resized", [](QntElement &e) { e.setSize(QSizeF(80, 30)); }},
        {"highlighted", [](QntElement &e) { e.setHighlightedForConnectorSnapping(true); }},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.change);
        Elements elements;
        const QImage before = elements.draw(0.25);
        ASSERT_EQ(elements.layer->countOfKeptPictures(), 3);
        c.make(*elements.elements.at(1));
        const QImage after = elements.draw(0.25);
        EXPECT_GT(qnt::test::differingPixels(after, before, 2), 0);
        EXPECT_LE(qnt::test::differingPixels(after, elements.draw(0.25, {}, true), 2),
                  accepted(after));
    }
    // Zoomed or moved by a fraction of a pixel, the pictures are made again too.
    for (const auto &[scale, at] : {std::pair{0.3, QPointF()}, std::pair{0.25, QPointF(0.5, 0)}}) {
        Elements elements;
        const QImage before = elements.draw(0.25);
        const QImage after = elements.draw(scale, at);
        EXPECT_GT(qnt::test::differingPixels(after, before, 2), 0);
        EXPECT_LE(qnt::test::differingPixels(after, elements.draw(scale, at, true), 2),
                  accepted(after));
    }
}

// Pictures are kept only of small objects on screen below half size, never of the selection nor
// when printing, and are forgotten with the objects that leave the layer.
TEST(ObjectPictures, KeptOnlyWhereTheyAreShownAgain)
{
    const struct {
        const char *view;
        double scale;
        bool printing;
        int selected;
        int kept;
    } views[] = {
        {"a quarter", 0.25, false, 0, 3}, {"two selected", 0.25, false, 2, 1},
        {"printed", 0.25, true, 0, 0},    {"half size", 0.5, false, 0, 0},
        {"closer", 1.0, false, 0, 0},
    };
    for (const auto &v : views) {
        SCOPED_TRACE(v.view);
        Elements elements;
        for (int k = 0; k < v.selected; ++k)
            elements.layer->addObjectToSelection(elements.elements.at(k));
        elements.draw(v.scale, {}, v.printing);
        EXPECT_EQ(elements.layer->countOfKeptPictures(), v.kept);
    }
    Elements elements;
    elements.draw(0.25);
    elements.layer->removeObject(elements.elements.at(0));
    EXPECT_EQ(elements.layer->countOfKeptPictures(), 2);
}

} // namespace
