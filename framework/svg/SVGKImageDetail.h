// What the files that implement SVGKImage share: the picture's tree of nodes, the computed
// style of a node, and the builder that walks the tree into drawing objects; not for use outside
// them.

#pragma once

#include "framework/svg/SVGKImage.h"

#include "framework/model/QntConnector.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntText.h"
#include "framework/model/VRObjectOwnerLayer.h"
#include "framework/styles/VRStyle.h"

#include <QHash>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSet>
#include <QTransform>

#include <optional>
#include <vector>

// One element of the picture with its attributes and children; character data lives in
// children with an empty tag. An element has a few attributes, each name once: a list looked
// through is quicker to make, search and free than a hash.
struct SVGKImage::Node {
    QString tag;
    QList<std::pair<QString, QString>> attributes;
    QStringList classes;
    QString text;
    Node *parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    const QString *find(QStringView name) const
    {
        for (const auto &[key, value] : attributes) {
            if (key == name)
                return &value;
        }
        return nullptr;
    }
    QString attribute(QStringView name) const
    {
        const QString *value = find(name);
        return value ? *value : QString();
    }
    bool has(QStringView name) const { return find(name) != nullptr; }
    bool hasClass(const QString &name) const { return classes.contains(name); }
};

namespace SVGKImageDetail {

using Node = SVGKImage::Node;

// Commas and white space between numbers.
const QRegularExpression &separators();

// ---- stylesheet -------------------------------------------------------------------------

struct Compound {
    QString tag;
    QString id;
    QStringList classes;
    bool child = false; // joined to the compound before it by ">"
};

struct Rule {
    QList<Compound> selector; // leftmost first
    int specificity = 0;
    int order = 0;
    QList<std::pair<QString, QString>> declarations;
    QList<bool> important;
};

// ---- computed style ---------------------------------------------------------------------

struct Paint {
    QColor fill = Qt::black;
    QColor stroke; // invalid: none
    double strokeWidth = 1.0;
    QList<double> dash;
    double opacity = 1.0;
    double fillOpacity = 1.0;
    double strokeOpacity = 1.0;
    double fontSize = 16.0;
    QString fontFamily = QStringLiteral("sans-serif");
    bool bold = false;
    bool italic = false;
    QString anchor = QStringLiteral("start");
    // Where y puts the text: on its baseline, or its middle ("central", "middle").
    bool centralBaseline = false;
    bool hidden = false;
};

// Lengths and colours (SVGKImageStyles.cpp).
double parseLength(QString text, double fontSize, double fallback);
QColor withAlpha(QColor colour, double alpha);

// A node's numbers and outline, and which tags draw (SVGKImageShapes.cpp).
double number(const Node &node, const char *name, double fallback = 0.0);
std::optional<QPainterPath> outlineOf(const Node &node, bool &closed);
bool isShapeTag(const QString &tag);
bool isSkippedTag(const QString &tag);

// How far an element's text keeps from its sides.
constexpr double kTextSidePadding = 2.0;

// ---- holding --------------------------------------------------------------------------

// Something a frame or a composite state may hold, with the area it takes: a connector's is
// the rectangle of its two ends.
struct Holding {
    VRObjectRef object;
    QRectF area;
};

// Names in each holder's "holds" (uids, one a line) the items that lie within it and in no
// smaller holder; a holder holds only what is smaller than itself (SVGKImageSequence.cpp).
void holdInnermost(const QList<std::pair<std::shared_ptr<QntElement>, QRectF>> &holders,
                   const QList<Holding> &items);

// ---- the walk ---------------------------------------------------------------------------

struct TextRow {
    QString text;
    QPointF anchor; // the row's anchor point in picture coordinates (baseline)
};

struct TextInfo {
    QList<TextRow> rows;
    Paint paint;
};

// A node drawn as a box: its computed style, its place, and the outlines below it.
struct Outline {
    Paint paint;
    QTransform ctm;
    VRObjectList parts;
    QRectF bounds;
};

class Builder
{
public:
    Builder(const Node &root, VRObjectOwnerLayer &layer)
        : m_root(root)
        , m_layer(layer)
    {
        int order = 0;
        collectStyles(root, order);
    }

