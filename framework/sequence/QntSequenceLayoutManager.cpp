/*
 * Lays out a UML sequence diagram from the model held in m_diagram onto the drawing's active
 * object layer. Metrics reads the layout parameters. Placer first works out one column spacing,
 * then places rows of messages and frames for options, loops and alternatives top to bottom,
 * recursively, with x still unshifted. performDrawingOnDrawing then shifts everything right to the
 * padding and builds frame and condition elements, participant headers with dashed lifelines, and
 * message connectors. It tags each with the model's ids, applies the looks stored in the drawing's
 * sequence style dictionary, links frames to what they hold by uid, attaches every line end to
 * sticky spots on the headers, grows the drawing if needed, and adds everything inside one undo
 * group, putting skins back last.
 */
#include "framework/sequence/QntSequenceLayoutManager.h"

#include "framework/base/VRConstants.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorEndPoint.h"
#include "framework/model/QntConnectorStylizedPath.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntStickySpot.h"
#include "framework/model/QntUMLSequenceElement.h"
#include "framework/model/VRDrawablePath.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/sequence/ISDiagram.h"
#include "framework/styles/VRArrowStroke.h"
#include "framework/styles/VRFill.h"
#include "framework/styles/VRStrokeDash.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Keys under which generated objects carry the model ids; tag writes exactly one of them, or
// kGeneratedKey when there is no id.
const QString kConnectorIdKey = QStringLiteral("SEQUENCE_DIAGRAM_CONNECTOR_ID");
const QString kTimelineIdKey = QStringLiteral("SEQUENCE_DIAGRAM_TIMELINE_ID");
const QString kElementIdKey = QStringLiteral("SEQUENCE_DIAGRAM_ELEMENT_ID");
const QString kGeneratedKey = QStringLiteral("SEQ");
// What a frame holds (uids, one a line) goes along with it and keeps it around them.
const QString kUidKey = QStringLiteral("uid");
// A frame's and its condition rows' held uids are joined by newlines under this key.
const QString kHoldsKey = QStringLiteral("holds");

// Distances of the drawing that the parameters do not set (points).
constexpr double kSelfLoopWidth = 40.0;
// The unit used for the gaps between labels, lines and frame edges throughout the layout.
constexpr double kLabelGap = 6.0;
// A header is as wide as its title plus this, and at least entityWidth.
constexpr double kHeaderTextPadding = 24.0;

// A look that is missing or holds something other than a style counts as no style.
VRStyleRef styleValue(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<VRStyleRef>())
        return nullptr;
    return value.value<VRStyleRef>();
}

// One arrow stroke with no head at the start; the arrowhead kind given is used as is at the end.
VRStyleRef lineStyle(const QColor &colour, double width, int arrowhead, bool dashed)
{
    auto style = VRStyle::create();
    auto stroke = std::make_shared<VRArrowStroke>();
    stroke->setColour(colour);
    stroke->setWidth(width);
    stroke->setArrowHeadAtStart(0);
    stroke->setArrowHeadAtEnd(arrowhead);
    if (dashed)
        stroke->setDash(VRStrokeDash::create({6.0, 4.0}));
    style->addRenderer(stroke);
    return style;
}

// The parameters of one drawing, each positive.
struct Metrics {
    double entityWidth = 160, entityHeight = 50, paddingLeft = 40, paddingTop = 20;
    double margin = 20, ledge = 30, fontSize = 14;
    QString fontName = QStringLiteral("Helvetica");
    QFont font;

    explicit Metrics(const QVariantMap &options)
    {
        // Missing, non-numeric, zero, negative, infinite or NaN values fall back to the default,
        // and larger values are capped. Example: "-5" gives the fallback, and 20000 gives 10000.
        const auto number = [&options](const QString &key, double fallback) {
            bool ok = false;
            const double v = options.value(key).toDouble(&ok);
            return ok && v > 0 && std::isfinite(v) ? std::min(v, 10000.0) : fallback;
        };
        entityWidth = number(QntSeqMinEntityWidthKey, 160);
        entityHeight = number(QntSeqMinEntityHeightKey, 50);
        paddingLeft = number(QntSeqPaddingLeftKey, 40);
        paddingTop = number(QntSeqPaddingTopKey, 20);
        margin = number(QntSeqContainerMarginKey, 20);
        ledge = number(QntSeqContainerLedgeKey, 30);
        // The font size has a tighter cap of 200.
        fontSize = std::min(number(QntSeqFontSizeKey, 14), 200.0);
        const QString name = options.value(QntSeqFontNameKey).toString();
        // A blank font name keeps Helvetica.
        if (!name.trimmed().isEmpty())
            fontName = name;
        font = QFont(fontName);
        font.setPointSizeF(fontSize);
    }

