/*
 * Tests that SVGKImage turns SVG pictures into a tree of drawing objects. Flowchart nodes become
 * named elements with outlines, labels and parts; edges and sequence messages become connectors
 * with heads, dashes and labels; loose texts become text objects placed where the picture draws
 * them. Helpers load stored pictures, build the tree with imageWithData and newVRTree, and find
 * objects by their "name", "from" and "to" strings. Other tests cover the CSS cascade, font family
 * fallback, hidden texts, refusal of input that is not SVG or is nested too deeply, and the
 * dropping of broken shapes while the rest stays.
 */
#include "framework/svg/SVGKImage.h"

#include "framework/base/VRTypes.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorDoubleText.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntText.h"
#include "framework/model/VRDrawablePath.h"
#include "framework/model/VRObjectOwnerLayer.h"
#include "framework/styles/VRArrowStroke.h"
#include "framework/styles/VRStroke.h"
#include "framework/styles/VRStrokeDash.h"
#include "framework/styles/VRStyle.h"
#include "framework/styles/VRTextAdornment.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// Pictures the pinned Mermaid drew from the .mmd texts beside them.
QByteArray picture(const QString &name)
{
    // QNT_TEST_DATA_DIR is a string literal joined to the folder name at compile time; a missing
    // file fails the expectation and yields empty data, which imageWithData refuses.
    QFile file(QStringLiteral(QNT_TEST_DATA_DIR "/mermaid/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

std::unique_ptr<VRObjectOwnerLayer> treeOf(const QByteArray &svg)
{
    // On a failed read the error is recorded and an empty layer is returned, so later lookups give
    // null and their assertions fail instead of the test crashing.
    const auto image = SVGKImage::imageWithData(svg);
    EXPECT_TRUE(image.ok()) << image.errorMessage().toStdString();
    return image ? (*image)->newVRTree() : std::make_unique<VRObjectOwnerLayer>();
}

std::shared_ptr<QntElement> element(const VRObjectOwnerLayer &layer, const QString &name)
{
    // Returns the first element whose "name" string matches, or null, so list order decides
    // between duplicates.
    for (const VRObjectRef &object : layer.objects()) {
        if (object->isMemberOf<QntElement>() && object->stringForKey("name") == name)
            return std::static_pointer_cast<QntElement>(object);
    }
    return nullptr;
}

std::shared_ptr<QntConnector> edge(const VRObjectOwnerLayer &layer, const QString &from,
                                   const QString &to)
{
    // Matching is directional: edge(A, B) does not find a connector running from B to A.
    for (const VRObjectRef &object : layer.objects()) {
        if (object->isKindOf<QntConnector>() && object->stringForKey("from") == from
            && object->stringForKey("to") == to)
            return std::static_pointer_cast<QntConnector>(object);
    }
    return nullptr;
}

// The share of an outline's bounding box that the outline encloses, sampled on a grid: 1 for a
// rectangle, pi/4 for a circle, 1/2 for a rhombus.
double fillRatio(const QPainterPath &path)
{
    const QRectF box = path.boundingRect();
    int inside = 0;
    // A 60 by 60 grid gives 3600 samples at cell centres, each worth about 0.00028 of the ratio,
    // well inside the tolerances in the node table; an empty outline has an empty box and gives 0,
    // below every lower bound.
    constexpr int n = 60;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (path.contains(QPointF(box.left() + (i + 0.5) * box.width() / n,
                                      box.top() + (j + 0.5) * box.height() / n)))
                ++inside;
        }
    }
    return double(inside) / (n * n);
}

QPainterPath contourOf(const QntElement &element)
{
    const VRObjectRef contour = element.contourObject();
    // A missing contour gives an empty path and so a ratio of 0.
    return contour ? contour->renderingPath() : QPainterPath();
}

QString labelOf(const QntElement &element)
{
    // An element without text gives an empty string, so label checks fail rather than crash.
    return element.text() ? element.text()->string() : QString();
}

class FlowchartDirections : public ::testing::TestWithParam<const char *>
{
};

} // namespace

