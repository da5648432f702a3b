// QntConnector: routing: the routing kinds, the moved run and the user's route points of manual
// routes, and the route laid by the router that a copy keeps.

#include "framework/model/QntConnector.h"

#include "framework/model/QntElement.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/routing/VRConnectorGeometry.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A laid route meets a free end at its point, and an end on a spot on its element's outline
// (the router may have moved it along the side) or at the spot itself, or within the element
// for a spot inside it.
bool routeMeets(const QntConnectorEndPoint &end, QPointF point)
{
    if (point == end.location())
        return true;
    const std::shared_ptr<QntElement> element = end.targetElement();
    if (!element || !end.targetStickySpot())
        return false;
    const QRectF r = element->logicalBounds();
    constexpr double kOn = 1e-6;
    // The router spreads the ends on a spot inside the element apart within it.
    const QRectF within = r.adjusted(kOn, kOn, -kOn, -kOn);
    if (within.contains(end.location()))
        return within.contains(point);
    const bool withinX = point.x() >= r.left() - kOn && point.x() <= r.right() + kOn;
    const bool withinY = point.y() >= r.top() - kOn && point.y() <= r.bottom() + kOn;
    const bool onSide =
        std::abs(point.x() - r.left()) <= kOn || std::abs(point.x() - r.right()) <= kOn;
    const bool onEdge =
        std::abs(point.y() - r.top()) <= kOn || std::abs(point.y() - r.bottom()) <= kOn;
    return (onSide && withinY) || (onEdge && withinX);
}

} // namespace

bool QntConnector::takeLaidRoute()
{
    const bool keeps = m_keepsLaidRoute && (m_routing == 3 || m_routing == 4) && !m_curve
                       && !isInGroup() && path().elementCount() >= 2
                       && routeMeets(*m_start, VRPath::firstPoint(path()))
                       && routeMeets(*m_end, VRPath::lastPoint(path()));
    m_keepsLaidRoute = false;
    return keeps;
}

bool QntConnector::laidRouteMeetsEnds(const QList<QPointF> &route) const
{
    return route.size() >= 2 && routeMeets(*m_start, route.first())
           && routeMeets(*m_end, route.last());
}

void QntConnector::keepLaidRoute()
{
    m_keepsLaidRoute = (m_routing == 3 || m_routing == 4) && !path().isEmpty();
}

void QntConnector::changeRouting(int routing, bool curve)
{
    if (routing == m_routing && curve == m_curve)
        return;
    const int oldRouting = m_routing;
    const bool oldCurve = m_curve;
    const QPainterPath oldPath = path();
    const QPointF oldBend = m_bendOffset;
    const QList<QPointF> oldPoints = m_userPoints;
    recordUndo("setRouting:", QStringLiteral("Change Routing"),
               [oldRouting, oldCurve, oldPath, oldBend, oldPoints](VRDrawableObject &o) {
                   auto &c = static_cast<QntConnector &>(o);
                   c.changeRouting(oldRouting, oldCurve);
                   c.m_bendOffset = oldBend;
                   c.m_userPoints = oldPoints;
                   c.setRoutedPath(oldPath);
               });
    // Another routing starts from its own shape: no moved run, no user points.
    if (routing != m_routing) {
        m_bendOffset = QPointF();
        m_userPoints.clear();
        m_start->setFreeSide(VRRouteSide::Any);
        m_end->setFreeSide(VRRouteSide::Any);
    }
    m_routing = routing;
    m_curve = curve;
    endsDidMove();
    // The router keeps a route whose ends stay where they are: turning the curve on or off
    // changes only how that route is drawn.
    if (routing == oldRouting && curve != oldCurve && (routing == 3 || routing == 4)
        && !path().isEmpty())
        setRoutedPath(
            VRConnectorGeometry::pathThrough(VRConnectorGeometry::pointsOf(path()), m_curve));
}

void QntConnector::setBendOffsetLive(QPointF offset)
{
    if (!std::isfinite(offset.x()) || !std::isfinite(offset.y()))
        return;
    m_bendOffset = offset;
    endsDidMove();
    notifyVisualChange();
}

void QntConnector::setBendOffset(QPointF offset)
{
    if (!std::isfinite(offset.x()) || !std::isfinite(offset.y()) || offset == m_bendOffset)
        return;
    const QPointF old = m_bendOffset;
    recordUndo("setBendOffset:", QStringLiteral("Move Bend"),
               [old](VRDrawableObject &o) { static_cast<QntConnector &>(o).setBendOffset(old); });
    setBendOffsetLive(offset);
}

void QntConnector::setUserPoints(const QList<QPointF> &points)
{
    if (points == m_userPoints)
        return;
    const QList<QPointF> old = m_userPoints;
    recordUndo("setUserPoints:", QStringLiteral("Change Path"),
               [old](VRDrawableObject &o) { static_cast<QntConnector &>(o).setUserPoints(old); });
    m_userPoints = points;
}

void QntConnector::setRoutePoints(const QList<QPointF> &points)
{
    if (points == m_userPoints)
        return;
    const QList<QPointF> old = m_userPoints;
    recordUndo("setRoutePoints:", QStringLiteral("Change Path"),
               [old](VRDrawableObject &o) { static_cast<QntConnector &>(o).setRoutePoints(old); });
    m_userPoints = points;
    endsDidMove();
}

void QntConnector::insertPathPoint(QPointF point)
{
    VRUndoManager *um = undoManager();
    if (um)
        um->beginUndoGrouping();
    VRDrawablePath::insertPathPoint(point);
    // A point put on a straight or zig-zag route is the user's: it stays when the ends move.
    QList<QPointF> points = VRConnectorGeometry::pointsOf(path());
    if (points.size() > 2 && (m_routing == 0 || m_routing == 2) && !m_curve)
        setUserPoints(points.mid(1, points.size() - 2));
    if (um) {
        um->endUndoGrouping();
        um->setActionName(QStringLiteral("Insert Path Point"));
    }
}

void QntConnector::deletePathPoint(QPointF point)
{
    VRUndoManager *um = undoManager();
    if (um)
        um->beginUndoGrouping();
    VRDrawablePath::deletePathPoint(point);
    QList<QPointF> points = VRConnectorGeometry::pointsOf(path());
    if ((m_routing == 0 || m_routing == 2) && !m_curve)
        setUserPoints(points.size() > 2 ? points.mid(1, points.size() - 2) : QList<QPointF>());
    if (um) {
        um->endUndoGrouping();
        um->setActionName(QStringLiteral("Delete Path Point"));
    }
}

void QntConnector::setRouting(int routing)
{
    if (routing < 0 || routing > 4)
        return;
    changeRouting(routing, m_curve);
}

void QntConnector::setCurve(bool curve)
{
    changeRouting(m_routing, curve);
}

void QntConnector::makeZigZag()
{
    changeRouting(2, false);
}

void QntConnector::makeCurve()
{
    changeRouting(m_routing, true);
}

void QntConnector::routeOrthogonal()
{
    changeRouting(1, false);
}

void QntConnector::makeStraight()
{
    changeRouting(0, false);
}

void QntConnector::makeRoutingColaPolyline()
{
    changeRouting(4, false);
}

void QntConnector::makeRoutingColaOrthogonal()
{
    changeRouting(3, false);
}
