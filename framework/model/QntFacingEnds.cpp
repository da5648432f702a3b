// QntFacingEnds: the ends of curved connectors turned to face the other element after a move.

#include "framework/model/QntFacingEnds.h"

#include "framework/model/QntConnector.h"
#include "framework/model/QntConnectorEndPoint.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntStickySpot.h"

#include <QLineF>
#include <QSet>

#include <cmath>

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

} // namespace

void QntFacingEnds::turnCurvedEndsToFace(const VRObjectList &moved)
{
    QSet<const VRDrawableObject *> movedSet;
    for (const VRObjectRef &object : moved)
        movedSet.insert(object.get());
    QSet<const QntConnector *> seen;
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
            if (!ends[0] || !ends[1] || ends[0] == ends[1]
                || (movedSet.contains(ends[0].get()) && movedSet.contains(ends[1].get())))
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
}