TEST_P(FlowchartDirections, NodesEdgesAndSubgraphsKeepTheirKinds)
{
    // The parameter chooses the picture, for example flow-TD.svg; the same node and edge
    // expectations must hold in all four layouts.
    const auto tree = treeOf(picture(QStringLiteral("flow-%1.svg").arg(GetParam())));
    struct NodeCase {
        const char *name;
        const char *label;
        double minRatio, maxRatio; // share of the box the outline fills
    };
    // The ranges follow the shapes: about 1 for rectangle and subroutine, just under 1 for rounded
    // corners, near pi/4 (0.785) for the circle and near 0.5 for the rhombus.
    const NodeCase nodes[] = {{"A", "Rectangle", 0.99, 1.01},  {"B", "Round", 0.95, 0.999},
                              {"C", "Stadium", 0.80, 0.97},    {"D", "Circle", 0.75, 0.82},
                              {"E", "Rhombus", 0.46, 0.54},    {"F", "Hexagon", 0.70, 0.95},
                              {"G", "Subroutine", 0.99, 1.01}, {"H", "Database", 0.75, 0.99}};
    for (const NodeCase &c : nodes) {
        SCOPED_TRACE(c.name);
        const auto node = element(*tree, c.name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(labelOf(*node), QString::fromUtf8(c.label));
        const double ratio = fillRatio(contourOf(*node));
        EXPECT_GE(ratio, c.minRatio);
        EXPECT_LE(ratio, c.maxRatio);
        EXPECT_FALSE(node->stickySpots().isEmpty());
    }
    // The subroutine's side bars and the database's rim are parts too.
    EXPECT_GE(element(*tree, "G")->groupObjects().size(), 1);

    struct EdgeCase {
        const char *from, *to;
        bool arrow;
        bool dashed;
        bool thick;
        const char *label;
    };
    // Each row gives whether the edge has an end head, is dashed, is thick, and its label; B to C,
    // for example, is a plain line with no head.
    const EdgeCase edges[] = {
        {"A", "B", true, false, false, ""},    {"B", "C", false, false, false, ""},
        {"C", "D", true, true, false, ""},     {"D", "E", true, false, true, ""},
        {"E", "F", true, false, false, "yes"}, {"E", "G", true, false, false, "no"},
        {"G", "H", true, false, false, ""},    {"F", "H", true, true, false, "later"}};
    int connectors = 0;
    for (const VRObjectRef &object : tree->objects())
        connectors += object->isKindOf<QntConnector>() ? 1 : 0;
    // The total guards against extra connectors, such as one edge read twice.
    EXPECT_EQ(connectors, int(std::size(edges)));
    for (const EdgeCase &c : edges) {
        SCOPED_TRACE(std::string(c.from) + "->" + c.to);
        const auto connector = edge(*tree, c.from, c.to);
        ASSERT_NE(connector, nullptr);
        // A head counts as present when endArrowheadId holds a string; the edge without one must
        // hold some other type there.
        const QVariant head = connector->skinOptions().value("endArrowheadId");
        EXPECT_EQ(head.metaType().id() == QMetaType::QString, c.arrow);
        ASSERT_NE(connector->style(), nullptr);
        const VRStroke *stroke = connector->style()->stroke();
        ASSERT_NE(stroke, nullptr);
        EXPECT_EQ(stroke->dash() != nullptr && !stroke->dash()->dashPattern().isEmpty(), c.dashed);
        // Thick means a stroke wider than 2.0.
        EXPECT_EQ(stroke->width() > 2.0, c.thick);
        EXPECT_EQ(connector->label().plainText(), QString::fromUtf8(c.label));
    }

    // The subgraph is a box of class "cluster" titled "Storage" around its node.
    const auto cluster = element(*tree, "S1");
    ASSERT_NE(cluster, nullptr);
    // startsWith allows further class names after "cluster".
    EXPECT_TRUE(cluster->stringForKey("class").startsWith("cluster"));
    EXPECT_EQ(labelOf(*cluster), "Storage");
    // H's box must lie wholly inside the subgraph's box.
    EXPECT_TRUE(cluster->logicalBounds().contains(element(*tree, "H")->logicalBounds()));
}

INSTANTIATE_TEST_SUITE_P(SVGKImage, FlowchartDirections, ::testing::Values("TD", "LR", "BT", "RL"));

TEST(SVGKImage, LabelsArriveIntact)
{
    const auto tree = treeOf(picture("labels.svg"));
    // Quotes, an ampersand, Japanese text, a line break and tag-like text must come out as these
    // exact strings.
    const std::pair<const char *, QString> cases[] = {
        {"Q", QStringLiteral("She said \"hi\"")},
        {"R", QStringLiteral("Fish & Chips")},
        {"J", QString::fromUtf8("日本語 テキスト")},
        {"L", QStringLiteral("first line\nsecond line")},
        // Markup in a label is text, never markup.
        {"X", QStringLiteral("<img src=\"x\"> <b> bold\n</b>")}};
    for (const auto &[name, label] : cases) {
        SCOPED_TRACE(name);
        const auto node = element(*tree, name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(labelOf(*node), label);
    }
}

namespace {

// One text as the picture places it: first is its first row, anchor the point its offsets, x, y
// and dy give, anchorKind its text-anchor, and central whether its baseline is central or middle.
struct ExpectedText {
    QString first; // the first row
    QPointF anchor;
    QString anchorKind;
    bool central = false;
};

// Where the picture puts each text, worked out on its own: Mermaid's plain diagrams place
// texts with translations, x and y, dy on the text or its first row, text-anchor and
// dominant-baseline.
QList<ExpectedText> expectedTexts(const QByteArray &svg)
{
    QList<ExpectedText> result;
    QXmlStreamReader reader(svg);
    // offsets is a stack of accumulated translations, one entry per open element above a base
    // entry for the view box; inDefs records for each open element whether it lies in defs or a
    // marker, starting with false entries so that last() is defined before any element opens.
    QList<QPointF> offsets;
    QList<bool> inDefs{false, false};
    // Captures the x and optional y of a translate(); only the first translate in an attribute is
    // taken, and other transforms are not applied.
    static const QRegularExpression translate(
        QStringLiteral("translate\\(\\s*([-0-9.e]+)[,\\s]*([-0-9.e]*)\\s*\\)"));
    ExpectedText *open = nullptr;
    bool firstRowTaken = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto a = reader.attributes();
            if (offsets.isEmpty()) {
                // The view box's corner is the origin.
                const QStringList box = a.value("viewBox").toString().split(' ');
                // A viewBox of "-10 -20 200 100" gives an origin offset of (10, 20); any other
                // form leaves the origin at 0, 0.
                offsets.append(box.size() == 4 ? -QPointF(box[0].toDouble(), box[1].toDouble())
                                               : QPointF());
            }
            QPointF offset = offsets.last();
            const auto m = translate.match(a.value("transform").toString());
            if (m.hasMatch())
                offset += QPointF(m.captured(1).toDouble(), m.captured(2).toDouble());
            offsets.append(offset);
            // Once inside defs or a marker, every descendant keeps the flag, so texts there are
            // not expected in the tree.
            inDefs.append(inDefs.last() || reader.name() == u"defs" || reader.name() == u"marker");
            const QString style = a.value("style").toString();
            // Looks a property up in the style attribute first and falls back to the attribute of
            // the same name, as inline style outranks a presentation attribute.
            auto property = [&](const char *name) {
                const QRegularExpression re(QStringLiteral("%1\\s*:\\s*([^;]+)").arg(name));
                const auto found = re.match(style);
                return found.hasMatch() ? found.captured(1).trimmed()
                                        : a.value(QString::fromLatin1(name)).toString();
            };
            if (reader.name() == u"text" && !inDefs.last()) {
                ExpectedText text;
                // One em is taken as 16 pixels; a "px" suffix is dropped, and an absent value
                // reads as 0.
                const double em = 16.0;
                auto length = [em](QString v) {
                    if (v.endsWith("em")) {
                        v.chop(2);
                        return v.toDouble() * em;
                    }
                    v.remove("px");
                    return v.toDouble();
                };
                // With no view box offset, x="10" y="30" under translate(5, 5) gives an anchor of
                // (15, 35).
                text.anchor =
                    offset
                    + QPointF(length(a.value("x").toString()),
                              length(a.value("y").toString()) + length(a.value("dy").toString()));
                text.anchorKind = property("text-anchor");
                const QString baseline = property("dominant-baseline");
                text.central = baseline == "central" || baseline == "middle";
                result.append(text);
                // open is set again after every append to result, since an append can move the
                // stored texts; it is cleared when the text element ends.
                open = &result.last();
                firstRowTaken = false;
            } else if (reader.name() == u"tspan" && open && !firstRowTaken
                       && (a.hasAttribute("x") || a.hasAttribute("dy"))) {
                auto length = [](QString v) {
                    if (v.endsWith("em")) {
                        v.chop(2);
                        return v.toDouble() * 16.0;
                    }
                    return v.toDouble();
                };
                QPointF anchor = open->anchor;
                if (a.hasAttribute("x"))
                    anchor.setX(offset.x() + length(a.value("x").toString()));
                if (a.hasAttribute("y"))
                    anchor.setY(offset.y() + length(a.value("y").toString()));
                anchor.ry() += length(a.value("dy").toString());
                open->anchor = anchor;
                firstRowTaken = true;
            }
        } else if (reader.isEndElement()) {
            offsets.removeLast();
            inDefs.removeLast();
            // A closed tspan that has already supplied the first row ends the search, so the
            // positions of later rows are not used.
            if (reader.name() == u"text")
                open = nullptr;
            else if (reader.name() == u"tspan" && open && !open->first.isEmpty())
                firstRowTaken = true;
        } else if (reader.isCharacters() && open && open->first.isEmpty()
                   && !reader.text().trimmed().isEmpty()) {
            open->first = reader.text().toString().trimmed();
        }
    }
    // Texts that never showed characters are dropped, as hidden or empty texts leave nothing in
    // the tree to match.
    result.erase(std::remove_if(result.begin(), result.end(),
                                [](const ExpectedText &t) { return t.first.isEmpty(); }),
                 result.end());
    return result;
}

class PlainDiagrams : public ::testing::TestWithParam<const char *>
{
};

} // namespace

