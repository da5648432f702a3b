// QntConnector: its look: the skin and its body, the arrowheads, the connector's style and the
// styles of its parts, colour schemes, the shaft's colour and transparency.

#include "framework/model/QntConnector.h"

#include "framework/model/QntConnectorArrow.h"
#include "framework/model/QntConnectorShape.h"
#include "framework/model/QntConnectorSkin.h"
#include "framework/model/QntConnectorStylizedPath.h"
#include "framework/model/QntElement.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectOwnerLayer.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/routing/VRConnectorGeometry.h"
#include "framework/styles/QntConnectorStyle.h"
#include "framework/styles/VRStyle.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Takes the renderer out of the group it sits in, if any.
void detachRenderer(VRRasterizer &renderer)
{
    if (VRRastGroup *group = renderer.container())
        group->removeRenderer(&renderer);
}

// Makes the renderer the style's last one and the only one of its class.
void makeSoleLastRenderer(VRStyle &style, const VRRendererRef &renderer)
{
    if (!renderer)
        return;
    const QList<VRRendererRef> found = style.renderersOfClass(renderer->classInfo());
    if (found.size() == 1 && found.first() == renderer
        && style.indexOfRenderer(renderer.get()) == style.countOfRenderList() - 1)
        return;
    for (const VRRendererRef &r : found) {
        if (r != renderer && r->container())
            r->container()->removeRenderer(r.get());
    }
    style.addRenderer(renderer);
}

} // namespace

void QntConnector::addSkin(const QVariantMap &options)
{
    if (options == m_skinOptions)
        return;
    const QVariantMap old = m_skinOptions;
    const QVariantMap oldInfo = userInfo();
    // The metadata comes back whole: a connector that had no "ID" before its first skin has none
    // again, rather than an empty one.
    recordUndo("addSkin:", QStringLiteral("Change Connector Skin"),
               [old, oldInfo](VRDrawableObject &o) {
                   auto &c = static_cast<QntConnector &>(o);
                   c.addSkin(old);
                   c.setUserInfo(oldInfo);
               });
    m_skinOptions = options;
    // The connector is known by the body it is drawn with.
    const QVariant body = options.value(QStringLiteral("bodyID"));
    if (body.metaType().id() == QMetaType::QString && !body.toString().isEmpty()) {
        QVariantMap info = userInfo();
        info.insert(QStringLiteral("ID"), body.toString());
        setUserInfo(info);
    }
    updateStyle();
    notifyVisualChange();
}

// The arrowhead of that id from the first of the notations that has it; an empty one of the
// id when none has.
static std::shared_ptr<QntConnectorArrow> makeArrow(const QVariant &id, const QVariant &size,
                                                    const QStringList &notationPaths,
                                                    qint64 schemeId)
{
    if (id.metaType().id() != QMetaType::QString || id.toString().isEmpty())
        return nullptr;
    auto arrow = std::make_shared<QntConnectorArrow>();
    arrow->setUserInfo({{QStringLiteral("ID"), id.toString()}});
    VRObjectRef prototype;
    for (const QString &path : notationPaths) {
        if ((prototype = QntElement::createWithElementId(id.toString(), path)))
            break;
    }
    if (prototype) {
        // Drawn in the end's colour scheme, not the prototype's.
        if (prototype->isKindOf<QntElement>())
            static_cast<QntElement &>(*prototype).replaceColorScheme(schemeId);
        if (prototype->isKindOf<VRShapeGroup>()) {
            auto group = std::static_pointer_cast<VRShapeGroup>(prototype);
            const VRObjectList members = group->groupObjects();
            group->setGroupObjects({}, group->contentRect());
            arrow->setGroupObjects(members, group->contentRect());
        } else {
            arrow->setGroupObjects({prototype});
        }
        arrow->restoreGeometry({QPointF(), prototype->size(), QSizeF(0, 0), 0.0, QPainterPath()});
    } else {
        arrow->restoreGeometry({QPointF(), QSizeF(10, 10), QSizeF(0, 0), 0.0, QPainterPath()});
    }
    const QSizeF wanted = size.toSizeF();
    if (size.isValid() && wanted.width() > 0 && wanted.height() > 0) {
        VRDrawableObject::Geometry g = arrow->saveGeometry();
        g.size = wanted;
        arrow->restoreGeometry(g);
    }
    return arrow;
}

