// SVGKImage: nodes, subgraphs and edges as elements and connectors, as flowcharts draw them and as
// class and state diagrams draw theirs (what is their own is in SVGKImageClass.cpp and
// SVGKImageState.cpp): outlines and labels, edge labels, arrowheads, and the spots of connectors
// that join the same two elements.

#include "framework/svg/SVGKImageDetail.h"

#include "framework/model/QntConnectorDoubleText.h"
#include "framework/model/QntConnectorEndPoint.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace SVGKImageDetail {

// Edge labels, by the "data-id" of their edge.
void Builder::collectEdgeLabels(const Node &node, const QTransform &parent, const Paint &inherited)
{
    Paint paint;
    if (!computeStyle(node, inherited, paint))
        return;
    const QTransform ctm = transformOf(node, parent);
    if (node.tag == QLatin1String("g") && node.hasClass(QStringLiteral("edgeLabel"))) {
        TextInfo info;
        collectTexts(node, parent, inherited, info);
        QString id;
        for (const auto &child : node.children) {
            if (child->hasClass(QStringLiteral("label")))
                id = child->attribute(QStringLiteral("data-id"));
        }
        QStringList rows;
        for (const TextRow &row : std::as_const(info.rows))
            rows.append(row.text);
        const QString text = rows.join(QLatin1Char('\n')).trimmed();
        if (!id.isEmpty() && !text.isEmpty())
            m_edgeLabels.insert(id, {text, info});
        return;
    }
    for (const auto &child : node.children)
        collectEdgeLabels(*child, ctm, paint);
}

// The middles of the box's sides: on or near the outline of the node shapes Mermaid draws,
// where the box's corners lie well outside a rhombus or a circle.
QList<QPointF> Builder::defaultSpots()
{
    return {QPointF(0, -0.5), QPointF(0.5, 0), QPointF(0, 0.5), QPointF(-0.5, 0)};
}

// A node or a subgraph: its outlines become the parts, its texts the label.
void Builder::addElement(const Node &node, const QTransform &parent, const Paint &inherited,
                         bool cluster)
{
    Outline outline;
    if (!readOutline(node, parent, inherited, outline))
        return;
    TextInfo info;
    std::optional<double> top;
    if (!addClassTexts(node, outline.ctm, outline.paint, outline.parts, info, top)) {
        collectTexts(node, parent, inherited, info);
        // A subgraph's or composite state's title sits at its top.
        if (cluster && !info.rows.isEmpty())
            top = textTop(info);
    }
    auto element = makeElement(outline.parts, outline.bounds, info, outline.paint, top);
    if (!element)
        return;
    const QString id = node.attribute(QStringLiteral("id"));
    const QString name = node.attribute(QStringLiteral("data-qnt-name"));
    element->setString(name.isEmpty() ? id : name, QStringLiteral("name"));
    if (!id.isEmpty())
        element->setString(id, QStringLiteral("uid"));
    QString cls = node.attribute(QStringLiteral("class"));
    if (cluster)
        cls = containerClass(cls);
    element->setString(cls, QStringLiteral("class"));
    if (cluster) {
        m_containers.append({element, outline.bounds});
        m_containerBoxes.insert(name.isEmpty() ? id : name, outline.bounds);
    }
    m_layer.addObject(element);
}

// An element of the parts (the first one its contour) and the text, centred, or at the
// top from `top` on; null when there is neither.
std::shared_ptr<QntElement> Builder::makeElement(VRObjectList parts, QRectF bounds,
                                                 const TextInfo &info, const Paint &paint,
                                                 std::optional<double> top) const
{
    if (parts.isEmpty() && info.rows.isEmpty())
        return nullptr;
    auto element = std::make_shared<QntElement>();
    if (!parts.isEmpty()) {
        parts.first()->setString(QStringLiteral("contour"), QStringLiteral("ID"));
    } else {
        // A label with no outline: its text rows make the box.
        for (const TextRow &row : std::as_const(info.rows))
            bounds |= QRectF(row.anchor - QPointF(20, paint.fontSize), QSizeF(40, paint.fontSize));
    }
    if (bounds.width() < 1)
        bounds.adjust(-0.5, 0, 0.5, 0);
    if (bounds.height() < 1)
        bounds.adjust(0, -0.5, 0, 0.5);
    element->setGroupObjects(parts, bounds);
    element->setLocation(bounds.center());
    element->setSize(bounds.size());
    element->setOriginalSize(bounds.size());
    element->setOriginalSizeWithoutScale(bounds.size());
    element->setPaddingMode(1);
    element->setPaddingLeftRight(kTextSidePadding);
    element->setPaddingTopBottom(2);
    if (!info.rows.isEmpty()) {
        element->addTextShape();
        QStringList rows;
        for (const TextRow &row : std::as_const(info.rows))
            rows.append(row.text);
        setText(*element->text(), rows.join(QLatin1Char('\n')), info.paint);
        if (top)
            placeTextAtTop(*element, *top, bounds);
    }
    element->setStickySpots(defaultSpots());
    return element;
}