TEST_P(PlainDiagrams, EveryTextLandsWhereThePictureHasIt)
{
    const QByteArray svg = picture(QStringLiteral("%1.svg").arg(GetParam()));
    const auto tree = treeOf(svg);
    const QList<ExpectedText> expected = expectedTexts(svg);
    // At least three texts, so the comparison below is not empty.
    ASSERT_GE(expected.size(), 3);
    QList<std::shared_ptr<QntText>> texts;
    int lines = 0;
    for (const VRObjectRef &object : tree->objects()) {
        if (object->isMemberOf<QntText>())
            texts.append(std::static_pointer_cast<QntText>(object));
        lines += object->isMemberOf<VRDrawablePath>() ? 1 : 0;
    }
    // A rough check that the tree holds enough objects, with paths counted twice, for the expected
    // texts.
    EXPECT_GT(lines + int(tree->objects().size()), int(expected.size()));
    for (const ExpectedText &want : expected) {
        SCOPED_TRACE(want.first.toStdString());
        double best = 1e9;
        for (const auto &text : std::as_const(texts)) {
            // Candidates are texts starting with the expected first row; several may qualify, and
            // the closest one counts.
            if (!text->text() || !text->text()->string().startsWith(want.first))
                continue;
            const QRectF box = text->logicalBounds();
            // Metrics come from the font used for drawing, so the expected baseline uses the same
            // ascent the tree's text is drawn with.
            const QFontMetricsF metrics(VRTextAdornment::drawingFont(text->text()->font()));
            double x = box.left();
            if (want.anchorKind == "middle")
                x = box.center().x();
            else if (want.anchorKind == "end")
                x = box.right();
            // A central baseline sits half the line height below the top, otherwise it sits at the
            // ascent: with ascent 12 and descent 4, a central anchor is 8 below the top and any
            // other 12.
            const double y = want.central ? box.top() + (metrics.ascent() + metrics.descent()) / 2
                                          : box.top() + metrics.ascent();
            // The frame has a point of slack on each side.
            const double dx = std::abs(x - want.anchor.x()) - (want.anchorKind == "middle" ? 0 : 1);
            // The error is the larger of the horizontal and vertical misses, with one point
            // forgiven horizontally for start and end anchors.
            best = std::min(best, std::max(dx, std::abs(y - want.anchor.y())));
        }
        // A miss of at most 2 points counts as landing where the picture has it.
        EXPECT_LE(best, 2.0) << "at " << want.anchor.x() << "," << want.anchor.y();
    }
}

