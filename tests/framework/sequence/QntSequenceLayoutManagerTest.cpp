/*
 * Runs the sequence layout manager end to end and checks what it puts into a drawing. Each test
 * lays out a diagram through the Laid helper, which owns a fresh drawing and reruns the manager on
 * it. The objects the layout adds are then found again in the drawing's active object layer by the
 * ID strings stored on them. The tests check spacing, message order, frame containment and label
 * overlap, as well as the looks restored from the drawing's style map and the fallback for bad
 * options. They also check how lifelines, message ends and frames follow when a header or frame is
 * moved.
 */
#include "framework/sequence/QntSequenceLayoutManager.h"

#include "framework/base/VRConstants.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorEndPoint.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntUMLSequenceElement.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/sequence/ISDiagram.h"
#include "framework/styles/VRArrowStroke.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Three timelines with a call, a response, a message to self, an alternative with two
// conditions and a loop.
std::shared_ptr<ISDiagram> scenario()
{
    auto d = std::make_shared<ISDiagram>("SequenceDiagram");
    ISTimeline *a = d->timelineWithName("A");
    ISTimeline *b = d->timelineWithName("B");
    ISTimeline *c = d->timelineWithName("C");
    // The IDs set here are the values the layout stores under SEQUENCE_DIAGRAM_CONNECTOR_ID and
    // SEQUENCE_DIAGRAM_ELEMENT_ID, so every lookup in the tests below depends on them.
    d->messageFromTimeline(a, b, "login(user, password)")->setID("m1");
    ISMessage *ok = d->messageFromTimeline(b, a, "session");
    ok->setID("m2");
    // Line type 1 is what makes m2 a response: the first test expects m2 dashed and m1 solid, with
    // different arrowheads.
    ok->setLineType(1);
    d->messageFromTimeline(b, b, "check rights")->setID("m3");
    ISAlternatives *alt = d->alternativeWithName("Alternative");
    alt->setID("alt");
    // Messages added after a condition belong to it: the first test expects c2's top to lie below
    // m4 and above m5.
    alt->alternativeConditionWithName("allowed")->setID("c1");
    alt->messageFromTimeline(b, c, "store()")->setID("m4");
    alt->alternativeConditionWithName("refused")->setID("c2");
    ISMessage *error = alt->messageFromTimeline(b, a, "error");
    error->setID("m5");
    error->setLineType(1);
    ISLoop *loop = d->loopWithName("Loop", 3);
    loop->setID("loop");
    loop->messageFromTimeline(a, c, "poll()")->setID("m6");
    return d;
}

// Maps timeline names to the titles shown in their headers; every layout here is given this map.
const QVariantMap kTitles{{"A", "Client"}, {"B", "Server"}, {"C", "Database"}};

// Owns one drawing and keeps the objects the last layout returned; layOut can run again on the
// same drawing, adding to the same layer.
struct Laid {
    std::unique_ptr<VRDrawing> drawing = std::make_unique<VRDrawing>();
    VRObjectList objects;

    VRObjectDrawingLayer *layer() const
    {
        return drawing->activeLayerOfClass<VRObjectDrawingLayer>();
    }
    // The default diagram argument is evaluated on every call, so each layout gets a freshly built
    // scenario. Closing the open undo groups turns the layout into one finished undo step, which
    // the first test undoes.
    void layOut(const QVariantMap &options = {}, std::shared_ptr<ISDiagram> diagram = scenario())
    {
        QntSequenceLayoutManager manager;
        manager.setDiagram(std::move(diagram));
        objects = manager.performDrawingOnDrawing(drawing.get(), kTitles, options);
        drawing->undoManager()->closeOpenGroups();
    }
    // Scans the active layer in order and returns the first object whose string under key equals
    // value, or nullptr when none matches, so the two casting helpers below also return null for
    // an unknown ID.
    VRObjectRef tagged(const QString &key, const QString &value) const
    {
        for (const VRObjectRef &o : layer()->objects())
            if (o->stringForKey(key) == value)
                return o;
        return nullptr;
    }
    std::shared_ptr<QntConnector> message(const QString &id) const
    {
        return std::dynamic_pointer_cast<QntConnector>(tagged("SEQUENCE_DIAGRAM_CONNECTOR_ID", id));
    }
    std::shared_ptr<QntElement> element(const QString &id) const
    {
        return std::dynamic_pointer_cast<QntElement>(tagged("SEQUENCE_DIAGRAM_ELEMENT_ID", id));
    }
};