QStringList QntConnector::arrowheadNotationPaths(const QString &drawingNotationPath) const
{
    QStringList paths;
    if (!drawingNotationPath.isEmpty())
        paths.append(drawingNotationPath);
    const QVariant own = m_skinOptions.value(QStringLiteral("arrowheadNotationPath"));
    if (own.metaType().id() == QMetaType::QString && !own.toString().isEmpty()
        && !paths.contains(own.toString()))
        paths.append(own.toString());
    return paths;
}

void QntConnector::updateStyle()
{
    VRDrawing *d = drawing();
    const QString notationPath = d ? d->currentNotationPath() : QString();
    const QStringList headsPaths = arrowheadNotationPaths(notationPath);
    // An arrowhead is made again only when what it is made from changes, so that a part the
    // user restyled on its own keeps its look.
    const auto arrowKey = [&](const QString &idKey, const QString &sizeKey, qint64 scheme) {
        const QVariant id = m_skinOptions.value(idKey);
        return ArrowKey{true, id.metaType().id() == QMetaType::QString ? id.toString() : QString(),
                        m_skinOptions.value(sizeKey).toSizeF(), scheme, headsPaths};
    };
    const ArrowKey startKey = arrowKey(QStringLiteral("startArrowheadId"),
                                       QStringLiteral("startArrowheadSize"), m_startSchemeId);
    if (startKey != m_startArrowKey || !m_start->arrow()) {
        m_startArrowKey = startKey;
        m_start->setArrow(makeArrow(m_skinOptions.value(QStringLiteral("startArrowheadId")),
                                    m_skinOptions.value(QStringLiteral("startArrowheadSize")),
                                    headsPaths, m_startSchemeId));
    }
    const ArrowKey endKey = arrowKey(QStringLiteral("endArrowheadId"),
                                     QStringLiteral("endArrowheadSize"), m_endSchemeId);
    if (endKey != m_endArrowKey || !m_end->arrow()) {
        m_endArrowKey = endKey;
        m_end->setArrow(makeArrow(m_skinOptions.value(QStringLiteral("endArrowheadId")),
                                  m_skinOptions.value(QStringLiteral("endArrowheadSize")),
                                  headsPaths, m_endSchemeId));
    }
    if (!m_shaft)
        m_shaft = std::make_shared<QntConnectorStylizedPath>();
    rebuildSkinBody(notationPath);
    // Parts restyled on their own come back once the notation has built them.
    if (!m_pendingPartStyles.isEmpty() && !notationPath.isEmpty()) {
        applyPartStyles(m_pendingPartStyles);
        m_pendingPartStyles.clear();
    }
    // A skin's own shaft style draws the shaft, else its thin body's; without either the shaft
    // is drawn by the connector's style itself (its strokes come before the connector
    // renderer), so that edits to that style show at once.
    const QVariant shaftStyle = m_skinOptions.value(QStringLiteral("shaftStyle"));
    VRStyleRef style =
        shaftStyle.canConvert<VRStyleRef>() ? shaftStyle.value<VRStyleRef>() : nullptr;
    if (!style && m_skin && !m_thickBody)
        style = m_bodyStyle;
    m_shaft->setStyle(style != this->style() ? style : nullptr);
    m_connectorStyle->setShaft(m_shaft);
    m_connectorStyle->setStartArrow(m_start->arrowRef());
    m_connectorStyle->setEndArrow(m_end->arrowRef());
    attachConnectorStyle();
    placeArrows();
    invalidateBoundsCache();
}

void QntConnector::objectWasAddedToLayer(VRObjectOwnerLayer *layer)
{
    VRDrawablePath::objectWasAddedToLayer(layer);
    if (drawing())
        updateStyle();
}

VRStyleRef QntConnector::shaftStyle() const
{
    if (m_shaft && m_shaft->style())
        return m_shaft->style();
    return style();
}

void QntConnector::changeShaftStyle(const std::function<bool(VRStyle &)> &change)
{
    const QVariant skinShaft = m_skinOptions.value(QStringLiteral("shaftStyle"));
    const VRStyleRef skinStyle =
        skinShaft.canConvert<VRStyleRef>() ? skinShaft.value<VRStyleRef>() : nullptr;
    if (skinStyle || (m_shaft && m_shaft->style())) {
        // The skin's style (or its body's) is a value of the skin: a changed copy replaces it.
        const VRStyleRef from = skinStyle ? skinStyle : m_shaft->style();
        VRStyleRef copy = from->copy();
        if (!copy || !change(*copy))
            return;
        QVariantMap options = m_skinOptions;
        options.insert(QStringLiteral("shaftStyle"), QVariant::fromValue(copy));
        addSkin(options);
        return;
    }
    if (VRStyleRef own = style())
        change(*own);
}