    VRTextBlock block(const QString &text, int alignment = 2, int vertical = 1) const
    {
        VRTextBlock b;
        b.setFont(font);
        b.setPlainText(text);
        b.setAlignment(alignment);
        b.setVerticalAlignment(vertical);
        return b;
    }
    // The size of a text as labels and element texts draw it.
    QSizeF textSize(const QString &text) const
    {
        // Missing labels take no room in spacing or row heights.
        if (text.isEmpty())
            return {0, 0};
        return block(text).naturalSize(0);
    }
};

// Frame of an option, loop or alternatives, and where each of its conditions starts.
struct Frame {
    // rect keeps the placer's unshifted x, while its y values are final; parent and the frame
    // index of each Row index m_frames.
    const ISContainer *container = nullptr;
    int parent = -1; // the frame it lies in
    QRectF rect;
    QString tabText;
    QSizeF tabSize;
    struct Condition {
        const ISAlternativeCondition *condition;
        double top;
        double height;
        bool first;
    };
    QList<Condition> conditions;
};

// y is the line's height, or the loop's top for a message to itself; from and to are column
// indices.
struct Row {
    const ISMessage *message;
    double y;
    int from;
    int to;
    QSizeF label;
    double loopHeight;
    int frame = -1; // the innermost frame it lies in
};

class Placer
{
public:
    // Columns are numbered in the order of the diagram's timelines; a message on a timeline not in
    // that list is skipped by every method.
    Placer(const ISDiagram &diagram, const Metrics &m)
        : m_diagram(diagram)
        , m_m(m)
    {
        int index = 0;
        for (const auto &t : diagram.timelines())
            m_column.insert(t.get(), index++);
    }

    // Column distance: room for the widest header and for every label between its lifelines.
    double columnSpacing(const QList<double> &headerWidths) const
    {
        double widest = m_m.entityWidth;
        for (double w : headerWidths)
            widest = std::max(widest, w);
        // Example: the widest header is 160 and padding is 40, giving 200; a label 300 wide
        // between adjacent columns needs (300 + 24) / 1 = 324, but between columns 0 and 3 only
        // 108. A message to itself needs its loop, its label and three gaps plus the margin.
        double spacing = widest + m_m.paddingLeft;
        visit(m_diagram, [&](const ISMessage &message) {
            const int a = m_column.value(message.fromTimeline(), -1);
            const int b = m_column.value(message.toTimeline(), -1);
            if (a < 0 || b < 0)
                return;
            const double label = m_m.textSize(message.name()).width();
            if (a == b)
                spacing = std::max(spacing, kSelfLoopWidth + label + 3 * kLabelGap + m_m.margin);
            else
                spacing = std::max(spacing, (label + 4 * kLabelGap) / std::abs(a - b));
        });
        return spacing;
    }

    // Descends into nested containers in child order, so messages are visited in the order they
    // are drawn.
    template <class F> static void visit(const ISContainer &container, const F &f)
    {
        for (const auto &child : container.children()) {
            if (child->kind() == ISElement::Kind::Message)
                f(static_cast<const ISMessage &>(*child));
            else if (auto *c = dynamic_cast<const ISContainer *>(child.get()))
                visit(*c, f);
        }
    }

