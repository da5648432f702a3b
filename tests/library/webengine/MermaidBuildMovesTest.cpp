// Diagrams built from Mermaid text as the page draws them, and what they keep when the user
// moves their parts: subgraphs, a sequence's highlights, notes and labels, class relations.

#include "app/window/DIDizeZoziDocument.h"
#include "library/mermaid/QntMermaidPlugin.h"

#include "framework/document/VRDrawingDocument.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorEndPoint.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntFacingEnds.h"
#include "framework/model/QntTextShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/model/VRObjectOwnerLayer.h"
#include "framework/svg/SVGKImage.h"
#include "framework/undo/VRUndoManager.h"
#include "platform/QntPaths.h"
#include "common/WaitUntil.h"

#include <gtest/gtest.h>

using qnt::test::waitUntil;

namespace {

class MermaidBuild : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_renderer = QntMermaidPlugin::createRenderer().release(); }
    void SetUp() override
    {
        ASSERT_TRUE(s_renderer) << QntMermaidPlugin::errorString().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_renderer;
        s_renderer = nullptr;
    }
    static QntMermaidRenderer::Result render(const QString &text)
    {
        std::optional<QntMermaidRenderer::Result> answer;
        s_renderer->render(QntPaths::bundleResourcesPath() + QStringLiteral("/Mermaid/seq.html"),
                           text, QString(),
                           [&answer](const QntMermaidRenderer::Result &r) { answer = r; });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, std::chrono::seconds(60)));
        return answer.value_or(QntMermaidRenderer::Result{});
    }
    // Renders the text and builds its drawing into the document's, as the Build button does.
    static void build(const QString &text, VRDrawing &drawing)
    {
        const auto result = render(text);
        ASSERT_TRUE(result.ok()) << result.message.toStdString();
        const auto image = SVGKImage::imageWithData(result.svg.toUtf8());
        ASSERT_TRUE(image.ok()) << image.errorMessage().toStdString();
        DIDizeZoziDocument::replaceBuild(drawing, *DIDizeZoziDocument::buildTree(**image));
    }
    static inline QntMermaidRenderer *s_renderer = nullptr;
};

QRectF boxOf(const VRDrawableObject &object)
{
    return object.transform().mapRect(QRectF(-0.5, -0.5, 1, 1));
}

bool isContainer(const VRDrawableObject &object)
{
    return object.isKindOf<QntElement>()
           && object.stringForKey("class").startsWith(QLatin1String("cluster"));
}

// An object by its uid, with its place in the layer.
struct Found {
    VRObjectRef object;
    int index = -1;
};

Found byUid(const VRObjectList &objects, const QString &uid)
{
    for (int i = 0; i < objects.size(); ++i) {
        if (objects.at(i)->stringForKey("uid") == uid)
            return {objects.at(i), i};
    }
    return {};
}

// The name an object is known by in the expectations: an element by its text, a connector by
// its label or the names of its ends.
QString nameOf(const VRDrawableObject &object)
{
    if (object.isKindOf<QntConnector>()) {
        const auto &connector = static_cast<const QntConnector &>(object);
        return connector.label().plainText().isEmpty()
                   ? object.stringForKey("from") + ">" + object.stringForKey("to")
                   : connector.label().plainText();
    }
    const auto *text = static_cast<const QntElement &>(object).text();
    return text ? text->textBlock().plainText() : object.stringForKey("name");
}

// Everything a container holds, and what that holds in turn.
VRObjectList heldByAll(const VRObjectList &objects, const VRDrawableObject &holder)
{
    VRObjectList all;
    for (const QString &uid : holder.stringForKey("holds").split('\n', Qt::SkipEmptyParts)) {
        const Found found = byUid(objects, uid);
        if (!found.object || all.contains(found.object))
            continue;
        all.append(found.object);
        all += heldByAll(objects, *found.object);
    }
    return all;
}

