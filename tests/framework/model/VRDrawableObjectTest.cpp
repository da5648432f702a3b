// An object's outer bounds, which the layer's index is built on before anything is measured
// exactly, hold its exact bounds whatever it is, however it is stroked, shadowed and turned.
#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorEndPoint.h"
#include "framework/model/QntElement.h"
#include "framework/model/VRDrawablePath.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/model/VRShapeGroup.h"
#include "framework/model/VRTextBlock.h"
#include "framework/styles/VRShadow.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStyle.h"
#include "framework/styles/VRTextAdornment.h"

#include <QPainterPath>

#include <gtest/gtest.h>

#include <functional>

namespace {

// One way of dressing an object. The name appears only in trace messages; the width goes to the
// style's own stroke; shadow and label each add one more renderer.
struct Styling {
    const char *name;
    double strokeWidth;
    bool shadow;
    bool label;
};

// Builds a filled style with a black stroke of the given width. A shadow adds a second, blue
// stroke carrying a shadow, and a label adds a text adornment meant to be wider than its shape, so
// its ink passes the shape's edges.
VRStyleRef styled(const Styling &styling)
{
    auto style =
        VRStyle::styleWithFillColour(QColor(200, 220, 250), Qt::black, styling.strokeWidth);
    if (styling.shadow) {
        // The shadowed stroke is at least 1 wide, so a 0.5 width would become 1.0, while 3.0 and
        // 9.0 keep their own value.
        auto stroke = VRStroke::strokeWithWidth(std::max(1.0, styling.strokeWidth), Qt::blue);
        stroke->setShadow(VRShadow(Qt::black, 6.0, 9.0, 225.0));
        style->addRenderer(stroke);
    }
    if (styling.label) {
        auto text = std::make_shared<VRTextAdornment>();
        text->setLabel(QStringLiteral("A label wider than its shape, Wj"));
        style->addRenderer(text);
    }
    return style;
}

// The loop starts and ends at (0, -0.5). Its control points, such as (0.9, -0.9) and (-1.1, -0.6),
// lie outside the curve itself.
QPainterPath starUnitPath()
{
    // Curves whose control points reach past the unit square.
    QPainterPath path;
    path.moveTo(0, -0.5);
    path.cubicTo(0.9, -0.9, 0.2, 0.1, 0.5, 0.5);
    path.quadTo(0, 1.2, -0.5, 0.5);
    path.cubicTo(-0.7, 0.1, -1.1, -0.6, 0, -0.5);
    return path;
}

using Maker = std::function<VRObjectRef(const Styling &, VRObjectDrawingLayer &)>;

// Pairs a trace name with a maker. The maker gets the layer because the connector maker adds its
// object to the layer itself, before adding its skin.
struct Kind {
    const char *name;
    Maker make;
};

// Every maker places its object on the same 90 by 50 frame at (100, 80), so the seven kinds differ
// only in what they are.
QList<Kind> kinds()
{
    const QRectF frame(100, 80, 90, 50);
    return {
        {"rectangle",
         [=](const Styling &s, VRObjectDrawingLayer &) {
             auto shape = VRDrawableShape::shapeWithRect(frame);
             shape->setStyle(styled(s));
             return shape;
         }},
        {"oval",
         [=](const Styling &s, VRObjectDrawingLayer &) {
             auto shape =
                 VRDrawableShape::shapeWithRect(frame, VRDrawableShape::unitOvalAtOrigin());
             shape->setStyle(styled(s));
             return shape;
         }},
        {"curved shape",
         [=](const Styling &s, VRObjectDrawingLayer &) {
             auto shape = VRDrawableShape::shapeWithRect(frame, starUnitPath());
             shape->setStyle(styled(s));
             return shape;
         }},
        {"curved path",
         [=](const Styling &s, VRObjectDrawingLayer &) {
             QPainterPath path;
             path.moveTo(100, 80);
             // The control points (260, 20) and (40, 200) lie past the end points, so the curve's
             // box is smaller than its control-point box.
             path.cubicTo(260, 20, 40, 200, 190, 130);
             auto object = VRDrawablePath::drawablePathWithBezierPath(path);
             object->setStyle(styled(s));
             return object;
         }},
        {"group",
         [=](const Styling &s, VRObjectDrawingLayer &) {
             auto a = VRDrawableShape::shapeWithRect(frame, starUnitPath());
             a->setStyle(styled(s));
             // The second member is moved by (70, 40), so the group's bounds are wider than either
             // member's.
             auto b = VRDrawableShape::shapeWithRect(frame.translated(70, 40),
                                                     VRDrawableShape::unitOvalAtOrigin());
             b->setStyle(styled(s));
             return VRShapeGroup::groupWithObjects({a, b});
         }},
        {"element with a text",
         [=](const Styling &s, VRObjectDrawingLayer &) {
             auto contour = VRDrawableShape::shapeWithRect(frame);
             contour->setID(QStringLiteral("contour"));
             contour->setStyle(styled(s));
             auto element =
                 QntElement::createWithObjects({contour}, QStringLiteral("e"), frame.size());
             element->addTextShape();
             element->text()->setString(QStringLiteral("Element with a long name Wj"));
             return element;
         }},
        {"connector with arrowheads and a label",
         [=](const Styling &s, VRObjectDrawingLayer &layer) {
             auto connector = std::make_shared<QntConnector>();
             connector->setMode(2);
             connector->setEnds(frame.topLeft(), frame.bottomRight() + QPointF(60, 30));
             layer.addObject(connector);
             connector->addSkin({{QStringLiteral("startArrowheadId"), QStringLiteral("a1")},
                                 {QStringLiteral("endArrowheadId"), QStringLiteral("a1")}});
             // The connector's style never gets the text adornment; when a label is asked for, it
             // is set as the connector's own text block instead.
             connector->setStyle(styled({s.name, s.strokeWidth, s.shadow, false}));
             if (s.label) {
                 VRTextBlock label;
                 label.setPlainText(QStringLiteral("a connector's label"));
                 connector->setLabel(label);
             }
             return connector;
         }},
    };
}

TEST(ObjectBounds, OuterBoundsHoldTheExactBounds)
{
    const QList<Styling> stylings = {{"hairline", 0.5, false, false},
                                     {"thick", 12.0, false, false},
                                     {"shadowed", 3.0, true, false},
                                     {"labelled", 1.0, false, true},
                                     {"thick, shadowed and labelled", 9.0, true, true}};
    // Counts the combinations that reach the end. The final check confirms all 7 kinds times 5
    // stylings times 5 angles, 175 in all, ran.
    int compared = 0;
    for (const Kind &kind : kinds())
        for (const Styling &styling : stylings)
            for (const double degrees : {0.0, 30.0, 90.0, 145.0, -60.0}) {
                SCOPED_TRACE(std::string(kind.name) + ", " + styling.name + ", "
                             + std::to_string(degrees) + " degrees");
                VRObjectDrawingLayer layer;
                const VRObjectRef object = kind.make(styling, layer);
                // The connector is already in the layer, so only the other kinds are added here.
                if (!object->layer())
                    layer.addObject(object);
                // Converts degrees to radians, for example 30 to about 0.5236 and -60 to about
                // -1.0472.
                object->setAngle(degrees * M_PI / 180.0);
                if (kind.name == std::string("connector with arrowheads and a label")) {
                    // Confirms the skin really gave the connector an arrowhead, so the arrowhead's
                    // ink is part of what is measured.
                    ASSERT_NE(static_cast<QntConnector &>(*object).endEndPoint()->arrow(), nullptr);
                }
                // Asked first, as the index asks before anything is drawn.
                const QRectF outer = object->outerBounds();
                const QRectF exact = object->bounds();
                // A non-empty exact box keeps the containment checks below from passing on
                // nothing.
                ASSERT_FALSE(exact.isEmpty());
                // Each edge may touch but not cross: the outer box must contain the exact one.
                EXPECT_LE(outer.left(), exact.left());
                EXPECT_LE(outer.top(), exact.top());
                EXPECT_GE(outer.right(), exact.right());
                EXPECT_GE(outer.bottom(), exact.bottom());
                // Once measured, the exact bounds are the outer ones.
                EXPECT_EQ(object->outerBounds(), exact);
                ++compared;
            }
    EXPECT_EQ(compared, 7 * 5 * 5);
}

} // namespace