// Pictures whose nodes the page did not name come in as they are drawn.
INSTANTIATE_TEST_SUITE_P(SVGKImage, PlainDiagrams, ::testing::Values("class", "state"));

// A text asks for families in turn; one that is missing is drawn in an installed family of the
// same widths, as the web page that laid the picture out draws it, before the next is tried.
TEST(SVGKImage, ATextTakesTheFirstFamilyItsWidthsCanBeHadIn)
{
    const auto either = [](const QString &family, const QString &standIn) {
        return QFontDatabase::hasFamily(family) ? family : standIn;
    };
    const struct {
        const char *families;
        QString drawnIn;
    } cases[] = {
        {"\"trebuchet ms\", verdana, arial, sans-serif",
         QFontDatabase::hasFamily("Trebuchet MS") ? QString("Trebuchet MS")
         : QFontDatabase::hasFamily("Verdana")    ? QString("Verdana")
                                                  : either("Arial", "Liberation Sans")},
        {"'Times New Roman', serif", either("Times New Roman", "Liberation Serif")},
        {"Courier New, monospace", either("Courier New", "Liberation Mono")},
        {"DejaVu Sans, arial", "DejaVu Sans"},
        {"no such family, sans-serif", QFontInfo(QFont("sans-serif")).family()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.families);
        // The family list goes into a single-quoted attribute, so its own single quotes are
        // escaped as &apos;.
        const QByteArray svg = QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                          "viewBox=\"0 0 200 50\"><text x=\"10\" y=\"30\" "
                                          "font-family='")
                               + QByteArray(c.families).replace('\'', "&apos;")
                               + "'>Words</text></svg>";
        const auto tree = treeOf(svg);
        ASSERT_EQ(tree->objects().size(), 1);
        const auto text = std::dynamic_pointer_cast<QntText>(tree->objects().first());
        ASSERT_TRUE(text && text->text());
        // QFontInfo reports the family actually matched, not the one requested.
        EXPECT_EQ(QFontInfo(text->text()->font()).family(), c.drawnIn);
    }
}