void QntConnector::rebuildSkinBody(const QString &notationPath)
{
    const QVariant bodyValue = m_skinOptions.value(QStringLiteral("bodyID"));
    const QString body =
        bodyValue.metaType().id() == QMetaType::QString ? bodyValue.toString() : QString();
    const QString key = QStringLiteral("%1|%2|%3").arg(body).arg(m_colorSchemeId).arg(notationPath);
    if (key == m_skinKey)
        return; // keeps the parts (and a part restyled by the user) while the body stays
    m_skinKey = key;
    m_skin.reset();
    m_bodyStyle.reset();
    m_thickBody = false;
    if (body.isEmpty())
        return;
    QSizeF size;
    m_bodyStyle = builtBodyStyle(body, notationPath, &size);
    if (!m_bodyStyle)
        return;
    auto part = std::make_shared<QntConnectorShape>();
    part->setUserInfo({{QStringLiteral("ID"), QStringLiteral("body")}});
    part->setStyle(m_bodyStyle);
    part->restoreGeometry({QPointF(), size, QSizeF(0, 0), 0.0, QPainterPath()});
    m_skin = std::make_shared<QntConnectorSkin>();
    m_skin->setUserInfo({{QStringLiteral("ID"), body}});
    m_skin->setGroupObjects({part});
    m_thickBody = body.endsWith(QStringLiteral("Thick"));
    m_bodyThickness = std::max(4.0, size.height());
    m_bodyShaft = m_bodyThickness;
    m_bodyHeadLength = 0.0;
    m_bodyHeadWidth = 0.0;
    if (m_thickBody)
        measureBodyHead(body, notationPath);
}