    void build(QPointF origin);

private:
    void walk(const Node &node, const QTransform &parent, const Paint &inherited);

    // ---- styles (SVGKImageStyles.cpp) --------------------------------------------------------
    void collectStyles(const Node &node, int &order);
    bool computeStyle(const Node &node, const Paint &parent, Paint &paint) const;
    bool styleOf(const Node &node, const Paint &parent, Paint &paint) const;
    QList<const Rule *> matchedRules(const Node &node) const;
    VRStyleRef styleFor(const Paint &paint, bool closed) const;

    // ---- outlines and shapes (SVGKImageShapes.cpp) -------------------------------------------
    QTransform transformOf(const Node &node, const QTransform &parent) const;
    static bool hasCurves(const QPainterPath &path);
    VRObjectList enclosingShapes(const QPainterPath &path, const Paint &paint) const;
    VRObjectList plainShape(const Node &node, const QTransform &ctm, const Paint &paint,
                            QPainterPath *outline = nullptr, bool fillOpen = false) const;
    void collectParts(const Node &node, const QTransform &ctm, const Paint &paint,
                      VRObjectList &parts, QRectF &bounds);
    bool readOutline(const Node &node, const QTransform &parent, const Paint &inherited,
                     Outline &outline);
    static int arrowKindFor(const QString &marker);

    // ---- texts (SVGKImageTexts.cpp) ----------------------------------------------------------
    void collectTexts(const Node &node, const QTransform &parent, const Paint &inherited,
                      TextInfo &info);
    void readText(const Node &text, const QTransform &ctm, const Paint &paint, TextInfo &info);
    static QString allText(const Node &node);
    QFont fontFor(const Paint &paint) const;
    static int alignmentFor(const QString &anchor);
    void setText(QntTextShape &text, const QString &string, const Paint &paint) const;
    VRTextBlock labelBlock(VRTextBlock block, const QString &text, const Paint &paint) const;
    void addText(const TextInfo &info);
    std::shared_ptr<QntText> makeText(const TextInfo &info) const;
    double textTop(const TextInfo &info) const;
    static void placeTextAtTop(QntElement &element, double top, const QRectF &bounds);
    void collectTextList(const Node &node, const QTransform &parent, const Paint &inherited,
                         QList<TextInfo> &list);
    void addForeignText(const Node &node, const QTransform &parent, const Paint &inherited);

    // ---- nodes, subgraphs and edges (SVGKImageFlowchart.cpp) ---------------------------------
    void collectEdgeLabels(const Node &node, const QTransform &parent, const Paint &inherited);
    static QList<QPointF> defaultSpots();
    void addElement(const Node &node, const QTransform &parent, const Paint &inherited,
                    bool cluster);
    std::shared_ptr<QntElement> makeElement(VRObjectList parts, QRectF bounds, const TextInfo &info,
                                            const Paint &paint, std::optional<double> top) const;
    static const Node *childWithClass(const Node &node, const QString &cls);
    void addEdge(const Node &node, const QTransform &ctm, const Paint &paint);
    static QVariant arrowheadFor(const QString &marker);
    void dressConnector(QntConnector &connector, const Node &node, const Paint &paint) const;
    QList<QPointF> edgePoints(const Node &node, const QTransform &ctm) const;
    std::optional<std::pair<QPointF, QPointF>> boundaryEnds(const Node &node,
                                                            const QTransform &ctm) const;
    static QList<QPointF> cutAtBox(const QList<QPointF> &points, const QRectF &box);
    static bool isEdge(const Node &node);
    static bool hasNamedEdges(const Node &node);
    void keepSharedPairsApart();
    void keepLabelsApart(const QList<std::shared_ptr<QntConnector>> &connectors) const;
    static void addSpotAt(QntElement &element, QPointF point);

