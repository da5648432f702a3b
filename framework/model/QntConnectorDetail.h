// The sides of a connector's ends, shared by the files that implement QntConnector; not for use
// outside them.
#pragma once

#include "framework/routing/VRConnectorGeometry.h"
#include "framework/routing/VRRouteTypes.h"

#include <QPainterPath>
#include <QTransform>

#include <cmath>

namespace QntConnectorDetail {

// The side a direction points to, along its main axis; Any for no direction.
inline VRRouteSide sideOfDirection(QPointF d)
{
    if (d.isNull())
        return VRRouteSide::Any;
    if (std::abs(d.x()) >= std::abs(d.y()))
        return d.x() > 0 ? VRRouteSide::Right : VRRouteSide::Left;
    return d.y() > 0 ? VRRouteSide::Bottom : VRRouteSide::Top;
}

// The way a line leaves one of its ends: towards the neighbouring point.
inline VRRouteSide leavingSide(const QPainterPath &path, bool atStart)
{
    const QList<QPointF> points = VRConnectorGeometry::pointsOf(path);
    if (points.size() < 2)
        return VRRouteSide::Any;
    return sideOfDirection(atStart ? points.at(1) - points.first()
                                   : points.at(points.size() - 2) - points.last());
}

// A side turned, scaled or mirrored by the linear part of t.
inline VRRouteSide mappedSide(VRRouteSide side, const QTransform &t)
{
    QPointF d;
    switch (side) {
    case VRRouteSide::Left: d = {-1, 0}; break;
    case VRRouteSide::Right: d = {1, 0}; break;
    case VRRouteSide::Top: d = {0, -1}; break;
    case VRRouteSide::Bottom: d = {0, 1}; break;
    case VRRouteSide::Any: return side;
    }
    return sideOfDirection(
        QPointF(t.m11() * d.x() + t.m21() * d.y(), t.m12() * d.x() + t.m22() * d.y()));
}

} // namespace QntConnectorDetail