namespace {

// How much of the height of a shape's outline is covered across one place along it (0 … 1).
double coverAcross(const QPainterPath &outline, const QRectF &box, double along)
{
    constexpr int kSteps = 96;
    const double x = box.left() + along * box.width();
    int first = -1, last = -1;
    for (int i = 0; i <= kSteps; ++i) {
        if (outline.contains(QPointF(x, box.top() + box.height() * i / kSteps))) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return first < 0 ? 0.0 : double(last - first) / kSteps;
}

} // namespace

void QntConnector::measureBodyHead(const QString &body, const QString &notationPath)
{
    // A body shape that widens towards its end and then comes to a point is a band with a
    // head: the band is as thick as the shape's start, the head as long and wide as its end.
    // Measured once per body, in heights of the shape.
    struct Head {
        double shaft = 0, length = 0, width = 0;
    };
    static QHash<QString, Head> measured;
    const QString key = body + QLatin1Char('|') + notationPath;
    auto it = measured.constFind(key);
    if (it == measured.constEnd()) {
        Head head;
        const VRObjectRef prototype = QntElement::createWithElementId(body, notationPath);
        const VRObjectRef contour = prototype && prototype->isKindOf<QntElement>()
                                        ? static_cast<QntElement &>(*prototype).contourObject()
                                        : nullptr;
        const QPainterPath outline = contour ? contour->renderingPath() : QPainterPath();
        const QRectF box = outline.boundingRect();
        const double shaft =
            box.width() > 0 && box.height() > 0 ? coverAcross(outline, box, 0.02) : 0.0;
        if (shaft > 0 && coverAcross(outline, box, 0.995) < shaft * 0.5) {
            constexpr int kSteps = 100;
            double start = -1, width = 0;
            for (int i = 2; i < kSteps; ++i) {
                const double across = coverAcross(outline, box, double(i) / kSteps);
                if (start < 0 && (across > shaft * 1.05 || across < shaft * 0.95))
                    start = double(i) / kSteps;
                if (start >= 0)
                    width = std::max(width, across);
            }
            if (start >= 0)
                head = {shaft, (1.0 - start) * box.width() / box.height(), std::max(shaft, width)};
        }
        it = measured.insert(key, head);
    }
    m_bodyShaft = it->length > 0 ? it->shaft * m_bodyThickness : m_bodyThickness;
    m_bodyHeadLength = it->length * m_bodyThickness;
    m_bodyHeadWidth = it->width * m_bodyThickness;
}

VRStyleRef QntConnector::builtBodyStyle(const QString &body, const QString &notationPath,
                                        QSizeF *size) const
{
    const VRObjectRef prototype = QntElement::createWithElementId(body, notationPath);
    if (!prototype || !prototype->isKindOf<QntElement>())
        return nullptr;
    auto &element = static_cast<QntElement &>(*prototype);
    element.replaceColorScheme(m_colorSchemeId);
    VRObjectRef contour = element.contourObject();
    if (!contour && !element.groupObjects().isEmpty())
        contour = element.groupObjects().first();
    if (!contour || !contour->style())
        return nullptr;
    if (size)
        *size = prototype->size();
    // The body's look, built from the notation's body element in the connector's scheme.
    VRStyleRef style = contour->style()->copy();
    if (m_shaftColour.isValid() && style->hasStroke())
        style->setStrokeColour(m_shaftColour);
    return style;
}

namespace {
// The styles of an arrowhead's shapes, in order.
QList<VRStyleRef> memberStyles(const QntConnectorArrow *arrow)
{
    QList<VRStyleRef> styles;
    if (!arrow)
        return styles;
    for (const VRObjectRef &member : arrow->groupObjects())
        styles.append(member ? member->style() : nullptr);
    return styles;
}
} // namespace

QVariantMap QntConnector::partStyles(bool restyledOnly) const
{
    QVariantMap styles;
    VRDrawing *d = drawing();
    const QString notationPath = d ? d->currentNotationPath() : QString();
    if (notationPath.isEmpty())
        return m_pendingPartStyles;
    const auto differs = [restyledOnly](const VRStyleRef &mine, const VRStyleRef &built) {
        return mine && (!restyledOnly || !built || !mine->isEqual(*built));
    };
    if (m_skin && m_bodyStyle) {
        const VRStyleRef built =
            restyledOnly ? builtBodyStyle(m_skinOptions.value(QStringLiteral("bodyID")).toString(),
                                          notationPath)
                         : nullptr;
        if (differs(m_bodyStyle, built))
            styles.insert(QStringLiteral("body"), QVariant::fromValue(m_bodyStyle->copy()));
    }
    const struct {
        const char *prefix;
        const QntConnectorEndPoint *end;
        const char *idKey;
        const char *sizeKey;
        qint64 scheme;
    } ends[] = {{"start", m_start.get(), "startArrowheadId", "startArrowheadSize", m_startSchemeId},
                {"end", m_end.get(), "endArrowheadId", "endArrowheadSize", m_endSchemeId}};
    for (const auto &e : ends) {
        const QList<VRStyleRef> mine = memberStyles(e.end->arrow());
        if (mine.isEmpty())
            continue;
        QList<VRStyleRef> theirs;
        if (restyledOnly) {
            const std::shared_ptr<QntConnectorArrow> built =
                makeArrow(m_skinOptions.value(QLatin1String(e.idKey)),
                          m_skinOptions.value(QLatin1String(e.sizeKey)),
                          arrowheadNotationPaths(notationPath), e.scheme);
            theirs = memberStyles(built.get());
        }
        for (int i = 0; i < mine.size(); ++i) {
            if (differs(mine.at(i), i < theirs.size() ? theirs.at(i) : nullptr))
                styles.insert(QStringLiteral("%1.%2").arg(QLatin1String(e.prefix)).arg(i),
                              QVariant::fromValue(mine.at(i)->copy()));
        }
    }
    return styles;
}

void QntConnector::applyPartStyles(const QVariantMap &styles)
{
    for (auto it = styles.constBegin(); it != styles.constEnd(); ++it) {
        if (!it.value().canConvert<VRStyleRef>())
            continue;
        const VRStyleRef style = it.value().value<VRStyleRef>();
        if (!style)
            continue;
        if (it.key() == QLatin1String("body")) {
            if (!m_skin || m_skin->groupObjects().isEmpty())
                continue;
            m_bodyStyle = style->copy();
            m_skin->groupObjects().first()->setStyle(m_bodyStyle);
            continue;
        }
        const QStringList name = it.key().split(QLatin1Char('.'));
        bool number = false;
        const int index = name.size() == 2 ? name.at(1).toInt(&number) : -1;
        const QntConnectorEndPoint *end = name.value(0) == QLatin1String("start") ? m_start.get()
                                          : name.value(0) == QLatin1String("end") ? m_end.get()
                                                                                  : nullptr;
        const QntConnectorArrow *arrow = end ? end->arrow() : nullptr;
        if (!arrow || !number || index < 0 || index >= arrow->groupObjects().size())
            continue;
        if (const VRObjectRef member = arrow->groupObjects().at(index))
            member->setStyle(style->copy());
    }
}

QPainterPath QntConnector::bodyBand() const
{
    // The band stops where an arrowhead begins, so the arrowhead shows whole.
    QList<QPointF> points = VRConnectorGeometry::pointsOf(renderingPath());
    if (points.size() < 2)
        return {};
    const auto pullBack = [](QPointF &end, QPointF towards, double by) {
        const QPointF d = towards - end;
        const double length = std::hypot(d.x(), d.y());
        if (by > 0 && length > by)
            end += d * (by / length);
    };
    if (const QntConnectorArrow *arrow = m_start->arrow())
        pullBack(points.first(), points.at(1), arrow->size().width() * 0.8);
    const QPointF tip = points.last();
    const bool head = !m_end->arrow() && m_bodyHeadLength > 0;
    if (const QntConnectorArrow *arrow = m_end->arrow())
        pullBack(points.last(), points.at(points.size() - 2), arrow->size().width() * 0.8);
    else if (head)
        pullBack(points.last(), points.at(points.size() - 2), m_bodyHeadLength);
    QPainterPathStroker stroker;
    stroker.setWidth(head ? m_bodyShaft : m_bodyThickness);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    QPainterPath band = stroker.createStroke(VRConnectorGeometry::pathThrough(points, m_curve));
    if (head && points.last() != tip) {
        // The body's own head, from where the band stops to the end of the line.
        const QPointF base = points.last();
        const QPointF d = tip - base;
        const double length = std::hypot(d.x(), d.y());
        const QPointF across = QPointF(-d.y(), d.x()) * (m_bodyHeadWidth / 2 / length);
        QPainterPath arrowHead;
        arrowHead.addPolygon(QPolygonF{base + across, tip, base - across, base + across});
        band = band.united(arrowHead);
    }
    return band.simplified();
}

void QntConnector::setStyle(VRStyleRef style)
{
    VRDrawablePath::setStyle(std::move(style));
    updateStyle();
}

void QntConnector::attachConnectorStyle()
{
    // Rebuilt from the skin, never a user's edit: keeps the undo history clean.
    VRUndoManager *um = undoManager();
    if (um)
        um->disableUndoRegistration();
    const VRStyleRef own = style();
    if (!own) {
        detachRenderer(*m_connectorStyle);
    } else if (own->isStyleSharable() && own->countOfClients() > 1) {
        // A style shared by several objects cannot hold one connector's parts: each
        // connector then draws its arrowheads itself.
        detachRenderer(*m_connectorStyle);
        if (!own->renderersOfClass(QntConnectorStyle::staticClass()).isEmpty())
            own->removeRenderersOfClass(QntConnectorStyle::staticClass(), true);
    } else {
        // Stale connector renderers (read from a file or copied with the style) have no parts.
        makeSoleLastRenderer(*own, m_connectorStyle);
    }
    if (um)
        um->enableUndoRegistration();
}

void QntConnector::placeArrows()
{
    const QList<QPointF> points = VRConnectorGeometry::pointsOf(renderingPath());
    if (m_shaft) {
        Geometry g = m_shaft->saveGeometry();
        g.path = renderingPath();
        m_shaft->restoreGeometry(g);
    }
    if (points.size() < 2)
        return;
    auto place = [](QntConnectorArrow *arrow, QPointF tip, QPointF from) {
        if (!arrow)
            return;
        const double angle = std::atan2(tip.y() - from.y(), tip.x() - from.x());
        VRDrawableObject::Geometry g = arrow->saveGeometry();
        // The arrowhead's tip (its right edge) sits on the end of the line.
        g.offset = QSizeF(0.5, 0);
        g.location = tip;
        g.angle = angle;
        arrow->restoreGeometry(g);
    };
    const QPainterPath route = renderingPath();
    if (m_curve && route.length() > 0) {
        // On a curve a head points the way the curve meets its end.
        const auto heading = [&route](double percent) {
            const double angle = qDegreesToRadians(route.angleAtPercent(percent)); // y up
            return QPointF(std::cos(angle), -std::sin(angle));
        };
        place(m_start->arrow(), points.first(), points.first() + heading(0));
        place(m_end->arrow(), points.last(), points.last() - heading(1));
        return;
    }
    place(m_start->arrow(), points.first(), points.at(1));
    place(m_end->arrow(), points.last(), points.at(points.size() - 2));
}

VRObjectList QntConnector::parts() const
{
    VRObjectList result;
    if (m_skin)
        result.append(m_skin);
    if (m_start->arrow())
        result.append(m_start->arrowRef());
    if (m_end->arrow())
        result.append(m_end->arrowRef());
    return result;
}

qint64 QntConnector::colorSchemeIdArrowKind(int kind) const
{
    if (kind == 1)
        return m_startSchemeId;
    if (kind == 2)
        return m_endSchemeId;
    return m_colorSchemeId;
}

void QntConnector::replaceColorScheme(qint64 schemeId)
{
    VRUndoManager *um = undoManager();
    if (um)
        um->beginUndoGrouping();
    replaceColorScheme(schemeId, 0);
    replaceColorScheme(schemeId, 1);
    replaceColorScheme(schemeId, 2);
    if (um) {
        um->endUndoGrouping();
        um->setActionName(QStringLiteral("Change Colour Scheme"));
    }
}

void QntConnector::replaceColorScheme(qint64 schemeId, int arrowKind)
{
    qint64 *target = arrowKind == 1   ? &m_startSchemeId
                     : arrowKind == 2 ? &m_endSchemeId
                                      : &m_colorSchemeId;
    if (*target == schemeId)
        return;
    const qint64 old = *target;
    // Each part has its own name, so that changing the start and then the end arrowhead in one
    // step keeps both former schemes (one name would keep only the first).
    const char *const selector = arrowKind == 1   ? "replaceColorScheme:arrowKind:start"
                                 : arrowKind == 2 ? "replaceColorScheme:arrowKind:end"
                                                  : "replaceColorScheme:";
    recordUndo(selector, QStringLiteral("Change Colour Scheme"),
               [old, arrowKind](VRDrawableObject &o) {
                   static_cast<QntConnector &>(o).replaceColorScheme(old, arrowKind);
               });
    *target = schemeId;
    VRDrawing *d = drawing();
    const QString notationPath = d ? d->currentNotationPath() : QString();
    double alpha = 1.0;
    QColor c =
        QntElement::schemeColour(notationPath, schemeId, QStringLiteral("Stroke"), 0, &alpha);
    if (c.isValid()) {
        c.setAlphaF(std::clamp(alpha * m_transparency, 0.0, 1.0));
        if (arrowKind == 0)
            setShaftColor(c);
    }
    // The arrowheads take the scheme's colours part by part.
    if (arrowKind == 1 || arrowKind == 2)
        updateStyle();
    notifyVisualChange();
}

void QntConnector::setShaftColor(const QColor &colour)
{
    if (colour == m_shaftColour)
        return;
    const QColor old = m_shaftColour;
    recordUndo("setShaftColor:", QStringLiteral("Change Colour"),
               [old](VRDrawableObject &o) { static_cast<QntConnector &>(o).setShaftColor(old); });
    m_shaftColour = colour;
    if (style() && colour.isValid())
        style()->setStrokeColour(colour);
    // The shaft drawn by the skin takes the colour too.
    if (colour.isValid()) {
        if (m_bodyStyle && m_bodyStyle->hasStroke() && !m_thickBody)
            m_bodyStyle->setStrokeColour(colour);
        const QVariant skinShaft = m_skinOptions.value(QStringLiteral("shaftStyle"));
        if (const VRStyleRef s =
                skinShaft.canConvert<VRStyleRef>() ? skinShaft.value<VRStyleRef>() : nullptr;
            s && s->hasStroke())
            s->setStrokeColour(colour);
    }
    notifyVisualChange();
}

void QntConnector::changeTransparencyWithCoef(double coef)
{
    if (!std::isfinite(coef))
        return;
    coef = std::clamp(coef, 0.0, 2.0);
    const double old = m_transparency;
    recordUndo("changeTransparencyWithCoef:", QStringLiteral("Change Transparency"),
               [old](VRDrawableObject &o) {
                   static_cast<QntConnector &>(o).changeTransparencyWithCoef(old);
               });
    m_transparency = coef;
    if (m_shaftColour.isValid()) {
        QColor c = m_shaftColour;
        c.setAlphaF(std::clamp(coef, 0.0, 1.0));
        if (style())
            style()->setStrokeColour(c);
    }
    notifyVisualChange();
}