const Node *Builder::childWithClass(const Node &node, const QString &cls)
{
    for (const auto &child : node.children) {
        if (child->hasClass(cls))
            return child.get();
    }
    return nullptr;
}

void Builder::addEdge(const Node &node, const QTransform &ctm, const Paint &paint)
{
    bool closed = false;
    const auto local = outlineOf(node, closed);
    if (!local)
        return;
    const QPainterPath path = ctm.map(*local);
    std::shared_ptr<QntConnector> connector = relationWithEnds(node);
    const bool multiplicities = connector != nullptr;
    if (!multiplicities)
        connector = std::make_shared<QntConnector>();
    // Mermaid shortens a line by its arrowheads; the points it routed the line through start
    // and end on the boxes, where the arrowheads' tips go.
    const auto ends = boundaryEnds(node, ctm);
    connector->setEnds(ends ? ends->first : VRPath::firstPoint(path),
                       ends ? ends->second : VRPath::lastPoint(path));
    const QString from = node.attribute(QStringLiteral("data-qnt-from"));
    const QString to = node.attribute(QStringLiteral("data-qnt-to"));
    // An edge to or from a subgraph is routed to a node inside it and cut where it crosses
    // the subgraph's border: it ends there.
    const auto fromBox = m_containerBoxes.constFind(from), toBox = m_containerBoxes.constFind(to);
    if (ends && (fromBox != m_containerBoxes.constEnd() || toBox != m_containerBoxes.constEnd())) {
        QList<QPointF> points = edgePoints(node, ctm);
        if (toBox != m_containerBoxes.constEnd())
            points = cutAtBox(points, *toBox);
        if (fromBox != m_containerBoxes.constEnd()) {
            std::reverse(points.begin(), points.end());
            points = cutAtBox(points, *fromBox);
            std::reverse(points.begin(), points.end());
        }
        if (points.size() >= 2)
            connector->setEnds(points.first(), points.last());
    }
    dressConnector(*connector, node, paint);
    // A class relation curves out of each box square to its side, as the picture draws it:
    // its arrowheads lie outside the boxes wherever the classes go.
    if (m_classes)
        connector->setCurve(true);
    if (!from.isEmpty())
        connector->setString(from, QStringLiteral("from"));
    if (!to.isEmpty())
        connector->setString(to, QStringLiteral("to"));
    const QString id = node.attribute(QStringLiteral("data-id"));
    if (!id.isEmpty())
        connector->setString(id, QStringLiteral("uid"));
    const auto label = m_edgeLabels.constFind(id);
    if (multiplicities) {
        labelRelationEnds(*connector, node, id, paint);
    } else if (!id.isEmpty() && label != m_edgeLabels.constEnd()) {
        connector->setLabel(labelBlock(connector->label(), label->first, label->second.paint));
        // The label sits on the line, as Mermaid draws it.
        connector->setLayoutMode(0);
    }
    m_layer.addObject(connector);
}

// The points Mermaid routed an edge through ("data-points", base64 of a JSON list of {x, y}),
// in picture coordinates; none when the edge has no such list or a point is not a number.
QList<QPointF> Builder::edgePoints(const Node &node, const QTransform &ctm) const
{
    const QString encoded = node.attribute(QStringLiteral("data-points"));
    if (encoded.isEmpty() || !m_namedEdges)
        return {};
    const QJsonArray points =
        QJsonDocument::fromJson(QByteArray::fromBase64(encoded.toLatin1())).array();
    QList<QPointF> list;
    list.reserve(points.size());
    for (const QJsonValue &value : points) {
        const QJsonObject point = value.toObject();
        const QJsonValue x = point.value(QStringLiteral("x")), y = point.value(QStringLiteral("y"));
        if (!x.isDouble() || !y.isDouble() || !std::isfinite(x.toDouble())
            || !std::isfinite(y.toDouble()))
            return {};
        list.append(ctm.map(QPointF(x.toDouble(), y.toDouble())));
    }
    return list;
}