// Centres the label's natural size on the connector's label position, giving the box the label
// covers on the page.
QRectF labelRect(const QntConnector &c)
{
    QRectF r(QPointF(), c.label().naturalSize(0));
    r.moveCenter(c.labelPosition());
    return r;
}

// Where an element's text shows: its natural size at the text frame's top left.
QRectF textRect(const QntElement &e)
{
    const QRectF frame = e.text()->bounds();
    return QRectF(frame.topLeft(), e.text()->textBlock().naturalSize(0));
}

} // namespace

TEST(QntSequenceLayoutManager, LaysTheScenarioOutAsAUserWouldAccept)
{
    Laid laid;
    laid.layOut();

    // Lifelines, evenly spaced, under their headers.
    QList<double> xs;
    for (const QString id : {"A", "B", "C"}) {
        auto lifeline = std::dynamic_pointer_cast<QntConnector>(
            laid.tagged("SEQUENCE_DIAGRAM_TIMELINE_ID", id));
        ASSERT_NE(lifeline, nullptr) << id.toStdString();
        EXPECT_EQ(lifeline->mode(), 2);
        xs << lifeline->path().boundingRect().center().x();
    }
    // Spacing must match within 0.01 and exceed 160, the default header width that the defaults
    // test expects.
    EXPECT_NEAR(xs[1] - xs[0], xs[2] - xs[1], 0.01);
    EXPECT_GT(xs[1] - xs[0], 160.0);
    int headers = 0;
    for (const VRObjectRef &o : laid.layer()->objects())
        if (o->isMemberOf<QntUMLSequenceElement>()) {
            ++headers;
            EXPECT_TRUE(o->hasMetadataForKey("SEQ"));
        }
    EXPECT_EQ(headers, 3);

    // Messages top to bottom in model order; a self message loops on its lifeline.
    double lastY = -1;
    // Each message must start below the previous one's bottom, so no two message boxes share a
    // vertical range; lastY starts at -1 so m1 may start at y 0.
    for (const QString id : {"m1", "m2", "m3", "m4", "m5", "m6"}) {
        auto m = laid.message(id);
        ASSERT_NE(m, nullptr) << id.toStdString();
        const QRectF r = m->path().boundingRect();
        EXPECT_GT(r.top(), lastY) << id.toStdString();
        lastY = r.bottom();
    }
    const QRectF self = laid.message("m3")->path().boundingRect();
    // The self message's box starts on B's lifeline and must be taller than 10 to read as a loop.
    EXPECT_NEAR(self.left(), xs[1], 0.01);
    EXPECT_GT(self.height(), 10.0);

    // Responses are dashed with an open arrowhead; calls solid and filled.
    const auto strokeOf = [](const QntConnector &c) {
        return dynamic_cast<VRArrowStroke *>(c.style()->stroke());
    };
    // The assert guards the dereferences below, because a stroke that is not an arrow stroke casts
    // to null.
    ASSERT_NE(strokeOf(*laid.message("m2")), nullptr);
    EXPECT_EQ(strokeOf(*laid.message("m2"))->arrowHeadAtEnd(), 11);
    EXPECT_NE(strokeOf(*laid.message("m2"))->dash(), nullptr);
    EXPECT_EQ(strokeOf(*laid.message("m1"))->arrowHeadAtEnd(), 1);
    EXPECT_EQ(strokeOf(*laid.message("m1"))->dash(), nullptr);

    // Frames hold exactly their messages.
    const QRectF alt = laid.element("alt")->logicalBounds();
    const QRectF loop = laid.element("loop")->logicalBounds();
    // Connector bounds are compared with frame logical bounds: only m4 and m5 lie inside alt, only
    // m6 inside loop, and messages outside alt may not even touch it.
    for (const QString id : {"m1", "m2", "m3", "m4", "m5", "m6"}) {
        const QRectF r = laid.message(id)->bounds();
        EXPECT_EQ(alt.contains(r), id == "m4" || id == "m5") << id.toStdString();
        EXPECT_EQ(loop.contains(r), id == "m6") << id.toStdString();
        if (id != "m4" && id != "m5") {
            EXPECT_FALSE(alt.intersects(r)) << id.toStdString();
        }
    }
    EXPECT_FALSE(alt.intersects(loop));
    ASSERT_NE(laid.element("c1"), nullptr);
    ASSERT_NE(laid.element("c2"), nullptr);
    EXPECT_LT(laid.element("c2")->logicalBounds().top(), laid.message("m5")->bounds().top());
    EXPECT_GT(laid.element("c2")->logicalBounds().top(), laid.message("m4")->bounds().bottom());

    // No label overlaps another label, a frame's title or a condition.
    QList<QRectF> labels;
    for (const QString id : {"m1", "m2", "m3", "m4", "m5", "m6"})
        labels << labelRect(*laid.message(id));
    for (const QString id : {"alt", "loop", "c1", "c2"})
        labels << textRect(*laid.element(id));
    // Checks every pair of the ten rectangles: indices 0 to 5 are the labels of m1 to m6, and 6 to
    // 9 are the texts of alt, loop, c1 and c2.
    for (int i = 0; i < labels.size(); ++i)
        for (int j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(labels[i].intersects(labels[j])) << i << " and " << j;

    // Everything fits the drawing, and everything is one undo step.
    const QRectF paper(QPointF(0, 0), laid.drawing->drawingSize());
    // Only the objects the layout returned are checked against the page.
    for (const VRObjectRef &o : laid.objects)
        EXPECT_TRUE(paper.contains(o->bounds()));
    EXPECT_EQ(laid.drawing->undoManager()->undoActionName(), "Sequence Layout");
    // One undo empties the layer, which holds only if the whole layout was recorded as a single
    // group.
    laid.drawing->undoManager()->undo();
    EXPECT_TRUE(laid.layer()->objects().isEmpty());
}

TEST(QntSequenceLayoutManager, GivesRegeneratedObjectsTheLooksTheDrawingRemembers)
{
    Laid laid;
    // The map is a reference into the drawing, so entries inserted before layOut are the looks the
    // manager reads.
    QVariantMap &looks = laid.drawing->sequenceStyleDic();
    VRStyleRef red = VRStyle::styleWithFillColour(Qt::white, Qt::red, 3);
    VRStyleRef green = VRStyle::styleWithFillColour(Qt::white, Qt::green, 2);
    VRStyleRef blue = VRStyle::styleWithFillColour(Qt::white, Qt::blue, 2);
    looks.insert("m1", QVariant::fromValue(red));
    // Placement for a connector sits under its ID plus -CONNECTOR_PROPERTIES; because LayoutMode
    // is present, each offset and the alignment below is expected to be applied.
    looks.insert("m1-CONNECTOR_PROPERTIES", QVariantMap{{"LayoutMode", 1},
                                                        {"TextXOffset", 0.25},
                                                        {"TextYOffset", -20.0},
                                                        {"TextAlign", 0},
                                                        {"OffsetForPointForTextLayoutX", 3.0},
                                                        {"OffsetForPointForTextLayoutY", 4.0}});
    // m2 gets a string instead of a style, and m4 gets an offset without LayoutMode; the checks
    // after layout expect both to keep their defaults, so m4's 0.4 turns into 0.
    looks.insert("m2", "REMOVE");
    looks.insert("m4-CONNECTOR_PROPERTIES", QVariantMap{{"TextXOffset", 0.4}});
    looks.insert("A", QVariant::fromValue(green));
    looks.insert("alt", QVariant::fromValue(blue));
    // Frame properties use an underscore suffix, alt_PROPERTIES, not the hyphen that connectors
    // use.
    looks.insert("alt_PROPERTIES",
                 QVariantMap{{"PaddingLeftRight", 11.0}, {"PaddingTopBottom", 7.0}});
    laid.layOut();

    auto m1 = laid.message("m1");
    // (A connector adds its own arrowhead renderer to the style it is given.)
    EXPECT_EQ(m1->style()->strokeColour(), QColor(Qt::red));
    EXPECT_EQ(m1->style()->strokeWidth(), 3.0);
    EXPECT_NE(m1->style(), red);
    EXPECT_EQ(m1->textXOffset(), 0.25);
    EXPECT_EQ(m1->textYOffset(), -20.0);
    EXPECT_EQ(m1->alignment(), 0);
    EXPECT_EQ(m1->offsetForPointForTextLayout(), QSizeF(3, 4));
    // A mark of a changed kind and placements without a mode leave the defaults.
    EXPECT_EQ(
        dynamic_cast<VRArrowStroke *>(laid.message("m2")->style()->stroke())->arrowHeadAtEnd(), 11);
    EXPECT_EQ(laid.message("m4")->textXOffset(), 0.0);
    auto lifeline =
        std::dynamic_pointer_cast<QntConnector>(laid.tagged("SEQUENCE_DIAGRAM_TIMELINE_ID", "A"));
    EXPECT_EQ(lifeline->style()->strokeColour(), QColor(Qt::green));
    auto alt = laid.element("alt");
    EXPECT_TRUE(alt->contourObject()->style()->isEqual(*blue));
    EXPECT_EQ(alt->paddingLeftRight(), 11.0);
    EXPECT_EQ(alt->paddingTopBottom(), 7.0);
    // Each header's look is a shared style the drawing keeps, reused by the next layout.
    const QVariant header = looks.value("A-TIMELINE_HEADER");
    ASSERT_EQ(header.metaType(), QMetaType::fromType<VRStyleRef>());
    laid.layOut();
    int sharing = 0;
    for (const VRObjectRef &o : laid.layer()->objects()) {
        if (o->isMemberOf<QntUMLSequenceElement>()
            && std::static_pointer_cast<QntElement>(o)->contourObject()->style()
                   == header.value<VRStyleRef>())
            ++sharing;
    }
    // The first layout's header of A and the second's.
    EXPECT_EQ(sharing, 2);
}

TEST(QntSequenceLayoutManager, NonPositiveOrMissingParametersTakeTheDefaults)
{
    struct Case {
        QVariantMap options;
        double headerWidth;
        double headerHeight;
    };
    // Expected header size is 160 by 50 unless a positive size is given. The cases are: no
    // options; zero or negative values; an accepted 220 by 70; a non-numeric width with an empty
    // font name.
    const Case cases[] = {
        {{}, 160, 50},
        {{{QntSeqMinEntityWidthKey, 0}, {QntSeqMinEntityHeightKey, -4}, {QntSeqFontSizeKey, 0}},
         160,
         50},
        {{{QntSeqMinEntityWidthKey, 220}, {QntSeqMinEntityHeightKey, 70}}, 220, 70},
        {{{QntSeqMinEntityWidthKey, "wide"}, {QntSeqFontNameKey, ""}}, 160, 50},
    };
    for (const Case &c : cases) {
        Laid laid;
        // A two-timeline diagram, so each case must find exactly two headers.
        auto d = std::make_shared<ISDiagram>("SequenceDiagram");
        d->messageFromTimeline(d->timelineWithName("A"), d->timelineWithName("B"), "x");
        laid.layOut(c.options, d);
        int headers = 0;
        for (const VRObjectRef &o : laid.layer()->objects())
            if (o->isMemberOf<QntUMLSequenceElement>()) {
                ++headers;
                EXPECT_NEAR(o->logicalBounds().width(), c.headerWidth, 0.5);
                EXPECT_NEAR(o->logicalBounds().height(), c.headerHeight, 0.5);
            }
        EXPECT_EQ(headers, 2);
    }
}

TEST(QntSequenceLayoutManager, AParticipantMovedTakesItsLifelineAndItsMessageEndsAlong)
{
    Laid laid;
    laid.layOut();
    const auto ends = [](const std::shared_ptr<QntConnector> &c) {
        return std::make_pair(c->startEndPoint()->location(), c->endEndPoint()->location());
    };
    const auto client = laid.element("A-TIMELINE_HEADER");
    const auto server = laid.element("B-TIMELINE_HEADER");
    ASSERT_NE(client, nullptr);
    ASSERT_NE(server, nullptr);
    const auto lifeline =
        std::dynamic_pointer_cast<QntConnector>(laid.tagged("SEQUENCE_DIAGRAM_TIMELINE_ID", "A"));
    ASSERT_NE(lifeline, nullptr);
    const auto call = laid.message("m1");   // A to B
    const auto answer = laid.message("m2"); // B to A
    const auto store = laid.message("m4");  // B to C
    const auto self = laid.message("m3");   // B to B
    const auto lifelineBefore = ends(lifeline);
    const auto callBefore = ends(call);
    const auto answerBefore = ends(answer);
    const auto storeBefore = ends(store);

    const QPointF delta(120, 30);
    // Moving A's header by delta moves both ends of A's lifeline, the start of m1 and the end of
    // m2. The ends of m4, which does not touch A, stay where they were.
    client->moveBy(delta);
    EXPECT_EQ(ends(lifeline).first, lifelineBefore.first + delta);
    EXPECT_EQ(ends(lifeline).second, lifelineBefore.second + delta);
    EXPECT_EQ(ends(call).first, callBefore.first + delta);
    EXPECT_EQ(ends(call).second, callBefore.second);
    EXPECT_EQ(ends(answer).first, answerBefore.first);
    EXPECT_EQ(ends(answer).second, answerBefore.second + delta);
    EXPECT_EQ(ends(store), storeBefore);
    // The lines drawn follow their ends.
    EXPECT_NEAR(lifeline->renderingPath().boundingRect().center().x(),
                lifelineBefore.first.x() + delta.x(), 0.5);

    // A message to oneself keeps its loop beside the lifeline it moved with.
    const QRectF loop = self->renderingPath().boundingRect();
    // A move of 40 to the left shifts the self loop's box by 40 and keeps its size.
    server->moveBy(QPointF(-40, 0));
    const QRectF moved = self->renderingPath().boundingRect();
    EXPECT_NEAR(moved.left(), loop.left() - 40, 0.5);
    EXPECT_NEAR(moved.width(), loop.width(), 0.5);
    EXPECT_NEAR(moved.height(), loop.height(), 0.5);
}

// A participant moved as the user drags it: every frame stretches to keep the messages it holds
// inside it, its conditions' rows with it, and moving a frame takes its messages along.
TEST(QntSequenceLayoutManager, FramesHoldTheirMessagesWhenAParticipantMoves)
{
    Laid laid;
    laid.layOut();
    const auto database = laid.element("C-TIMELINE_HEADER");
    const auto loop = laid.element("loop");
    const auto alt = laid.element("alt");
    ASSERT_TRUE(database && loop && alt);
    // Maps the unit square centred on the origin through the object's transform, giving the
    // object's box as it is placed.
    const auto box = [](const VRDrawableObject &o) {
        return o.transform().mapRect(QRectF(-0.5, -0.5, 1, 1));
    };
    // True only when both ends of the message lie strictly between the frame's left and right
    // edges.
    const auto inside = [&](const QntElement &frame, const char *message) {
        const auto m = laid.message(message);
        const QRectF r = box(frame);
        for (const QPointF p : {m->startEndPoint()->location(), m->endEndPoint()->location()})
            if (p.x() <= r.left() || p.x() >= r.right())
                return false;
        return true;
    };
    // The moves add up: the second starts where the first left C, so C ends 400 to the left of
    // where the layout put it.
    for (const QPointF delta : {QPointF(300, 0), QPointF(-700, 0)}) {
        SCOPED_TRACE(delta.x());
        // The three calls run in a drag's order: move the header, carry what it holds, then fit
        // every holder across the move.
        database->setLocation(database->location() + delta);
        QntElement::carryHeldObjects({database}, delta);
        QntElement::fitHoldersAcross({database}, delta);
        EXPECT_TRUE(inside(*loop, "m6"));
        EXPECT_TRUE(inside(*alt, "m4"));
        for (const char *condition : {"c1", "c2"}) {
            EXPECT_NEAR(box(*laid.element(condition)).left(), box(*alt).left(), 0.5);
            EXPECT_NEAR(box(*laid.element(condition)).right(), box(*alt).right(), 0.5);
        }
    }
    const double y = laid.message("m6")->startEndPoint()->location().y();
    // Moving the loop down 40 and carrying its held objects moves m6's start down 40 as well.
    loop->setLocation(loop->location() + QPointF(0, 40));
    QntElement::carryHeldObjects({loop}, QPointF(0, 40));
    EXPECT_NEAR(laid.message("m6")->startEndPoint()->location().y(), y + 40, 0.5);
}