TEST(SVGKImage, StylesFollowAttributesSheetAndInlineInThatOrder)
{
    const QByteArray svg =
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" id="p" viewBox="-10 -20 200 100">
  <style>#p .box{fill:#00ff00;stroke:#0000ff;stroke-width:3px}#p rect.plain{fill:#123456}
    @keyframes dash{to{stroke-dashoffset:0;}} #p g > .odd{fill:rgb(255, 0, 0)!important}</style>
  <rect class="box" x="0" y="0" width="10" height="10" fill="#ffffff"/>
  <rect class="box" x="20" y="0" width="10" height="10" style="fill:#ff00ff"/>
  <rect class="plain" x="40" y="0" width="10" height="10" stroke="black"/>
  <g fill="#abcdef"><rect class="odd" x="60" y="0" width="10" height="10" style="fill:#000000"/>
    <rect x="80" y="0" width="10" height="10" stroke="#000"/></g>
  <rect x="100" y="0" width="10" height="10" fill="none" stroke="none"/>
  <rect x="120" y="0" width="10" height="10" display="none"/>
</svg>)svg";
    const auto tree = treeOf(svg);
    // Five objects: rects with display="none", or with neither fill nor stroke, are left out, and
    // the group adds no object of its own.
    ASSERT_EQ(tree->countOfObjects(), 5);
    const VRObjectList objects = tree->objects();
    auto fill = [&](int i) { return objects.at(i)->style()->fillColour().name(); };
    EXPECT_EQ(fill(0), "#00ff00"); // the sheet beats the attribute
    // The sheet's 3px stroke width reads as 3.
    EXPECT_EQ(objects.at(0)->style()->stroke()->width(), 3.0);
    EXPECT_EQ(fill(1), "#ff00ff"); // inline beats the sheet
    EXPECT_EQ(fill(2), "#123456");
    // The !important rule outranks the inline fill, and rgb(255, 0, 0) reads as #ff0000; this also
    // shows that the @keyframes block does not stop the rules after it.
    EXPECT_EQ(fill(3), "#ff0000"); // important beats inline
    // The group's second rect has no fill of its own and takes the group's.
    EXPECT_EQ(fill(4), "#abcdef"); // inherited from the group
    // The view box's corner is the origin.
    EXPECT_EQ(objects.at(0)->logicalBounds().topLeft(), QPointF(10, 20));
}

TEST(SVGKImage, RefusesWhatIsNotAnSvgPicture)
{
    QByteArray deep = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
    // 300 nested groups, which the test expects to be refused.
    for (int i = 0; i < 300; ++i)
        deep += "<g>";
    // Empty data, plain text, an HTML root, an unclosed tag, deep nesting, and a DOCTYPE declaring
    // one entity while using another that is undeclared.
    const QByteArray cases[] = {
        "",
        "plain text",
        "<html><body/></html>",
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"1\"",
        deep,
        "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"aaaa\">]><svg>&a;&b;</svg>",
    };
    for (const QByteArray &data : cases) {
        SCOPED_TRACE(data.left(60).toStdString());
        const auto image = SVGKImage::imageWithData(data);
        EXPECT_FALSE(image.ok());
        // Every refusal must carry a message.
        EXPECT_FALSE(image.errorMessage().isEmpty());
    }
}

TEST(SVGKImage, BrokenShapesAreLeftOutAndTheRestStays)
{
    // A negative width, a zero radius, bad path data and a one-point polygon are dropped; the path
    // with a bad rotate in its transform and the text are kept.
    const QByteArray svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg">
  <rect width="-5" height="10"/><circle r="0"/><path d="M 0 0 L zz"/><polygon points="1"/>
  <path d="M 0 0 L 10 10" stroke="black" transform="matrix(1 0 0 1 5 5) rotate(nonsense)"/>
  <text x="3" y="20">kept</text>
</svg>)svg";
    const auto tree = treeOf(svg);
    ASSERT_EQ(tree->countOfObjects(), 2);
    EXPECT_TRUE(tree->objects().at(0)->isMemberOf<VRDrawablePath>());
    EXPECT_TRUE(tree->objects().at(1)->isMemberOf<QntText>());
}