namespace {

// A large layer's objects, many of them sharing one style with a rich text and a label.
VRObjectList manyObjects(VRObjectDrawingLayer &layer)
{
    // One style is shared by every fifth object that is not a group or an element. Its rich-text
    // adornment is added before any object takes it.
    auto shared = styled({"shared", 2.0, true, true});
    auto rich = std::make_shared<VRTextAdornment>();
    rich->setRichText(QStringLiteral("<b>Bold</b> and <i>italic</i> Wj"));
    shared->addRenderer(rich);
    const QList<Kind> all = kinds();
    VRObjectList objects;
    // Cycles through the seven kinds: k = 5 is an element and keeps its own style, while k = 10 is
    // a curved path and takes the shared style.
    for (int k = 0; k < 2600; ++k) {
        const Kind &kind = all.at(k % all.size());
        // Widths run from 1 to 4, a shadow every third, a label every second. For example, k = 7
        // gives width 4, no shadow and no label.
        const VRObjectRef object = kind.make({"own", 1.0 + k % 4, k % 3 == 0, k % 2 == 0}, layer);
        if (k % 5 == 0 && kind.name != std::string("group")
            && kind.name != std::string("element with a text"))
            object->setStyle(shared);
        // Lays the objects out in rows of 50, 200 apart across and 150 down: k = 51 is moved by
        // (200, 150).
        object->setLocation(object->location() + QPointF((k % 50) * 200, (k / 50) * 150));
        // Angles step by 0.4 radians, from 0 up to 2.4.
        object->setAngle((k % 7) * 0.4);
        objects.append(object);
    }
    // Added after all are made; connectors already joined the layer in their maker and are
    // skipped.
    for (const VRObjectRef &object : std::as_const(objects))
        if (!object->layer())
            layer.addObject(object);
    return objects;
}

// Builds two identical layers. The first is measured object by object; the second is measured only
// by building its index. Both must give the same bounds.
TEST(ObjectBounds, ObjectsMeasuredTogetherForTheIndexGetTheBoundsEachGetsAlone)
{
    VRObjectDrawingLayer alone;
    const VRObjectList measuredAlone = manyObjects(alone);
    QList<QRectF> expected;
    for (const VRObjectRef &object : measuredAlone)
        expected.append(object->outerBounds());

    VRObjectDrawingLayer together;
    const VRObjectList measuredTogether = manyObjects(together);
    // Asking where nothing is builds the index on every object's outer bounds.
    EXPECT_EQ(together.hitTest(QPointF(-1e5, -1e5)), nullptr);
    ASSERT_EQ(measuredTogether.size(), expected.size());
    for (qsizetype i = 0; i < measuredTogether.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(measuredTogether.at(i)->outerBounds(), expected.at(i));
        EXPECT_EQ(measuredTogether.at(i)->bounds(), measuredAlone.at(i)->bounds());
    }
    // A query covering the whole layer must find every object once.
    EXPECT_EQ(together.objectsInRect(QRectF(-1e6, -1e6, 2e6, 2e6)).size(), measuredTogether.size());
}

// A member's bounds follow its group when the group is only moved, whichever of them were
// measured before: none, the outer ones or the exact ones.
void expectNear(const QRectF &actual, const QRectF &expected)
{
    // Moving by (35, -15) may round coordinates, so edges are compared within 1e-9 rather than
    // exactly.
    EXPECT_NEAR(actual.left(), expected.left(), 1e-9);
    EXPECT_NEAR(actual.top(), expected.top(), 1e-9);
    EXPECT_NEAR(actual.right(), expected.right(), 1e-9);
    EXPECT_NEAR(actual.bottom(), expected.bottom(), 1e-9);
}

TEST(ObjectBounds, MembersOfAMovedGroupKeepWhatWasMeasuredInTheirNewPlace)
{
    // Which of the member's measures is cached when its group moves.
    enum class Measured { Nothing, Outer, Exact };
    for (const Measured measured : {Measured::Nothing, Measured::Outer, Measured::Exact}) {
        SCOPED_TRACE(int(measured));
        VRObjectDrawingLayer layer;
        auto member = VRDrawableShape::shapeWithRect(QRectF(10, 20, 60, 40));
        member->setStyle(styled({"thick, shadowed", 9.0, true, false}));
        const VRObjectRef group = VRShapeGroup::groupWithObjects({member});
        layer.addObject(group);
        // Both measures are taken once as the reference, then the cache is cleared so that only
        // the chosen measure is held when the group moves.
        const QRectF outerBefore = member->outerBounds();
        const QRectF exactBefore = member->bounds();
        member->invalidateBoundsCache();
        if (measured == Measured::Outer)
            member->outerBounds();
        else if (measured == Measured::Exact)
            member->bounds();
        group->setLocation(group->location() + QPointF(35, -15));
        // When the exact bounds were measured first, the outer bounds already equal them.
        // Otherwise the outer bounds are the earlier outer ones, moved by (35, -15).
        expectNear(member->outerBounds(),
                   (measured == Measured::Exact ? exactBefore : outerBefore).translated(35, -15));
        expectNear(member->bounds(), exactBefore.translated(35, -15));
        // After the exact bounds are asked for, the outer bounds must agree with them, whichever
        // branch ran.
        EXPECT_EQ(member->outerBounds(), member->bounds());
    }
}

} // namespace