    // Places the rows of a container (drawn as frame `frame`, -1 for the diagram) from y on;
    // returns the horizontal extent of its content (empty when it has none) and moves y past it.
    std::pair<double, double> place(const ISContainer &container, double &y, int frame = -1)
    {
        // The extent starts inverted, so a container with no content returns a > b, which the
        // caller tests.
        double minX = std::numeric_limits<double>::infinity();
        double maxX = -std::numeric_limits<double>::infinity();
        const auto extend = [&](double a, double b) {
            minX = std::min(minX, a);
            maxX = std::max(maxX, b);
        };
        Frame *alternatives = nullptr;
        int frameIndex = -1;
        // The caller pushes an alternatives frame just before it recurses, so that frame is the
        // last one at this point; conditions found outside alternatives are ignored.
        if (container.kind() == ISElement::Kind::Alternatives) {
            frameIndex = int(m_frames.size()) - 1;
            alternatives = &m_frames[frameIndex];
        }
        bool firstChild = true;
        for (const auto &child : container.children()) {
            switch (child->kind()) {
            case ISElement::Kind::Message: {
                const auto &message = static_cast<const ISMessage &>(*child);
                const int a = m_column.value(message.fromTimeline(), -1);
                const int b = m_column.value(message.toTimeline(), -1);
                if (a < 0 || b < 0)
                    break;
                const QSizeF label = m_m.textSize(message.name());
                Row row{&message, 0, a, b, label, 0, frame};
                if (a == b) {
                    // Example: fontSize 14 and a label 17 high give a loop height of 25, the
                    // loop's top at y + 6, and y moved on by 25 + 12 + 14 = 51.
                    row.loopHeight = std::max(m_m.fontSize, label.height()) + 8;
                    row.y = y + kLabelGap;
                    y += row.loopHeight + 2 * kLabelGap + m_m.fontSize;
                    extend(x(a), x(a) + kSelfLoopWidth + 2 * kLabelGap + label.width());
                } else {
                    // The label sits above the line, and the next row starts at least two gaps or
                    // one font height below it.
                    row.y = y + label.height() + kLabelGap;
                    y = row.y + std::max(kLabelGap * 2, m_m.fontSize);
                    extend(std::min(x(a), x(b)), std::max(x(a), x(b)));
                }
                m_rows.push_back(row);
                break;
            }
            case ISElement::Kind::AlternativeCondition: {
                if (!alternatives)
                    break;
                const auto &condition = static_cast<const ISAlternativeCondition &>(*child);
                const double height =
                    m_m.textSize(QStringLiteral("[%1]").arg(condition.name())).height()
                    + 2 * kLabelGap;
                // firstChild marks a condition that opens the container; only later ones get a
                // dashed divider.
                m_frames[frameIndex].conditions.push_back({&condition, y, height, firstChild});
                y += height;
                break;
            }
            case ISElement::Kind::Option:
            case ISElement::Kind::Loop:
            case ISElement::Kind::Alternatives: {
                const auto &inner = static_cast<const ISContainer &>(*child);
                // The index is taken before the push, because the recursion adds frames and may
                // move m_frames; `added` is used only before place, and afterwards the frame is
                // reached through index.
                const int index = int(m_frames.size());
                m_frames.push_back(Frame{&inner, frame, {}, tabText(inner), {}, {}});
                Frame &added = m_frames.back();
                // The tab is the text plus two gaps across and one gap down, and at least the
                // ledge high.
                added.tabSize = m_m.textSize(added.tabText) + QSizeF(2 * kLabelGap, kLabelGap);
                added.tabSize.setHeight(std::max(added.tabSize.height(), m_m.ledge));
                const double top = y;
                y += added.tabSize.height() + kLabelGap;
                auto [a, b] = place(inner, y, index);
                // An empty frame is pinned to the first column before the margins and tab widen
                // it.
                if (!(a <= b)) {
                    a = x(0);
                    b = x(0);
                }
                y += m_m.margin;
                double left = a - m_m.margin;
                // The frame is wide enough for its tab, and for every condition label after the
                // loop below.
                double right = std::max(b + m_m.margin,
                                        left + m_frames[index].tabSize.width() + 2 * kLabelGap);
                for (const auto &c : std::as_const(m_frames[index].conditions)) {
                    const double w =
                        m_m.textSize(QStringLiteral("[%1]").arg(c.condition->name())).width();
                    right = std::max(right, left + w + 2 * kLabelGap);
                }
                // The frame runs from its tab's top to the margin below its content, and the next
                // row starts a font height further down.
                m_frames[index].rect = QRectF(QPointF(left, top), QPointF(right, y));
                y += m_m.fontSize;
                extend(left, right);
                // Re-read after the recursion, which may have moved m_frames.
                alternatives = frameIndex >= 0 ? &m_frames[frameIndex] : nullptr;
                break;
            }
            default: break;
            }
            firstChild = false;
        }
        return {minX, maxX};
    }