// Whether a line or curve passes through the inside of the box (a point's breadth in).
bool passesThrough(const QPainterPath &route, const QRectF &box)
{
    const QRectF inside = box.adjusted(1, 1, -1, -1);
    for (const QPolygonF &polygon : route.toSubpathPolygons()) {
        for (qsizetype k = 1; k < polygon.size(); ++k) {
            const QPointF a = polygon.at(k - 1), b = polygon.at(k);
            const int steps = std::max(1, int(QLineF(a, b).length() / 2));
            for (int i = 0; i <= steps; ++i) {
                if (inside.contains(a + (b - a) * (double(i) / steps)))
                    return true;
            }
        }
    }
    return false;
}

double distanceToBorder(const QRectF &box, QPointF p)
{
    const double dx = std::max({box.left() - p.x(), 0.0, p.x() - box.right()});
    const double dy = std::max({box.top() - p.y(), 0.0, p.y() - box.bottom()});
    if (dx > 0 || dy > 0)
        return std::hypot(dx, dy);
    return std::min(
        {p.x() - box.left(), box.right() - p.x(), p.y() - box.top(), box.bottom() - p.y()});
}

} // namespace

// A flowchart's subgraph holds its nodes, inner subgraphs and the edges between them and takes
// them along when it moves (undone in one step), lies behind the subgraphs inside it, has edges
// to it end on its border, and keeps around its nodes through an automatic layout.
TEST_F(MermaidBuild, ASubgraphHoldsMovesAndLaysOutWithWhatItHolds)
{
    const struct {
        QString text;
        QStringList holdings; // "title: what it holds", sorted
    } cases[] = {
        {"flowchart TD\n  start[Start] --> check{OK?}\n  check -->|yes| sub1\n"
         "  check -->|no| fix[Fix]\n  subgraph sub1 [Deploy]\n    build[Build] --> ship[Ship]\n"
         "    subgraph inner [Verify]\n      test[Test] --> sign[Sign]\n    end\n"
         "    ship --> test\n  end\n  fix --> start\n",
         {"Deploy: Build, Ship, Verify, build>ship, ship>test", "Verify: Sign, Test, test>sign"}},
        // An outer subgraph written after the inner one, edges out of subgraphs, left to right.
        {"flowchart LR\n  subgraph one [Inner]\n    a[A] --> b[B]\n  end\n"
         "  subgraph two [Outer]\n    one\n    c[C]\n  end\n  two --> d[D]\n  b --> c\n"
         "  one -->|done| d\n",
         {"Inner: A, B, a>b", "Outer: C, Inner, b>c"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        VRDrawingDocument document;
        VRDrawing &drawing = *document.drawing();
        ASSERT_NO_FATAL_FAILURE(build(c.text, drawing));
        auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
        ASSERT_TRUE(layer);
        const VRObjectList objects = layer->objects();

        // What each subgraph holds; each lies behind all it holds.
        QStringList holdings;
        for (int i = 0; i < objects.size(); ++i) {
            const VRObjectRef &object = objects.at(i);
            if (!isContainer(*object))
                continue;
            QStringList held;
            for (const QString &uid :
                 object->stringForKey("holds").split('\n', Qt::SkipEmptyParts)) {
                const Found found = byUid(objects, uid);
                if (!found.object) {
                    held.append("?" + uid);
                    continue;
                }
                held.append(nameOf(*found.object));
                EXPECT_LT(i, found.index) << nameOf(*object).toStdString() << " over "
                                          << nameOf(*found.object).toStdString();
            }
            held.sort();
            holdings.append(nameOf(*object) + ": " + held.join(", "));
        }
        holdings.sort();
        EXPECT_EQ(holdings.join(" | ").toStdString(), c.holdings.join(" | ").toStdString());

        // An edge to or from a subgraph ends on its border, its label out of the subgraph.
        int toContainers = 0;
        for (const VRObjectRef &object : objects) {
            if (!object->isKindOf<QntConnector>())
                continue;
            const auto &connector = static_cast<const QntConnector &>(*object);
            for (const QntConnectorEndPoint *end :
                 {connector.startEndPoint(), connector.endEndPoint()}) {
                const auto element = end->targetElement();
                if (!element || !isContainer(*element))
                    continue;
                ++toContainers;
                EXPECT_LT(distanceToBorder(boxOf(*element), end->location()), 1.5)
                    << nameOf(connector).toStdString();
                if (!connector.label().isEmpty()) {
                    EXPECT_FALSE(
                        boxOf(*element).adjusted(1, 1, -1, -1).contains(connector.labelPosition()))
                        << nameOf(connector).toStdString();
                }
            }
        }
        EXPECT_GE(toContainers, 1);

        // The outermost subgraph moves as the user moves it: what it holds goes along, and
        // one undo puts everything back.
        VRObjectRef outer;
        for (const VRObjectRef &object : objects) {
            if (isContainer(*object) && (!outer || boxOf(*object).width() > boxOf(*outer).width()))
                outer = object;
        }
        ASSERT_TRUE(outer);
        const VRObjectList carried = heldByAll(objects, *outer);
        QList<QRectF> before;
        for (const VRObjectRef &object : objects)
            before.append(object->bounds());
        const QPointF delta(150, 80);
        VRUndoManager *undo = drawing.undoManager();
        ASSERT_TRUE(undo);
        undo->beginUndoGrouping();
        outer->setLocation(outer->location() + delta);
        QntElement::carryHeldObjects({outer}, delta);
        undo->endUndoGrouping();
        for (int i = 0; i < objects.size(); ++i) {
            if (carried.contains(objects.at(i)) && objects.at(i)->isKindOf<QntElement>()) {
                EXPECT_NEAR(objects.at(i)->bounds().left(), before.at(i).left() + delta.x(), 0.5)
                    << nameOf(*objects.at(i)).toStdString();
                EXPECT_NEAR(objects.at(i)->bounds().top(), before.at(i).top() + delta.y(), 0.5)
                    << nameOf(*objects.at(i)).toStdString();
            }
        }
        for (const VRObjectRef &object : carried) {
            if (object->isKindOf<QntConnector>()) {
                EXPECT_TRUE(boxOf(*outer).contains(object->bounds().center()))
                    << nameOf(*object).toStdString();
            }
        }
        undo->undo();
        for (int i = 0; i < objects.size(); ++i) {
            EXPECT_NEAR(objects.at(i)->bounds().left(), before.at(i).left(), 0.5)
                << nameOf(*objects.at(i)).toStdString();
            EXPECT_NEAR(objects.at(i)->bounds().top(), before.at(i).top(), 0.5)
                << nameOf(*objects.at(i)).toStdString();
        }

        // Laid out anew, each subgraph's box holds what it holds below its title, and nothing
        // else lies in it; an edge to or from it stays out of it, its label's centre too.
        ASSERT_TRUE(layer->layout());
        for (const VRObjectRef &object : objects) {
            if (!object->isKindOf<QntConnector>())
                continue;
            const auto &connector = static_cast<const QntConnector &>(*object);
            for (const QntConnectorEndPoint *end :
                 {connector.startEndPoint(), connector.endEndPoint()}) {
                const auto element = end->targetElement();
                if (!element || !isContainer(*element))
                    continue;
                EXPECT_FALSE(passesThrough(connector.path(), boxOf(*element)))
                    << nameOf(connector).toStdString() << " laid out into "
                    << nameOf(*element).toStdString();
                if (!connector.label().isEmpty()) {
                    EXPECT_FALSE(
                        boxOf(*element).adjusted(1, 1, -1, -1).contains(connector.labelPosition()))
                        << nameOf(connector).toStdString() << " laid out";
                }
            }
        }
        for (const VRObjectRef &object : objects) {
            if (!isContainer(*object))
                continue;
            const auto &container = static_cast<const QntElement &>(*object);
            const QRectF box = boxOf(container);
            const VRObjectList inside = heldByAll(objects, container);
            double titleBottom = box.top();
            if (container.text()) {
                const auto frame = container.text()->textFrame();
                ASSERT_TRUE(frame.has_value());
                titleBottom = frame->top()
                              + container.text()->textBlock().naturalSize(frame->width()).height();
                EXPECT_TRUE(box.contains(frame->center())) << nameOf(container).toStdString();
            }
            for (const VRObjectRef &other : objects) {
                if (other == object || !other->isKindOf<QntElement>())
                    continue;
                const QRectF theirs = boxOf(*other);
                if (inside.contains(other)) {
                    EXPECT_TRUE(box.contains(theirs)) << nameOf(*other).toStdString() << " out of "
                                                      << nameOf(container).toStdString();
                    EXPECT_GE(theirs.top(), titleBottom - 0.5)
                        << nameOf(*other).toStdString() << " over the title of "
                        << nameOf(container).toStdString();
                } else if (!heldByAll(objects, *other).contains(object)) {
                    EXPECT_FALSE(box.intersects(theirs)) << nameOf(*other).toStdString() << " in "
                                                         << nameOf(container).toStdString();
                }
            }
        }
    }
}

// A sequence as the page draws it: a highlight (rect) lies behind the participants' lifelines and
// bars; a note is held by the participants it is by or over and goes where they go; a message's
// label stays above its line when its participants cross; a message's number sits on a disc of
// the marker's size (a radius of 6 in units of the line's stroke width, which the stylesheet
// makes 2); a lost message ("-x") ends in a cross.
TEST_F(MermaidBuild, ASequencesHighlightsNotesLabelsAndEnds)
{
    VRDrawingDocument document;
    VRDrawing &drawing = *document.drawing();
    ASSERT_NO_FATAL_FAILURE(
        build("sequenceDiagram\n  autonumber\n  participant A as Alice\n  participant B as Bob\n"
              "  participant C as Carol\n  rect rgb(200, 220, 255)\n    A->>B: hello\n"
              "    activate B\n    B-->>A: hi\n    deactivate B\n  end\n"
              "  Note right of B: thinking\n  Note over A,B: both\n  A-xC: lost\n"
              "  C->>B: back\n",
              drawing));
    auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
    const VRObjectList objects = layer->objects();
    QHash<QString, std::shared_ptr<QntElement>> participants, notes;
    QHash<QString, std::shared_ptr<QntConnector>> messages;
    int lowestParticipant = int(objects.size()), highlight = -1;
    QList<double> discs;
    for (int i = 0; i < objects.size(); ++i) {
        const VRObjectRef &object = objects.at(i);
        const QString cls = object->stringForKey("class");
        if (cls.startsWith("participant")) {
            participants.insert(object->stringForKey("name"),
                                std::static_pointer_cast<QntElement>(object));
            lowestParticipant = std::min(lowestParticipant, i);
        } else if (cls == "note") {
            notes.insert(nameOf(*object), std::static_pointer_cast<QntElement>(object));
        } else if (cls == "highlight") {
            highlight = i;
        } else if (cls == "message number") {
            discs.append(boxOf(*object).width());
        } else if (object->isKindOf<QntConnector>()) {
            messages.insert(nameOf(*object), std::static_pointer_cast<QntConnector>(object));
        }
    }
    ASSERT_EQ(participants.size(), 3);
    ASSERT_EQ(notes.size(), 2);
    ASSERT_TRUE(messages.contains("hello") && messages.contains("lost"));
    EXPECT_GE(highlight, 0);
    EXPECT_LT(highlight, lowestParticipant);
    ASSERT_EQ(discs.size(), 4);
    for (double width : discs)
        EXPECT_NEAR(width, 24, 1);
    EXPECT_EQ(messages.value("lost")->skinOptions().value("endArrowheadId").toString(),
              "cdHeadCross");
    const auto holds = [](const VRDrawableObject &holder, const VRDrawableObject &held) {
        return holder.stringForKey("holds")
            .split('\n', Qt::SkipEmptyParts)
            .contains(held.stringForKey("uid"));
    };
    EXPECT_TRUE(holds(*participants.value("B"), *notes.value("thinking")));
    EXPECT_FALSE(holds(*participants.value("A"), *notes.value("thinking")));
    EXPECT_TRUE(holds(*participants.value("A"), *notes.value("both")));
    EXPECT_TRUE(holds(*participants.value("B"), *notes.value("both")));

    // Bob moves far right, past Carol, as a user drags him: his note goes along, and the
    // labels of his messages stay above their lines, between their ends.
    const auto above = [](const QntConnector &message) {
        const QPointF a = message.startEndPoint()->location(),
                      b = message.endEndPoint()->location();
        const QPointF label = message.labelPosition();
        return label.y() < std::min(a.y(), b.y()) && label.x() > std::min(a.x(), b.x())
               && label.x() < std::max(a.x(), b.x());
    };
    for (const char *name : {"hello", "hi", "back"})
        EXPECT_TRUE(above(*messages.value(name))) << name;
    const QPointF note = notes.value("thinking")->location();
    const QPointF delta(700, 0);
    const auto bob = participants.value("B");
    bob->setLocation(bob->location() + delta);
    QntElement::carryHeldObjects({bob}, delta);
    EXPECT_NEAR(notes.value("thinking")->location().x(), note.x() + delta.x(), 0.5);
    for (const char *name : {"hello", "hi", "back"})
        EXPECT_TRUE(above(*messages.value(name))) << name << " after the move";
}

// A class moved far as the user drags it: each of its relations leaves and meets both classes on
// the sides that face each other, where it kept the sides Mermaid gave its ends and looped round
// its own class. Undo puts the ends back.
TEST_F(MermaidBuild, AMovedClassesRelationsMeetItOnTheFacingSides)
{
    VRDrawingDocument document;
    VRDrawing &drawing = *document.drawing();
    ASSERT_NO_FATAL_FAILURE(build("classDiagram\n  Animal <|-- Duck\n  Animal <|-- Fish\n"
                                  "  Duck --> Pond : swims\n  Duck \"1\" o-- \"*\" Egg\n",
                                  drawing));
    auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
    std::shared_ptr<QntElement> duck;
    for (const VRObjectRef &object : layer->objects()) {
        if (object->isKindOf<QntElement>() && object->stringForKey("name") == "Duck")
            duck = std::static_pointer_cast<QntElement>(object);
    }
    ASSERT_TRUE(duck);
    const auto relations = duck->connectedConnectors();
    ASSERT_EQ(relations.size(), 3);
    // The side of `own` through which the line between the centres leaves it.
    const auto facingSide = [](const QntElement &own, const QntElement &other) {
        const QRectF box = boxOf(own);
        const QPointF d = other.location() - own.location();
        const double sx = std::abs(d.x()) / box.width(), sy = std::abs(d.y()) / box.height();
        if (sy >= sx)
            return d.y() < 0 ? QLineF(box.topLeft(), box.topRight())
                             : QLineF(box.bottomLeft(), box.bottomRight());
        return d.x() > 0 ? QLineF(box.topRight(), box.bottomRight())
                         : QLineF(box.topLeft(), box.bottomLeft());
    };
    const auto distanceTo = [](const QLineF &side, QPointF p) {
        const QPointF a = side.p1(), b = side.p2(), ab = b - a;
        const double t =
            std::clamp(QPointF::dotProduct(p - a, ab) / QPointF::dotProduct(ab, ab), 0.0, 1.0);
        return QLineF(p, a + t * ab).length();
    };
    QList<std::pair<QPointF, QPointF>> before;
    for (const auto &relation : relations)
        before.append({relation->startEndPoint()->location(), relation->endEndPoint()->location()});
    VRUndoManager *undo = drawing.undoManager();
    undo->beginUndoGrouping();
    const QPointF delta(1200, 0);
    duck->setLocation(duck->location() + delta);
    QntFacingEnds::turnCurvedEndsToFace({duck});
    undo->endUndoGrouping();
    for (const auto &relation : relations) {
        SCOPED_TRACE(nameOf(*relation).toStdString());
        const QntConnectorEndPoint *ends[] = {relation->startEndPoint(), relation->endEndPoint()};
        for (int which : {0, 1}) {
            const auto own = ends[which]->targetElement(), other = ends[1 - which]->targetElement();
            ASSERT_TRUE(own && other);
            EXPECT_LT(distanceTo(facingSide(*own, *other), ends[which]->location()), 1.5)
                << own->stringForKey("name").toStdString();
        }
    }
    undo->undo();
    for (qsizetype i = 0; i < relations.size(); ++i) {
        EXPECT_LT(QLineF(relations.at(i)->startEndPoint()->location(), before.at(i).first).length(),
                  0.5);
        EXPECT_LT(QLineF(relations.at(i)->endEndPoint()->location(), before.at(i).second).length(),
                  0.5);
    }
}

// A class moved far as the user drags it, to beyond another class as seen from a class it is
// related to: no relation passes through a class other than its two, nor has its label on one,
// there or back where it was; undo puts the routes back.
TEST_F(MermaidBuild, RelationsKeepClearOfOtherClassesAfterAMove)
{
    const struct {
        QString text;
        QString moved, from, beyond;
    } cases[] = {
        {"classDiagram\n  Animal <|-- Duck\n  Animal <|-- Fish\n  Duck --> Pond : swims\n", "Pond",
         "Duck", "Fish"},
        {"classDiagram\n  Animal <|-- Duck\n  Animal <|-- Fish\n  Duck --> Pond : swims\n", "Duck",
         "Animal", "Fish"},
        {"classDiagram\n  direction LR\n  Order \"1\" --> \"*\" Line : has lines\n"
         "  Order --> Customer : placed by\n  Customer --> Address\n",
         "Line", "Order", "Customer"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.moved + " beyond " + c.beyond + " from " + c.from).toStdString());
        VRDrawingDocument document;
        VRDrawing &drawing = *document.drawing();
        ASSERT_NO_FATAL_FAILURE(build(c.text, drawing));
        auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
        QHash<QString, std::shared_ptr<QntElement>> classes;
        QList<std::shared_ptr<QntConnector>> relations;
        for (const VRObjectRef &object : layer->objects()) {
            if (object->isKindOf<QntElement>())
                classes.insert(object->stringForKey("name"),
                               std::static_pointer_cast<QntElement>(object));
            else if (object->isKindOf<QntConnector>())
                relations.append(std::static_pointer_cast<QntConnector>(object));
        }
        ASSERT_TRUE(classes.contains(c.moved) && classes.contains(c.from)
                    && classes.contains(c.beyond));
        const auto expectClear = [&](const char *when) {
            for (const auto &relation : std::as_const(relations)) {
                const auto from = relation->startEndPoint()->targetElement();
                const auto to = relation->endEndPoint()->targetElement();
                for (const auto &[name, element] : classes.asKeyValueRange()) {
                    if (element == from || element == to)
                        continue;
                    const QRectF box = boxOf(*element);
                    EXPECT_FALSE(passesThrough(relation->path(), box))
                        << when << ": " << nameOf(*relation).toStdString() << " through "
                        << name.toStdString();
                    EXPECT_FALSE(relation->labelFrame().intersects(box))
                        << when << ": the label of " << nameOf(*relation).toStdString() << " on "
                        << name.toStdString();
                }
            }
        };
        expectClear("built");
        QList<QPainterPath> before;
        for (const auto &relation : std::as_const(relations))
            before.append(relation->path());

        const auto moved = classes.value(c.moved);
        const QPointF beyond = classes.value(c.beyond)->location();
        const QPointF delta =
            beyond + (beyond - classes.value(c.from)->location()) - moved->location();
        VRUndoManager *undo = drawing.undoManager();
        undo->beginUndoGrouping();
        moved->setLocation(moved->location() + delta);
        QntFacingEnds::turnCurvedEndsToFace({moved});
        undo->endUndoGrouping();
        expectClear("moved");

        // Back where it was, each relation takes its own curve again.
        undo->beginUndoGrouping();
        moved->setLocation(moved->location() - delta);
        QntFacingEnds::turnCurvedEndsToFace({moved});
        undo->endUndoGrouping();
        expectClear("moved back");
        for (const auto &relation : std::as_const(relations))
            EXPECT_TRUE(relation->userPoints().isEmpty()) << nameOf(*relation).toStdString();

        undo->undo();
        undo->undo();
        for (qsizetype i = 0; i < relations.size(); ++i) {
            EXPECT_TRUE(relations.at(i)->userPoints().isEmpty());
            EXPECT_LT(QLineF(VRPath::firstPoint(relations.at(i)->path()),
                             VRPath::firstPoint(before.at(i)))
                          .length(),
                      0.5)
                << nameOf(*relations.at(i)).toStdString();
            EXPECT_LT(
                QLineF(VRPath::lastPoint(relations.at(i)->path()), VRPath::lastPoint(before.at(i)))
                    .length(),
                0.5)
                << nameOf(*relations.at(i)).toStdString();
        }
    }
}

// A note goes where its participants go: one by a participant keeps its side of the lifeline,
// one over two keeps spanning both, stretching or narrowing, whichever of them moves and however
// far, past the other too.
TEST_F(MermaidBuild, ANoteKeepsBesideOrOverItsParticipantsWhenOneMoves)
{
    const QString text = "sequenceDiagram\n  participant A as Alice\n  participant B as Bob\n"
                         "  participant C as Carol\n  A->>B: hello\n  Note right of B: right\n"
                         "  Note left of C: left\n  Note over A,B: both\n  Note over C: over\n"
                         "  B->>C: on\n";
    const struct {
        const char *participant;
        double dx;
    } moves[] = {{"A", 700}, {"B", 700}, {"B", -500}, {"C", -900}, {"A", 120}};
    for (const auto &move : moves) {
        SCOPED_TRACE(std::string(move.participant) + " by " + std::to_string(move.dx));
        VRDrawingDocument document;
        VRDrawing &drawing = *document.drawing();
        ASSERT_NO_FATAL_FAILURE(build(text, drawing));
        auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
        QHash<QString, std::shared_ptr<QntElement>> participants, notes;
        for (const VRObjectRef &object : layer->objects()) {
            const QString cls = object->stringForKey("class");
            if (cls.startsWith("participant"))
                participants.insert(object->stringForKey("name"),
                                    std::static_pointer_cast<QntElement>(object));
            else if (cls == "note")
                notes.insert(nameOf(*object), std::static_pointer_cast<QntElement>(object));
        }
        ASSERT_EQ(participants.size(), 3);
        ASSERT_EQ(notes.size(), 4);
        const auto lifeline = [&](const char *name) {
            return boxOf(*participants.value(name)).center().x();
        };
        const auto expectPlaced = [&](const char *when) {
            const QRectF right = boxOf(*notes.value("right")), left = boxOf(*notes.value("left")),
                         both = boxOf(*notes.value("both")), over = boxOf(*notes.value("over"));
            EXPECT_GT(right.left(), lifeline("B") - 1) << when;
            EXPECT_LT(left.right(), lifeline("C") + 1) << when;
            EXPECT_LT(both.left(), std::min(lifeline("A"), lifeline("B"))) << when;
            EXPECT_GT(both.right(), std::max(lifeline("A"), lifeline("B"))) << when;
            EXPECT_NEAR(over.center().x(), lifeline("C"), 1) << when;
        };
        expectPlaced("built");
        const QRectF both = boxOf(*notes.value("both"));
        const double margins = (std::min(lifeline("A"), lifeline("B")) - both.left())
                               + (both.right() - std::max(lifeline("A"), lifeline("B")));
        const auto participant = participants.value(move.participant);
        const QPointF delta(move.dx, 0);
        participant->setLocation(participant->location() + delta);
        QntElement::carryHeldObjects({participant}, delta);
        QntElement::fitHoldersAcross({participant}, delta);
        expectPlaced("moved");
        // As far out beyond the outer lifeline on each side as it was.
        const QRectF spans = boxOf(*notes.value("both"));
        EXPECT_NEAR((std::min(lifeline("A"), lifeline("B")) - spans.left())
                        + (spans.right() - std::max(lifeline("A"), lifeline("B"))),
                    margins, 1);
    }
}

// A highlight (rect) holds the messages and frames inside it, as a frame does: when a participant
// moves as the user drags it, the highlight stretches or narrows to keep what it holds inside it,
// as far out beyond it on each side as before, inside a frame or around one; one undo puts
// everything back.
TEST_F(MermaidBuild, AHighlightHoldsAndStretchesWithItsMessagesWhenAParticipantMoves)
{
    const char *participants = "sequenceDiagram\n  participant A\n  participant B\n"
                               "  participant C\n";
    const struct {
        const char *body;
        const char *participant;
        double dx;
    } cases[] = {
        {"  rect rgb(200, 220, 255)\n    A->>B: hello\n    B->>C: pass\n  end\n"
         "  Note right of C: done\n",
         "C", 300},
        {"  rect rgb(200, 220, 255)\n    loop every minute\n      A->>B: ping\n    end\n"
         "    B->>C: pass\n  end\n",
         "A", -250},
        {"  rect rgb(200, 220, 255)\n    A->>B: hello\n  end\n  C->>A: back\n", "B", 600},
        {"  loop daily\n    rect rgb(255, 230, 200)\n      A->>B: hello\n    end\n"
         "    B->>C: on\n  end\n",
         "B", 400},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.body) + c.participant + " by " + std::to_string(c.dx));
        VRDrawingDocument document;
        VRDrawing &drawing = *document.drawing();
        ASSERT_NO_FATAL_FAILURE(build(QString(participants) + c.body, drawing));
        auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
        const VRObjectList objects = layer->objects();
        VRObjectRef highlight, moved;
        for (const VRObjectRef &object : objects) {
            if (object->stringForKey("class") == "highlight")
                highlight = object;
            else if (object->stringForKey("class").startsWith("participant")
                     && object->stringForKey("name") == c.participant)
                moved = object;
        }
        ASSERT_TRUE(highlight && moved);
        QList<std::shared_ptr<QntConnector>> messages;
        for (const VRObjectRef &object : heldByAll(objects, *highlight)) {
            if (object->isKindOf<QntConnector>())
                messages.append(std::static_pointer_cast<QntConnector>(object));
        }
        ASSERT_FALSE(messages.isEmpty());
        // How far the highlight reaches beyond the ends of what it holds, on each side.
        const auto margins = [&] {
            double left = qInf(), right = -qInf();
            for (const auto &message : std::as_const(messages)) {
                for (const QntConnectorEndPoint *end :
                     {message->startEndPoint(), message->endEndPoint()}) {
                    left = std::min(left, end->location().x());
                    right = std::max(right, end->location().x());
                }
            }
            const QRectF box = boxOf(*highlight);
            return std::pair(left - box.left(), box.right() - right);
        };
        const auto [left, right] = margins();
        EXPECT_GT(left, 0);
        EXPECT_GT(right, 0);
        QList<QRectF> before;
        for (const VRObjectRef &object : objects)
            before.append(object->bounds());

        VRUndoManager *undo = drawing.undoManager();
        ASSERT_TRUE(undo);
        const QPointF delta(c.dx, 0);
        undo->beginUndoGrouping();
        moved->setLocation(moved->location() + delta);
        QntElement::carryHeldObjects({moved}, delta);
        QntElement::fitHoldersAcross({moved}, delta);
        undo->endUndoGrouping();
        const auto [leftAfter, rightAfter] = margins();
        EXPECT_NEAR(leftAfter, left, 1);
        EXPECT_NEAR(rightAfter, right, 1);
        EXPECT_NEAR(boxOf(*highlight).height(), before.at(objects.indexOf(highlight)).height(),
                    0.5);

        undo->undo();
        for (int i = 0; i < objects.size(); ++i) {
            EXPECT_NEAR(objects.at(i)->bounds().left(), before.at(i).left(), 0.5) << i;
            EXPECT_NEAR(objects.at(i)->bounds().right(), before.at(i).right(), 0.5) << i;
        }
    }
}