// The first and last of the points Mermaid routed an edge through.
std::optional<std::pair<QPointF, QPointF>> Builder::boundaryEnds(const Node &node,
                                                                 const QTransform &ctm) const
{
    const QList<QPointF> points = edgePoints(node, ctm);
    if (points.size() < 2)
        return std::nullopt;
    return std::make_pair(points.first(), points.last());
}

// The line through `points` up to where it first enters `box` from outside, that point last;
// unchanged when it starts inside the box or never enters it.
QList<QPointF> Builder::cutAtBox(const QList<QPointF> &points, const QRectF &box)
{
    if (points.isEmpty() || box.contains(points.first()))
        return points;
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        QPointF outside = points.at(i), inside = points.at(i + 1);
        if (!box.contains(inside))
            continue;
        // The border lies between the two: halve the step until it is well under a unit.
        for (int step = 0; step < 24 && QLineF(outside, inside).length() > 0.01; ++step) {
            const QPointF middle = (outside + inside) / 2;
            (box.contains(middle) ? inside : outside) = middle;
        }
        QList<QPointF> cut = points.mid(0, i + 1);
        cut.append(inside);
        return cut;
    }
    return points;
}

// A line's style and colour from its paint, and the arrowheads of its markers.
void Builder::dressConnector(QntConnector &connector, const Node &node, const Paint &paint) const
{
    const QColor stroke = withAlpha(paint.stroke.isValid() ? paint.stroke : QColor(Qt::black),
                                    paint.strokeOpacity * paint.opacity);
    connector.setStyle(styleFor(paint, false));
    connector.setShaftColor(stroke);
    QVariantMap skin;
    skin.insert(QStringLiteral("startArrowheadId"),
                arrowheadFor(node.attribute(QStringLiteral("marker-start"))));
    skin.insert(QStringLiteral("endArrowheadId"),
                arrowheadFor(node.attribute(QStringLiteral("marker-end"))));
    connector.addSkin(skin);
}

QVariant Builder::arrowheadFor(const QString &marker)
{
    if (marker.isEmpty())
        return QVariant::fromValue(VRNull{});
    // Class relations: inheritance and realisation, composition, aggregation, association
    // and dependency, a provided interface.
    static const std::pair<const char *, const char *> heads[] = {
        {"extension", "cdHeadHollow"},
        {"composition", "cdHeadDiamondFilled"},
        {"aggregation", "cdHeadDiamondHollow"},
        {"dependency", "cdHeadOpen"},
        {"lollipop", "cdHeadCircleHollow"},
        {"circle", "cdHeadCircleFilled"},
        {"cross", "cdHeadCross"},
        // A sequence diagram's asynchronous message; a state transition's barb.
        {"filled-head", "cdHeadOpen"},
        {"barb", "cdHeadFilled"},
    };
    for (const auto &[kind, head] : heads) {
        if (marker.contains(QLatin1String(kind), Qt::CaseInsensitive))
            return QString::fromLatin1(head);
    }
    return QStringLiteral("cdHeadFilled");
}

bool Builder::isEdge(const Node &node)
{
    return node.has(u"data-qnt-from") || node.hasClass(QStringLiteral("flowchart-link"));
}

bool Builder::hasNamedEdges(const Node &node)
{
    if (node.has(u"data-qnt-from"))
        return true;
    for (const auto &child : node.children) {
        if (hasNamedEdges(*child))
            return true;
    }
    return false;
}