    // Example: a loop with count 3 named "Retry" gives "loop (3) [Retry]"; an alternatives frame
    // named "Alternatives" gives plain "alt". Any kind other than option or loop gets "alt".
    QString tabText(const ISContainer &container) const
    {
        QString text;
        QString defaultName;
        switch (container.kind()) {
        case ISElement::Kind::Option:
            text = QStringLiteral("opt");
            defaultName = QStringLiteral("Option");
            break;
        case ISElement::Kind::Loop: {
            text = QStringLiteral("loop");
            const int count = static_cast<const ISLoop &>(container).count();
            if (count > 0)
                text += QStringLiteral(" (%1)").arg(count);
            defaultName = QStringLiteral("Loop");
            break;
        }
        default:
            text = QStringLiteral("alt");
            defaultName = QStringLiteral("Alternative");
            break;
        }
        const QString name = container.name().trimmed();
        if (!name.isEmpty() && name != defaultName && name != defaultName + QLatin1Char('s'))
            text += QStringLiteral(" [%1]").arg(name);
        return text;
    }

    // Columns lie evenly spaced from m_originX, so setting the shift moves every column and row
    // end at once.
    double x(int column) const { return m_originX + column * m_spacing; }

    QHash<const ISTimeline *, int> m_column;
    QList<Row> m_rows;
    QList<Frame> m_frames;
    double m_originX = 0;
    double m_spacing = 0;

private:
    const ISDiagram &m_diagram;
    const Metrics &m_m;
};

// Without an id, the object is only marked as generated.
void tag(VRDrawableObject &object, const QString &key, const QString &id)
{
    if (id.isEmpty())
        object.setString(QStringLiteral("YES"), kGeneratedKey);
    else
        object.setString(id, key);
}

// A null style leaves the shape's default style in place.
std::shared_ptr<VRDrawableShape> rectShape(const QRectF &rect, const QString &id,
                                           const VRStyleRef &style)
{
    auto shape = VRDrawableShape::shapeWithRect(rect, VRDrawableShape::unitRectAtOrigin());
    shape->setID(id);
    if (style)
        shape->setStyle(style);
    return shape;
}

// The element's original size is the layout rectangle, and its text is the given block with the
// block's vertical alignment.
std::shared_ptr<QntElement> makeElement(std::shared_ptr<QntElement> element,
                                        const VRObjectList &parts, const QRectF &rect,
                                        const VRTextBlock &text, double padLR, double padTB)
{
    element->setGroupObjects(parts);
    element->setUserInfo({{QStringLiteral("ID"), QStringLiteral("sequence")}});
    element->setOriginalSize(rect.size());
    element->setOriginalSizeWithoutScale(rect.size());
    element->setPaddingMode(1);
    element->setPaddingLeftRight(padLR);
    element->setPaddingTopBottom(padTB);
    element->addTextShape();
    element->text()->setTextBlock(text);
    element->setVerticalAlignment(text.verticalAlignment());
    return element;
}

// Paddings come from the "<id>_PROPERTIES" look; only finite, non-negative values replace those
// makeElement set.
void applyElementPaddings(QntElement &element, const QVariantMap &looks, const QString &id)
{
    const QVariantMap properties = looks.value(id + QStringLiteral("_PROPERTIES")).toMap();
    bool ok = false;
    const double lr = properties.value(QStringLiteral("PaddingLeftRight")).toDouble(&ok);
    if (ok && std::isfinite(lr) && lr >= 0)
        element.setPaddingLeftRight(lr);
    const double tb = properties.value(QStringLiteral("PaddingTopBottom")).toDouble(&ok);
    if (ok && std::isfinite(tb) && tb >= 0)
        element.setPaddingTopBottom(tb);
}

// The stored style is copied, so each element draws with a style of its own.
void applyElementLook(QntElement &element, const QVariantMap &looks, const QString &id)
{
    if (id.isEmpty())
        return;
    if (VRStyleRef style = styleValue(looks.value(id)))
        if (VRObjectRef contour = element.contourObject())
            contour->setStyle(style->copy());
    applyElementPaddings(element, looks, id);
}

// A skin to put back on a connector once it is in the drawing, whose notation its
// arrowheads and body are made from.
struct PendingSkin {
    QntConnector *connector;
    QVariantMap options;
};

// A shaft value that is present but not a style is dropped rather than passed on; an absent one
// stays absent.
void applySkin(const PendingSkin &pending)
{
    QVariantMap options = pending.options;
    // The style belongs to the old connector (kept by undo): the new one draws with a copy.
    const QVariant shaft = options.value(QStringLiteral("shaftStyle"));
    if (VRStyleRef style = styleValue(shaft))
        options.insert(QStringLiteral("shaftStyle"), QVariant::fromValue(style->copy()));
    else if (shaft.isValid())
        options.remove(QStringLiteral("shaftStyle"));
    pending.connector->addSkin(options);
}

