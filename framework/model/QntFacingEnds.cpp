// QntFacingEnds: curved connectors after a move: their ends turned to face the other element,
// their curves and labels clear of the elements between.

#include "framework/model/QntFacingEnds.h"

#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorEndPoint.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntStickySpot.h"
#include "framework/model/VRObjectOwnerLayer.h"
#include "framework/routing/VRConnectorGeometry.h"
#include "framework/routing/VRConnectorRouterDetail.h"

#include <QLineF>
#include <QPainterPath>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The outward side a spot (in the element's unit coordinates) lies on: 0 top, 1 right, 2 bottom,
// 3 left; -1 for a spot inside the box.
int sideOf(QPointF spot)
{
    constexpr double kOnSide = 0.45;
    if (std::abs(spot.x()) < kOnSide && std::abs(spot.y()) < kOnSide)
        return -1;
    if (std::abs(spot.y()) >= std::abs(spot.x()))
        return spot.y() < 0 ? 0 : 2;
    return spot.x() > 0 ? 1 : 3;
}

// The spot of `own` facing `other`: on the side the line between their centres leaves it by,
// nearest where it leaves; -1 when the element has none there.
int facingSpot(const QntElement &own, const QntElement &other)
{
    const QSizeF size = own.size();
    if (size.width() <= 0 || size.height() <= 0)
        return -1;
    const QPointF d = other.location() - own.location();
    const QPointF unit(d.x() / size.width(), d.y() / size.height());
    if (unit.isNull() || !std::isfinite(unit.x()) || !std::isfinite(unit.y()))
        return -1;
    // Where the line from the centre leaves the unit box.
    const QPointF leaves = unit * (0.5 / std::max(std::abs(unit.x()), std::abs(unit.y())));
    const int side = sideOf(leaves);
    int best = -1;
    double nearest = 0;
    for (const auto &spot : own.stickySpots()) {
        const QPointF at = spot->relativePosition();
        if (sideOf(at) != side)
            continue;
        const double distance = QLineF(at, leaves).length();
        if (best < 0 || distance < nearest) {
            best = spot->index();
            nearest = distance;
        }
    }
    return best;
}

// How far a detour passes from the elements it goes round, besides half its label.
constexpr double kClearance = 12.0;
// How far a detoured curve runs straight out of its side before it turns.
constexpr double kLead = 16.0;
// The most elements a detour is looked for among, the nearest to the line's ends.
constexpr int kMostObstacles = 60;

// Whether the segment from a to b passes through the inside of the box (touching is not).
bool crosses(QPointF a, QPointF b, const QRectF &box)
{
    return VRConnectorRouterDetail::segmentCrossesInterior(a, b, box);
}

// Whether the route passes through one of the boxes, or its label lies on one.
bool blocked(const QPainterPath &route, const QRectF &label, const QList<QRectF> &boxes)
{
    for (const QRectF &box : boxes) {
        if (!label.isEmpty() && label.intersects(box))
            return true;
        if (!route.controlPointRect().intersects(box))
            continue;
        for (const QPolygonF &polygon : route.toSubpathPolygons()) {
            for (qsizetype k = 1; k < polygon.size(); ++k) {
                if (crosses(polygon.at(k - 1), polygon.at(k), box))
                    return true;
            }
        }
    }
    return false;
}

// The shortest way from `from` to `to` round the boxes, each widened by its clearance, through
// the corners just outside the widened boxes (the router's search): its points, `from` and `to`
// included; none when every way is shut.
std::optional<QList<QPointF>> detour(QPointF from, QPointF to,
                                     const QList<std::pair<QRectF, double>> &boxes)
{
    QList<QRectF> wide;
    std::vector<QPointF> nodes{from, to};
    for (const auto &[box, clearance] : boxes) {
        wide.append(box.adjusted(-clearance, -clearance, clearance, clearance));
        const QRectF corners =
            box.adjusted(-clearance - 1, -clearance - 1, clearance + 1, clearance + 1);
        nodes.insert(nodes.end(), {corners.topLeft(), corners.topRight(), corners.bottomRight(),
                                   corners.bottomLeft()});
    }
    const auto open = [&wide](QPointF a, QPointF b) {
        return std::none_of(wide.cbegin(), wide.cend(),
                            [&](const QRectF &box) { return crosses(a, b, box); });
    };
    qint64 expansions = 0;
    const std::vector<int> steps =
        VRConnectorRouterDetail::shortestWayThrough(nodes, open, 0.0, expansions);
    if (steps.empty() || steps.front() != 0)
        return std::nullopt;
    QList<QPointF> way;
    for (const int k : steps)
        way.append(nodes[size_t(k)]);
    return way;
}