// Connectors that join the same two elements (both ways, or twice one way) would take the
// same facing spots and lie on each other: each end of theirs gets a spot of its own where
// the picture draws it, which attaching keeps.
void Builder::keepSharedPairsApart()
{
    QHash<QString, std::shared_ptr<QntElement>> elements;
    QHash<std::pair<QString, QString>, QList<std::shared_ptr<QntConnector>>> pairs;
    for (const VRObjectRef &object : m_layer.objects()) {
        if (object->isKindOf<QntElement>()) {
            const auto element = std::static_pointer_cast<QntElement>(object);
            for (const char *key : {"uid", "name"}) {
                const QString name = object->stringForKey(QString::fromLatin1(key));
                if (!name.isEmpty())
                    elements.insert(name, element);
            }
            continue;
        }
        if (!object->isKindOf<QntConnector>())
            continue;
        const QString from = object->stringForKey(QStringLiteral("from"));
        const QString to = object->stringForKey(QStringLiteral("to"));
        if (from.isEmpty() || to.isEmpty() || from == to)
            continue;
        pairs[from < to ? std::make_pair(from, to) : std::make_pair(to, from)].append(
            std::static_pointer_cast<QntConnector>(object));
    }
    for (auto it = pairs.cbegin(); it != pairs.cend(); ++it) {
        // In class and state diagrams every relation meets its boxes where the picture has it,
        // so that two relations of one class never share an end and its arrowhead.
        if (it->size() < 2 && !m_namedEdges)
            continue;
        for (const auto &connector : *it) {
            const auto from = elements.value(connector->stringForKey(QStringLiteral("from")));
            const auto to = elements.value(connector->stringForKey(QStringLiteral("to")));
            if (!from || !to)
                continue;
            addSpotAt(*from, connector->startEndPoint()->location());
            addSpotAt(*to, connector->endEndPoint()->location());
        }
        if (it->size() > 1)
            keepLabelsApart(*it);
    }
    // Relations and transitions lie over the boxes they join: their arrowheads and labels near
    // the boxes are never hidden by them.
    if (m_namedEdges) {
        for (const VRObjectRef &object : m_layer.objects()) {
            if (object->isKindOf<QntConnector>())
                m_layer.moveObjectToTop(object);
        }
    }
}

// The labels of connectors that join the same two elements sit where the picture draws them,
// which Mermaid keeps apart; any that still overlap are moved apart, each off the one before.
void Builder::keepLabelsApart(const QList<std::shared_ptr<QntConnector>> &connectors) const
{
    constexpr double kGap = 2.0;
    QList<std::shared_ptr<QntConnector>> placed;
    for (const auto &connector : connectors) {
        if (connector->label().isEmpty())
            continue;
        // A relation's labels sit near its ends, its name in the middle; an edge's label is
        // the picture's edge label.
        const auto label = m_edgeLabels.constFind(connector->stringForKey(QStringLiteral("uid")));
        if (label != m_edgeLabels.constEnd() && !connector->isKindOf<QntConnectorDoubleText>()) {
            if (const auto drawn = makeText(label->second))
                connector->setLabelSettings(connector->labelSettingsForCentre(drawn->location()));
        }
        for (int round = 0; round < 8; ++round) {
            const QRectF frame = connector->labelFrame();
            QPointF push;
            for (const auto &other : std::as_const(placed)) {
                const QRectF theirs = other->labelFrame();
                if (!frame.adjusted(-kGap, -kGap, kGap, kGap).intersects(theirs))
                    continue;
                // Off the other label, the shorter way: across or along.
                const QPointF away = frame.center() - theirs.center();
                const double right = theirs.right() + kGap - frame.left();
                const double left = frame.right() + kGap - theirs.left();
                const double down = theirs.bottom() + kGap - frame.top();
                const double up = frame.bottom() + kGap - theirs.top();
                const double across = away.x() >= 0 ? right : -left;
                const double along = away.y() >= 0 ? down : -up;
                push = std::abs(across) < std::abs(along) ? QPointF(across, 0) : QPointF(0, along);
                break;
            }
            if (push.isNull())
                break;
            connector->setLabelSettings(connector->labelSettingsForCentre(frame.center() + push));
        }
        placed.append(connector);
    }
}

void Builder::addSpotAt(QntElement &element, QPointF point)
{
    bool invertible = false;
    const QPointF relative = element.transformIncludingParent().inverted(&invertible).map(point);
    if (!invertible || !std::isfinite(relative.x()) || !std::isfinite(relative.y()))
        return;
    QList<QPointF> spots;
    for (const auto &spot : element.stickySpots())
        spots.append(spot->relativePosition());
    if (!spots.contains(relative)) {
        spots.append(relative);
        element.setStickySpots(spots);
    }
}

} // namespace SVGKImageDetail