// A sequence diagram: each participant one element with its lifeline, each message a
// connector between the lifelines at its own height, which follows a participant that moves.
// The picture comes from a Mermaid that did not name a message's ends: the lifeline under
// each end names it.
TEST(SVGKImage, SequenceParticipantsCarryTheirLifelinesAndMessages)
{
    const auto tree = treeOf(picture("sequence.svg"));
    const auto alice = element(*tree, "Alice");
    const auto bob = element(*tree, "Bob");
    ASSERT_TRUE(alice && bob);
    // Its name at the top in its spans' colour, not in its box's fill; the box, the lifeline
    // and the box at the bottom (with the name again) are its parts.
    for (const auto &participant : {alice, bob}) {
        // A participant's label equals its name string.
        EXPECT_EQ(labelOf(*participant), participant->stringForKey("name"));
        // Lightness below 80 means a dark name, taken from the spans rather than from the light
        // box fill.
        EXPECT_LT(participant->text()->textColour().lightness(), 80);
        EXPECT_GE(participant->parts().size(), 4);
        // A height above 300 shows that the lifeline counts in the participant's size.
        EXPECT_GT(participant->size().height(), 300);
    }
    QList<std::shared_ptr<QntConnector>> messages;
    int notes = 0, frames = 0;
    for (const VRObjectRef &object : tree->objects()) {
        if (object->isKindOf<QntConnector>())
            messages.append(std::static_pointer_cast<QntConnector>(object));
        notes += object->stringForKey("class") == "note" ? 1 : 0;
        frames += object->stringForKey("class") == "frame" ? 1 : 0;
    }
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(frames, 1);
    ASSERT_EQ(messages.size(), 3);
    QStringList ends;
    QList<double> heights;
    for (const auto &message : messages) {
        EXPECT_EQ(message->skinOptions().value("endArrowheadId").toString(), "cdHeadFilled");
        ends.append(message->stringForKey("from") + ">" + message->stringForKey("to"));
        const auto from = element(*tree, message->stringForKey("from"));
        const auto to = element(*tree, message->stringForKey("to"));
        ASSERT_TRUE(from && to);
        const QPointF start = message->startEndPoint()->location();
        // Connecting through the elements again must attach the message to both ends without
        // moving its start height.
        from->connectToTargetElement(to.get(), message);
        EXPECT_TRUE(message->isAttachedTo(from.get()) && message->isAttachedTo(to.get()));
        EXPECT_NEAR(message->startEndPoint()->location().y(), start.y(), 0.01);
        heights.append(start.y());
    }
    // In tree order: Alice to Bob, back, then Alice to Bob again.
    EXPECT_EQ(ends, QStringList({"Alice>Bob", "Bob>Alice", "Alice>Bob"}));
    EXPECT_EQ(
        QStringList({messages.at(0)->label().plainText(), messages.at(1)->label().plainText()}),
        QStringList({"Hello Bob", "Hi Alice"}));
    // Bob moves right and down: the messages' ends on his lifeline go with him, Alice's stay.
    const QPointF aliceEnd = messages.at(0)->startEndPoint()->location();
    const QPointF bobEnd = messages.at(0)->endEndPoint()->location();
    // Moving Bob by (120, 10) must shift the end on his lifeline by the same amount while Alice's
    // end stays.
    bob->setLocation(bob->location() + QPointF(120, 10));
    EXPECT_EQ(messages.at(0)->startEndPoint()->location(), aliceEnd);
    EXPECT_NEAR(messages.at(0)->endEndPoint()->location().x(), bobEnd.x() + 120, 0.01);
    EXPECT_NEAR(messages.at(0)->endEndPoint()->location().y(), bobEnd.y() + 10, 0.01);
}