// Skins are only queued here and applied after the connector is in the drawing.
void applyConnectorLook(QntConnector &connector, const QVariantMap &looks, const QString &id,
                        QList<PendingSkin> &skins)
{
    if (id.isEmpty())
        return;
    if (VRStyleRef style = styleValue(looks.value(id)))
        connector.setStyle(style->copy());
    const QVariantMap p = looks.value(id + QStringLiteral("-CONNECTOR_PROPERTIES")).toMap();
    const QVariantMap skin = p.value(QStringLiteral("SkinOptions")).toMap();
    if (!skin.isEmpty())
        skins.append({&connector, skin});
    // Layout properties are applied only when a layout mode was stored; each other value keeps the
    // connector's current one when it is missing or not finite.
    if (!p.contains(QStringLiteral("LayoutMode")))
        return;
    const auto number = [&p](const char *key, double fallback) {
        bool ok = false;
        const double v = p.value(QLatin1String(key)).toDouble(&ok);
        return ok && std::isfinite(v) ? v : fallback;
    };
    connector.setLayoutMode(int(number("LayoutMode", connector.layoutMode())));
    connector.setTextXOffset(number("TextXOffset", connector.textXOffset()));
    connector.setTextYOffset(number("TextYOffset", connector.textYOffset()));
    connector.setTextAlign(int(number("TextAlign", connector.alignment())));
    connector.setOffsetForPointForTextLayout(QSizeF(
        number("OffsetForPointForTextLayoutX", connector.offsetForPointForTextLayout().width()),
        number("OffsetForPointForTextLayoutY", connector.offsetForPointForTextLayout().height())));
}

} // namespace

namespace {

// A lifeline or message and where its ends meet the lifelines (participant index, drawing y).
struct EndsOnLifelines {
    std::shared_ptr<QntConnector> connector;
    int startParticipant = 0;
    QPointF start;
    int endParticipant = 0;
    QPointF end;
};

// Gives each participant a spot on its lifeline wherever a line ends on it (one per height),
// kept beside the spots it has, and attaches the ends there. The spots lie below the header, in
// its own units, as far down as the lifeline runs.
void attachToLifelines(const QList<std::shared_ptr<QntElement>> &participants,
                       const QList<EndsOnLifelines> &ends)
{
    // Existing spots are kept at their indices, and new ones are appended after them.
    QList<QList<QPointF>> spots;
    for (const auto &participant : participants) {
        QList<QPointF> own;
        for (const auto &spot : participant->stickySpots())
            own << spot->relativePosition();
        spots << own;
    }
    // Maps the drawing point into the header's own units; a header that cannot be inverted gets
    // the origin. An equal position reuses its spot, so ends at one height share it.
    const auto spotAt = [&](int index, QPointF point) {
        bool invertible = false;
        const QTransform toUnits =
            participants[index]->transformIncludingParent().inverted(&invertible);
        const QPointF relative = invertible ? toUnits.map(point) : QPointF();
        int found = int(spots[index].indexOf(relative));
        if (found < 0) {
            found = int(spots[index].size());
            spots[index] << relative;
        }
        return found;
    };
    QList<std::pair<int, int>> spotIndices;
    for (const EndsOnLifelines &e : ends) {
        // An end on an unknown participant is marked -1 and left unattached.
        if (e.startParticipant < 0 || e.startParticipant >= participants.size()
            || e.endParticipant < 0 || e.endParticipant >= participants.size()) {
            spotIndices << std::make_pair(-1, -1);
            continue;
        }
        spotIndices << std::make_pair(spotAt(e.startParticipant, e.start),
                                      spotAt(e.endParticipant, e.end));
    }
    // The spots must be on the headers before attach refers to them by index.
    for (int i = 0; i < participants.size(); ++i)
        participants[i]->setStickySpots(spots[i]);
    for (int k = 0; k < ends.size(); ++k) {
        const EndsOnLifelines &e = ends[k];
        const auto [start, end] = spotIndices[k];
        if (start < 0)
            continue;
        e.connector->startEndPoint()->attach(participants[e.startParticipant], start);
        e.connector->endEndPoint()->attach(participants[e.endParticipant], end);
        e.connector->endsDidMove();
    }
}

} // namespace