    // ---- class diagrams (SVGKImageClass.cpp) ------------------------------------------------
    bool addClassTexts(const Node &node, const QTransform &ctm, const Paint &paint,
                       VRObjectList &parts, TextInfo &info, std::optional<double> &top);
    static std::shared_ptr<QntConnector> relationWithEnds(const Node &node);
    void labelRelationEnds(QntConnector &connector, const Node &node, const QString &id,
                           const Paint &paint);

    // ---- state diagrams (SVGKImageState.cpp) ------------------------------------------------
    static bool isCompositeState(const Node &node);
    static QString containerClass(const QString &cls);
    // Each container (a subgraph, a composite state) holds the nodes, states, markers, notes,
    // edges and smaller containers inside it and in no smaller container.
    void holdContainersContents();

    // ---- sequence diagrams (SVGKImageSequence.cpp) ----------------------------------------
    // Each participant is one element: its box or figure at the top, its lifeline, its box at
    // the bottom and its activation bars, with a sticky spot on the lifeline wherever a message
    // meets it. Messages are connectors between those spots, notes elements, and the loop, alt,
    // opt, par (and like) frames elements that lie over the participants (their texts show over
    // the activation bars) and behind the messages they hold and name: each message and frame
    // inside a frame, and in no smaller one, is held by it. A message's number is a disc held by
    // the participant the message starts from.

    // A node of the picture with what it inherits.
    struct Placed {
        const Node *node = nullptr;
        QTransform parent;
        Paint inherited;
    };
    struct Participant {
        Placed top;
        Placed lifeline;
        QList<Placed> pieces;
        double x = 0;
        QList<double> heights;
    };
    struct Message {
        Placed line;
        Placed text;
        QString from;
        QString to;
        QPointF start;
        QPointF end;
        double width = 0;
    };

    void keepTextAcross(QntElement &element, const TextInfo &info, const QRectF &bounds) const;
    void collectSequence(const QTransform &base);
    void collectSequence(const Node &node, const QTransform &parent, const Paint &inherited,
                         Placed &pendingText, QList<Placed> &activations);
    bool addSequencePiece(const Node &node, const QTransform &parent, const Paint &inherited);
    void addParticipant(const QString &name);
    void addBoxWithTexts(const Node &node, const QTransform &parent, const Paint &inherited,
                         bool frame);
    void addMessage(const Message &message);
    struct MessageNumber {
        QPointF centre;
        double radius = 6.0;
        Placed text;
        QString from;
    };
    void addMessageNumber(const MessageNumber &numbered);
    void holdFramesContents();

    const Node &m_root;
    VRObjectOwnerLayer &m_layer;
    QList<Rule> m_rules;
    mutable QHash<const Node *, std::pair<Paint, bool>> m_styles;
    QHash<QString, std::pair<QString, TextInfo>> m_edgeLabels;
    bool m_flowchart = false;
    // Edges the page named the ends of: their labels and multiplicities go with them.
    bool m_namedEdges = false;
    bool m_sequence = false;
    bool m_classes = false;
    QHash<QString, Participant> m_participants;
    QList<Message> m_messageList;
    QHash<const Node *, int> m_messageIndex;
    // The frames with their outlines, and the messages made with where their ends lie.
    QList<std::pair<std::shared_ptr<QntElement>, QRectF>> m_frames;
    QList<std::pair<std::shared_ptr<QntConnector>, QRectF>> m_messages;
    int m_unnamedBoxes = 0;
    // Messages' numbers: where the next one's disc goes, each number's text with its disc, and
    // what each participant holds: the numbers it sends and the notes by or over it.
    std::optional<std::pair<QPointF, double>> m_pendingNumber;
    QHash<const Node *, MessageNumber> m_numbers;
    QHash<QString, QStringList> m_heldByParticipant;
    // Highlights (rect) with their outlines, in the picture's order.
    QList<std::pair<std::shared_ptr<QntElement>, QRectF>> m_highlights;
    // The containers (subgraphs, composite states) with their outlines, and their outlines by
    // name.
    QList<std::pair<std::shared_ptr<QntElement>, QRectF>> m_containers;
    QHash<QString, QRectF> m_containerBoxes;
    // Nodes drawn as part of something else.
    QSet<const Node *> m_consumed;
};

} // namespace SVGKImageDetail
