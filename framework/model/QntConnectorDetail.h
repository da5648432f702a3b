// The sides of a connector's ends, shared by the files that implement QntConnector; not for use
// outside them.
#pragma once

#include "framework/routing/VRConnectorGeometry.h"
#include "framework/routing/VRRouteTypes.h"

#include <QPainterPath>
#include <QTransform>

#include <cmath>

namespace QntConnectorDetail {

// The way a line leaves one of its ends: towards the neighbouring point.
inline VRRouteSide leavingSide(const QPainterPath &path, bool atStart)
{
    const QList<QPointF> points = VRConnectorGeometry::pointsOf(path);
    if (points.size() < 2)
        return VRRouteSide::Any;
    return VRConnectorGeometry::sideOfDirection(
        atStart ? points.at(1) - points.first() : points.at(points.size() - 2) - points.last());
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
    return VRConnectorGeometry::sideOfDirection(
        QPointF(t.m11() * d.x() + t.m21() * d.y(), t.m12() * d.x() + t.m22() * d.y()));
}

} // namespace QntConnectorDetail