VRStyleRef QntSequenceLayoutManager::shaftStyle(const QntConnector &connector)
{
    if (QntConnectorStylizedPath *shaft = connector.shaft())
        if (VRStyleRef style = shaft->style())
            return style;
    return connector.style();
}

VRObjectList QntSequenceLayoutManager::performDrawingOnDrawing(
    VRDrawing *drawing, const QVariantMap &timelineIdentifiersAndNames, const QVariantMap &options)
{
    // A missing drawing or diagram, or no active object layer, leaves the drawing untouched and
    // returns an empty list.
    if (!drawing || !m_diagram)
        return {};
    auto *layer = drawing->activeLayerOfClass<VRObjectDrawingLayer>();
    if (!layer)
        return {};
    const Metrics m(options);
    // A reference: default header styles are written back into the drawing's looks.
    QVariantMap &looks = drawing->sequenceStyleDic();
    const ISDiagram &diagram = *m_diagram;
    const auto &timelines = diagram.timelines();

    // Headers and their widths.
    QList<double> headerWidths;
    QStringList titles;
    double headerHeight = m.entityHeight;
    for (const auto &t : timelines) {
        // A timeline without a given title shows its own name.
        QString title = timelineIdentifiersAndNames.value(t->name()).toString();
        if (title.isEmpty())
            title = t->name();
        titles << title;
        const QSizeF size = m.textSize(title);
        // Example: a title 200 wide gives max(160, 224) = 224; the header is also as tall as the
        // text plus 12.
        headerWidths << std::max(m.entityWidth, size.width() + kHeaderTextPadding);
        headerHeight = std::max(headerHeight, size.height() + 12);
    }

    Placer placer(diagram, m);
    // The spacing must be set before place, which reads x().
    placer.m_spacing = placer.columnSpacing(headerWidths);
    placer.m_originX = 0;
    const double headerTop = drawing->topMargin() + m.paddingTop;
    double y = headerTop + headerHeight + m.fontSize;
    placer.place(diagram, y);
    // The bottom of the lifelines, below the last row.
    const double bottom = y + std::max(m.fontSize, m.entityHeight / 2);

    // Everything left of the first header moves right, so the diagram starts at the padding.
    double minX = timelines.empty() ? 0 : placer.x(0) - headerWidths.first() / 2;
    for (const Frame &f : std::as_const(placer.m_frames))
        minX = std::min(minX, f.rect.left());
    const double shift = drawing->leftMargin() + m.paddingLeft - minX;
    // From here x() includes the shift; frame rects, stored unshifted, are translated below.
    placer.m_originX += shift;

    VRObjectList frames, lifelines, messages;
    QList<PendingSkin> skins;
    // What each frame holds, by uid: the messages and frames right inside it, and its
    // conditions' rows, which hold the same messages and frames, so that a frame and its rows
    // widen and narrow together when its messages' participants move.
    QList<std::shared_ptr<QntElement>> frameElements;
    QList<QList<std::shared_ptr<QntElement>>> conditionRows;
    // Indexed like m_frames, so a frame's parent and a row's frame index both fit it.
    QList<QStringList> heldByFrame(placer.m_frames.size());
    // Frames, conditions and their tabs lie below the lines.
    for (const Frame &f : std::as_const(placer.m_frames)) {
        const QRectF rect = f.rect.translated(shift, 0);
        auto contourStyle = VRStyle::create();
        auto stroke = std::make_shared<VRStroke>();
        stroke->setColour(QColor(70, 70, 70));
        stroke->setWidth(1.0);
        contourStyle->addRenderer(stroke);
        auto contour = rectShape(rect, QStringLiteral("contour"), contourStyle);
        const QRectF tabRect(rect.topLeft(), f.tabSize);
        QPainterPath tab;
        // The bottom right corner is cut by at most 8, or a third of the tab's height.
        const double notch = std::min(8.0, tabRect.height() / 3);
        tab.moveTo(tabRect.topLeft());
        tab.lineTo(tabRect.topRight());
        tab.lineTo(tabRect.right(), tabRect.bottom() - notch);
        tab.lineTo(tabRect.right() - notch, tabRect.bottom());
        tab.lineTo(tabRect.bottomLeft());
        tab.closeSubpath();
        auto tabShape = std::make_shared<VRDrawablePath>(tab);
        tabShape->setID(QStringLiteral("decor.tab"));
        tabShape->setStyle(
            VRStyle::styleWithFillColour(QColor(235, 238, 245), QColor(70, 70, 70), 1.0));
        auto frame = makeElement(std::make_shared<QntElement>(), {contour, tabShape}, rect,
                                 m.block(f.tabText, 0, 0), kLabelGap, kLabelGap / 2);
        tag(*frame, kElementIdKey, f.container->ID());
        applyElementLook(*frame, looks, f.container->ID());
        frames << frame;
        // Uids follow frame order, so heldByFrame, frameElements and conditionRows share indices.
        const QString frameUid = QStringLiteral("seq-frame-%1").arg(frameElements.size());
        frame->setString(frameUid, kUidKey);
        if (f.parent >= 0 && f.parent < heldByFrame.size())
            heldByFrame[f.parent] << frameUid;
        frameElements << std::static_pointer_cast<QntElement>(frame);
        conditionRows.append(QList<std::shared_ptr<QntElement>>());

        for (const Frame::Condition &c : f.conditions) {
            // Each condition row spans the frame's width from the height its condition started at.
            const QRectF row(rect.left(), c.top, rect.width(), c.height);
            auto line = std::make_shared<VRDrawablePath>();
            QPainterPath p;
            p.moveTo(row.topLeft());
            p.lineTo(row.topRight());
            line->setPath(p);
            line->setID(QStringLiteral("contour"));
            if (!c.first)
                line->setStyle(lineStyle(QColor(70, 70, 70), 1.0, 0, true));
            auto area = rectShape(row, QStringLiteral("decor.area"), nullptr);
            auto condition =
                makeElement(std::make_shared<QntElement>(), {area, line}, row,
                            m.block(QStringLiteral("[%1]").arg(c.condition->name()), 0, 0),
                            kLabelGap, kLabelGap);
            tag(*condition, kElementIdKey, c.condition->ID());
            applyElementLook(*condition, looks, c.condition->ID());
            frames << condition;
            // Example: the second row of seq-frame-0 is seq-frame-0-row-1.
            condition->setString(
                QStringLiteral("%1-row-%2").arg(frameUid).arg(conditionRows.last().size()),
                kUidKey);
            conditionRows.last() << std::static_pointer_cast<QntElement>(condition);
        }
    }

    // Headers and lifelines.
    VRObjectList headers;
    // Lifelines and messages end on spots their participants' headers carry down the lifeline:
    // a participant moved takes its lifeline and every message end along.
    QList<std::shared_ptr<QntElement>> participants;
    QList<EndsOnLifelines> ends;
    for (int i = 0; i < int(timelines.size()); ++i) {
        const ISTimeline &t = *timelines[i];
        const double cx = placer.x(i);
        const QRectF rect(cx - headerWidths[i] / 2, headerTop, headerWidths[i], headerHeight);
        // With no stored header look, a sharable default is made and stored under this key, so
        // every later layout finds and reuses it.
        const QString headerKey = t.name() + QStringLiteral("-TIMELINE_HEADER");
        VRStyleRef headerStyle = styleValue(looks.value(headerKey));
        if (!headerStyle) {
            headerStyle =
                VRStyle::styleWithFillColour(QColor(240, 244, 252), QColor(60, 70, 90), 1.2);
            headerStyle->setStyleSharable(true);
            looks.insert(headerKey, QVariant::fromValue(headerStyle));
        }
        auto contour = rectShape(rect, QStringLiteral("contour"), headerStyle);
        auto header = makeElement(std::make_shared<QntUMLSequenceElement>(), {contour}, rect,
                                  m.block(titles[i]), 6, 4);
        // The first call only marks the header as generated, because its id is empty.
        tag(*header, kGeneratedKey, QString());
        // Named by its entry too, so a style the user put on it in place of the shared one
        // is remembered by the next layout like any generated element's.
        tag(*header, kElementIdKey, headerKey);
        // Only the paddings are applied here; the style was already taken from the looks above.
        applyElementPaddings(*header, looks, headerKey);
        headers << header;

        auto lifeline = std::make_shared<QntConnector>();
        lifeline->setMode(2);
        lifeline->setStyle(lineStyle(QColor(110, 110, 110), 1.0, 0, true));
        // The lifeline is at least one point long, even with no rows.
        const QPointF top(cx, rect.bottom()), foot(cx, std::max(bottom, rect.bottom() + 1));
        lifeline->setEnds(top, foot);
        lifeline->setString(t.name(), kTimelineIdKey);
        // A style stored under the timeline's name replaces the dashed default.
        if (VRStyleRef style = styleValue(looks.value(t.name())))
            lifeline->setStyle(style->copy());
        lifelines << lifeline;
        // Both ends lie on the same participant, so the lifeline moves with its header.
        ends << EndsOnLifelines{lifeline, i, top, i, foot};
        participants << std::static_pointer_cast<QntElement>(header);
    }

    // Messages.
    for (const Row &row : std::as_const(placer.m_rows)) {
        const ISMessage &message = *row.message;
        // Responses are drawn dashed, with their own arrowhead.
        const bool response = message.lineType() == 1;
        auto connector = std::make_shared<QntConnector>();
        connector->setMode(2);
        connector->setStyle(response ? lineStyle(QColor(45, 45, 45), 1.2, 11, true)
                                     : lineStyle(QColor(45, 45, 45), 1.2, 1, false));
        connector->setLabel(m.block(message.name()));
        connector->setLayoutMode(1);
        const double ax = placer.x(row.from), bx = placer.x(row.to);
        if (row.from == row.to) {
            const QPointF start(ax, row.y), end(ax, row.y + row.loopHeight);
            connector->setEnds(start, end);
            // The loop's corners are route points of the connector's own, so the loop goes
            // along when its participant moves.
            connector->insertPathPoint(QPointF(ax + kSelfLoopWidth, row.y));
            connector->insertPathPoint(QPointF(ax + kSelfLoopWidth, end.y()));
            // Moves the label beside the loop, clear of its right side.
            connector->setTextYOffset(row.label.width() / 2 + kLabelGap);
            ends << EndsOnLifelines{connector, row.from, start, row.from, end};
        } else {
            connector->setEnds(QPointF(ax, row.y), QPointF(bx, row.y));
            const double above = row.label.height() / 2 + kLabelGap / 2;
            // The label's side follows the direction of the line.
            connector->setTextYOffset(bx > ax ? above : -above);
            ends << EndsOnLifelines{connector, row.from, QPointF(ax, row.y), row.to,
                                    QPointF(bx, row.y)};
        }
        tag(*connector, kConnectorIdKey, message.ID());
        applyConnectorLook(*connector, looks, message.ID(), skins);
        const QString uid = QStringLiteral("seq-message-%1").arg(messages.size());
        connector->setString(uid, kUidKey);
        // A message is held by its innermost frame only; outer frames hold that frame instead.
        if (row.frame >= 0 && row.frame < heldByFrame.size())
            heldByFrame[row.frame] << uid;
        messages << connector;
    }
    for (qsizetype i = 0; i < frameElements.size() && i < heldByFrame.size(); ++i) {
        // A frame holds its direct contents plus its rows' uids, and each row holds the same
        // direct contents as the frame.
        QStringList held = heldByFrame.at(i);
        for (const auto &row : std::as_const(conditionRows.at(i))) {
            if (!heldByFrame.at(i).isEmpty())
                row->setString(heldByFrame.at(i).join(QLatin1Char('\n')), kHoldsKey);
            held << row->stringForKey(kUidKey);
        }
        if (!held.isEmpty())
            frameElements.at(i)->setString(held.join(QLatin1Char('\n')), kHoldsKey);
    }

    // Runs after every line exists, so the ends at one height on a header share one spot.
    attachToLifelines(participants, ends);

    VRObjectList all = frames + lifelines + headers + messages;
    QRectF bounds;
    for (const VRObjectRef &o : std::as_const(all))
        bounds = bounds.united(o->bounds());

    VRUndoManager *undo = drawing->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    // The drawing only ever grows to fit, with margins and padding past the bounds.
    const QSizeF size = drawing->drawingSize();
    const QSizeF needed(bounds.right() + drawing->rightMargin() + m.paddingLeft,
                        bounds.bottom() + drawing->bottomMargin() + m.paddingTop);
    if (needed.width() > size.width() || needed.height() > size.height())
        drawing->setDrawingSize(QSizeF(std::max(size.width(), needed.width()),
                                       std::max(size.height(), needed.height())));
    layer->addObjectsFromArray(all);
    // Skins go on inside the undo group, so one undo removes the layout with them.
    for (const PendingSkin &pending : std::as_const(skins))
        applySkin(pending);
    if (undo) {
        undo->setActionName(QStringLiteral("Sequence Layout"));
        undo->endUndoGrouping();
    }
    return all;
}