// Keeps a curved connector's curve and label off the elements of its layer other than its two:
// where they lie on one, the curve runs out square from each end's side and round them by the
// shortest way, clear by half its label and more; where they lie on none, it goes its own way
// again.
void keepClear(QntConnector &connector)
{
    VRObjectOwnerLayer *layer = connector.layer();
    const auto from = connector.startEndPoint()->targetElement();
    const auto to = connector.endEndPoint()->targetElement();
    if (!layer || !connector.isCurve() || connector.routing() != 0 || !from || !to || from == to
        || connector.container() != static_cast<VRDrawableContainer *>(layer)
        || !connector.startEndPoint()->targetStickySpot()
        || !connector.endEndPoint()->targetStickySpot())
        return;
    const QRectF fromBox = from->logicalBounds(), toBox = to->logicalBounds();
    const QPointF a = connector.startEndPoint()->location(),
                  b = connector.endEndPoint()->location();
    // The other elements, save those holding either end (a namespace round its classes) and
    // those within one.
    QList<QRectF> boxes;
    for (const VRObjectRef &object : layer->objects()) {
        if (!object->isKindOf<QntElement>() || !object->isVisible() || object == from
            || object == to)
            continue;
        const QRectF box = object->logicalBounds();
        if (box.isEmpty() || box.contains(fromBox) || box.contains(toBox) || fromBox.contains(box)
            || toBox.contains(box))
            continue;
        boxes.append(box);
    }
    const QRectF label = connector.labelFrame();
    const QSizeF offset = connector.offsetForPointForTextLayout();
    const VRRouteSide fromSide = VRConnectorGeometry::sideOf(fromBox, a);
    const VRRouteSide toSide = VRConnectorGeometry::sideOf(toBox, b);
    // A way round runs straight out of each side first.
    const QPointF out = a + VRConnectorGeometry::normal(fromSide) * kLead;
    const QPointF in = b + VRConnectorGeometry::normal(toSide) * kLead;
    const QList<QPointF> had = connector.userPoints();
    if (!had.isEmpty()) {
        // Its own curve, with its label about its middle, where nothing lies in its way.
        const QPainterPath own = VRConnectorGeometry::pathThrough({a, b}, true, fromSide, toSide);
        QRectF ownLabel = label;
        if (!label.isEmpty())
            ownLabel.moveCenter(own.pointAtPercent(0.5) + QPointF(offset.width(), offset.height()));
        if (!blocked(own, ownLabel, boxes))
            connector.setRoutePoints({});
    }
    // A way round from where its ends were is laid again; one from where they are is kept
    // while it stays clear.
    const bool stale =
        !connector.userPoints().isEmpty() && (had.first() != out || had.last() != in);
    if (!stale && !blocked(connector.path(), connector.labelFrame(), boxes))
        return;
    const QPointF middle = (a + b) / 2;
    std::sort(boxes.begin(), boxes.end(), [&middle](const QRectF &p, const QRectF &q) {
        return QLineF(p.center(), middle).length() < QLineF(q.center(), middle).length();
    });
    if (boxes.size() > kMostObstacles)
        boxes.resize(kMostObstacles);
    const double labelClearance = label.isEmpty()
                                      ? 0
                                      : std::max(label.width(), label.height()) / 2
                                            + std::hypot(offset.width(), offset.height());
    // Clear by half the label where there is room for it, else by less.
    std::optional<QList<QPointF>> way;
    for (const double clearance : {kClearance + labelClearance, kClearance}) {
        QList<std::pair<QRectF, double>> around;
        for (const QRectF &box : std::as_const(boxes))
            around.append({box, clearance});
        // Its own two are gone round too, just outside where it leaves them.
        around.append({fromBox, kLead / 2});
        around.append({toBox, kLead / 2});
        way = detour(out, in, around);
        if (way || labelClearance == 0)
            break;
    }
    connector.setRoutePoints(way ? *way : QList<QPointF>());
}

} // namespace

void QntFacingEnds::turnCurvedEndsToFace(const VRObjectList &moved)
{
    QSet<const VRDrawableObject *> movedSet;
    QList<QRectF> movedBoxes;
    VRObjectOwnerLayer *layer = nullptr;
    for (const VRObjectRef &object : moved) {
        movedSet.insert(object.get());
        if (object->isKindOf<QntElement>()) {
            movedBoxes.append(object->logicalBounds());
            layer = layer ? layer : object->layer();
        }
    }
    QSet<const QntConnector *> seen;
    QList<std::shared_ptr<QntConnector>> toClear;
    for (const VRObjectRef &object : moved) {
        if (!object->isKindOf<QntElement>())
            continue;
        for (const auto &connector :
             static_cast<const QntElement &>(*object).connectedConnectors()) {
            if (!connector->isCurve() || seen.contains(connector.get()))
                continue;
            seen.insert(connector.get());
            const std::shared_ptr<QntElement> ends[] = {connector->startEndPoint()->targetElement(),
                                                        connector->endEndPoint()->targetElement()};
            if (!ends[0] || !ends[1] || ends[0] == ends[1])
                continue;
            toClear.append(connector);
            if (movedSet.contains(ends[0].get()) && movedSet.contains(ends[1].get()))
                continue;
            for (int which : {0, 1}) {
                const QntConnectorEndPoint *end =
                    which == 0 ? connector->startEndPoint() : connector->endEndPoint();
                const auto spot = end->targetStickySpot();
                if (!spot)
                    continue;
                const int facing = facingSpot(*ends[which], *ends[1 - which]);
                if (facing < 0 || facing == end->spotIndex())
                    continue;
                const auto now = ends[which]->stickySpotAtIndex(facing);
                // An end already on the facing side stays where the picture put it.
                if (now && sideOf(spot->relativePosition()) == sideOf(now->relativePosition()))
                    continue;
                connector->reattachEnd(which, ends[which], facing);
            }
        }
    }
    // Other curves that the moved elements now lie on, or that went round something before.
    if (layer) {
        for (const VRObjectRef &object : layer->objects()) {
            if (!object->isKindOf<QntConnector>() || movedSet.contains(object.get()))
                continue;
            const auto connector = std::static_pointer_cast<QntConnector>(object);
            if (!connector->isCurve() || seen.contains(connector.get()))
                continue;
            const auto meets = [&movedBoxes](const QRectF &area) {
                return std::any_of(movedBoxes.cbegin(), movedBoxes.cend(),
                                   [&area](const QRectF &box) { return box.intersects(area); });
            };
            if (!connector->userPoints().isEmpty() || meets(connector->path().controlPointRect())
                || (!connector->label().isEmpty() && meets(connector->labelFrame())))
                toClear.append(connector);
        }
    }
    for (const auto &connector : std::as_const(toClear))
        keepClear(*connector);
}