TEST(SVGKImage, AnOutlineOverlappingItselfKeepsItsFillWithoutAFillRule)
{
    // A subroutine's box: the inner rectangle drawn again inside the outer one.
    const QByteArray svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" class="flowchart">
  <g class="node" data-qnt-name="S" transform="translate(50, 20)">
    <polygon points="0,0 40,0 40,-20 0,-20 0,0 -8,0 48,0 48,-20 -8,-20 -8,0" fill="#ffcc00" stroke="#000"/>
    <path d="M0,5 a20,5 0,0,0 40,0 l0,20 a20,5 0,0,1 -40,0 l0,-20" fill="#00ccff" stroke="#000"/>
  </g>
</svg>)svg";
    const auto tree = treeOf(svg);
    const auto node = element(*tree, "S");
    ASSERT_NE(node, nullptr);
    const VRObjectList parts = node->groupObjects();
    ASSERT_EQ(parts.size(), 3);
    // The body is the filled union, even-odd or not; the strokes lie above it unfilled.
    QPainterPath body = parts.at(0)->renderingPath();
    // Under even-odd filling the outline as drawn would leave the inner rectangle, and so the
    // centre, unfilled; the check holds only if the body is the union.
    body.setFillRule(Qt::OddEvenFill);
    EXPECT_TRUE(body.contains(parts.at(0)->logicalBounds().center()));
    EXPECT_EQ(parts.at(0)->style()->fillColour().name(), "#ffcc00");
    EXPECT_EQ(parts.at(0)->style()->stroke(), nullptr);
    EXPECT_EQ(parts.at(1)->style()->fill(), nullptr);
    // An open path in a node is filled, as SVG fills every path.
    EXPECT_EQ(parts.at(2)->style()->fillColour().name(), "#00ccff");
}

// An edge's label, a relation's multiplicities and a message's text become a connector's labels
// in the font and colour the picture gives their texts, centred.
TEST(SVGKImage, ConnectorLabelsTakeTheirTextsFontAndColour)
{
    // L1 is a flowchart link whose label group has the same data-id; R1 carries its ends and both
    // multiplicities in data-qnt attributes.
    const QByteArray edges = R"svg(<svg xmlns="http://www.w3.org/2000/svg" class="flowchart">
  <path class="flowchart-link" data-id="L1" d="M0,0 L100,0" stroke="#000"/>
  <g class="edgeLabel"><g class="label" data-id="L1">
    <text x="50" y="0" fill="#ff0000" font-size="20">yes</text></g></g>
  <path data-qnt-from="A" data-qnt-to="B" data-qnt-start-label="1" data-qnt-end-label="0..*"
        data-id="R1" d="M0,100 L100,100" stroke="#000"/>
  <g class="edgeLabel"><g class="label" data-id="R1">
    <text x="50" y="100" fill="#0000ff" font-size="12">owns</text></g></g>
</svg>)svg";
    const QByteArray messages =
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" aria-roledescription="sequence">
  <g data-et="participant" data-id="A"><rect x="0" y="0" width="40" height="20" fill="#eee"/>
    <text x="20" y="15">A</text></g>
  <g data-et="participant" data-id="B"><rect x="100" y="0" width="40" height="20" fill="#eee"/>
    <text x="120" y="15">B</text></g>
  <line data-et="life-line" data-id="A" x1="20" y1="20" x2="20" y2="200" stroke="#000"/>
  <line data-et="life-line" data-id="B" x1="120" y1="20" x2="120" y2="200" stroke="#000"/>
  <text class="messageText" x="70" y="45" fill="#00aa00" font-size="16">hi there</text>
  <line data-et="message" data-from="A" data-to="B" x1="20" y1="50" x2="120" y2="50" stroke="#000"/>
</svg>)svg";
    const auto edgeTree = treeOf(edges);
    const auto messageTree = treeOf(messages);
    std::shared_ptr<QntConnector> flowEdge, relation;
    for (const VRObjectRef &object : edgeTree->objects()) {
        if (object->stringForKey("uid") == "L1")
            flowEdge = std::static_pointer_cast<QntConnector>(object);
        if (object->stringForKey("uid") == "R1")
            relation = std::static_pointer_cast<QntConnector>(object);
    }
    const auto message = edge(*messageTree, "A", "B");
    ASSERT_TRUE(flowEdge && relation && message);
    // A relation with two end labels is read as a double-text connector, and its name goes into
    // middleLabel.
    ASSERT_TRUE(relation->isKindOf<QntConnectorDoubleText>());
    const auto &both = static_cast<const QntConnectorDoubleText &>(*relation);
    struct Expected {
        const char *what;
        VRTextBlock label;
        const char *text;
        const char *colour;
        double points;
    };
    const Expected table[] = {
        // A picture's pixels are points of the drawing.
        {"edge label", flowEdge->label(), "yes", "#ff0000", 20},
        {"start multiplicity", both.label(), "1", "#0000ff", 12},
        {"end multiplicity", both.secondLabel(), "0..*", "#0000ff", 12},
        {"relation name", both.middleLabel(), "owns", "#0000ff", 12},
        {"message", message->label(), "hi there", "#00aa00", 16},
    };
    for (const Expected &e : table) {
        SCOPED_TRACE(e.what);
        EXPECT_EQ(e.label.plainText(), e.text);
        EXPECT_EQ(e.label.colour().name(), e.colour);
        EXPECT_DOUBLE_EQ(e.label.font().pointSizeF(), e.points);
        EXPECT_EQ(e.label.alignment(), 2);
    }
    // A relation's own name is its connector's, not a text of its own left behind when the
    // classes move.
    int names = 0;
    // Counts loose texts reading "owns"; there must be none once the name belongs to the
    // connector.
    for (const VRObjectRef &object : edgeTree->objects())
        names += object->isMemberOf<QntText>()
                 && labelOf(static_cast<const QntText &>(*object)) == "owns";
    EXPECT_EQ(names, 0);
}

// A loose text is added only where it shows rows: hidden or empty texts leave nothing behind.
// An edge and a message take their line's colour, with its opacity, and their markers' heads.
TEST(SVGKImage, HiddenTextsAreLeftOutAndLinesTakeTheirColourAndHeads)
{
    // A hidden text, an empty text, and a visible text inside a hidden group: only the last shows,
    // since its own visibility overrides the group's.
    const QByteArray texts = R"svg(<svg xmlns="http://www.w3.org/2000/svg">
  <text x="0" y="20" visibility="hidden">unseen</text><text x="0" y="40"></text>
  <g visibility="hidden"><text x="0" y="60" visibility="visible">shown</text></g>
</svg>)svg";
    const auto textTree = treeOf(texts);
    ASSERT_EQ(textTree->countOfObjects(), 1);
    const auto shown = std::dynamic_pointer_cast<QntText>(textTree->objects().first());
    ASSERT_TRUE(shown && shown->text());
    EXPECT_EQ(shown->text()->string(), "shown");

    const QByteArray edges = R"svg(<svg xmlns="http://www.w3.org/2000/svg" class="flowchart">
  <path class="flowchart-link" data-id="L1" d="M0,0 L100,0" stroke="#ff0000"
        stroke-opacity="0.5" marker-end="url(#p_flowchart-v2-pointEnd)"/>
</svg>)svg";
    const QByteArray messages =
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" aria-roledescription="sequence">
  <g data-et="participant" data-id="A"><rect x="0" y="0" width="40" height="20" fill="#eee"/></g>
  <g data-et="participant" data-id="B"><rect x="100" y="0" width="40" height="20" fill="#eee"/></g>
  <line data-et="life-line" data-id="A" x1="20" y1="20" x2="20" y2="200" stroke="#000"/>
  <line data-et="life-line" data-id="B" x1="120" y1="20" x2="120" y2="200" stroke="#000"/>
  <line data-et="message" data-from="A" data-to="B" x1="20" y1="50" x2="120" y2="50"
        stroke="#ff0000" stroke-opacity="0.5" marker-start="url(#p-crosshead)"
        marker-end="url(#p-filled-head)"/>
</svg>)svg";
    const auto edgeTree = treeOf(edges);
    const auto messageTree = treeOf(messages);
    std::shared_ptr<QntConnector> flowEdge, message;
    for (const VRObjectRef &object : edgeTree->objects()) {
        if (object->isKindOf<QntConnector>())
            flowEdge = std::static_pointer_cast<QntConnector>(object);
    }
    for (const VRObjectRef &object : messageTree->objects()) {
        if (object->isKindOf<QntConnector>())
            message = std::static_pointer_cast<QntConnector>(object);
    }
    ASSERT_TRUE(flowEdge && message);
    for (const auto &line : {flowEdge, message}) {
        // rgb() drops alpha, so the colour and the 0.5 opacity are compared separately.
        EXPECT_EQ(line->shaftColor().rgb(), QColor(Qt::red).rgb());
        EXPECT_NEAR(line->shaftColor().alphaF(), 0.5, 0.01);
        ASSERT_TRUE(line->style() && line->style()->stroke());
    }
    // The edge has no start marker, so startArrowheadId holds VRNull rather than a string.
    EXPECT_EQ(flowEdge->skinOptions().value("startArrowheadId").metaType(),
              QMetaType::fromType<VRNull>());
    EXPECT_EQ(flowEdge->skinOptions().value("endArrowheadId").toString(), "cdHeadFilled");
    // A message takes its heads from its marker references, the cross marker at its start giving
    // cdHeadCross.
    EXPECT_EQ(message->skinOptions().value("startArrowheadId").toString(), "cdHeadCross");
    EXPECT_EQ(message->skinOptions().value("endArrowheadId").toString(), "cdHeadOpen");
}
