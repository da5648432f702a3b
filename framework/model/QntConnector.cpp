// QntConnector: the line itself: its ends and their attachment to elements, its path kept in
// step with them, and its drawing, bounds and hit testing.

#include "framework/model/QntConnector.h"

#include "framework/model/QntConnectorArrow.h"
#include "framework/model/QntConnectorSkin.h"
#include "framework/model/QntConnectorStylizedPath.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntStickySpot.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectOwnerLayer.h"
#include "framework/undo/VRUndoManager.h"
#include "framework/routing/VRAvoidRouter.h"
#include "framework/routing/VRConnectorGeometry.h"
#include "framework/styles/QntConnectorStyle.h"
#include "framework/styles/VRRenderContext.h"
#include "framework/styles/VRStyle.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>

VR_CLASS_IMPL(QntConnector, VRDrawablePath)

namespace {
// The side of its element an attached end leaves through, seen in the connector's path
// coordinates (toPath maps drawing coordinates there).
VRRouteSide sideOfEnd(const QntConnectorEndPoint &end, const QTransform &toPath = {})
{
    auto element = end.targetElement();
    if (!element || !end.targetStickySpot())
        return VRRouteSide::Any;
    return VRConnectorGeometry::sideOf(toPath.mapRect(element->logicalBounds()),
                                       toPath.map(end.location()));
}

} // namespace

QntConnector::QntConnector()
    : m_start(std::make_unique<QntConnectorEndPoint>(this))
    , m_end(std::make_unique<QntConnectorEndPoint>(this))
{
    QFont font = m_label.font();
    font.setPointSizeF(11);
    m_label.setFont(font);
    m_connectorStyle = std::make_shared<QntConnectorStyle>();
}

QntConnector::~QntConnector() = default;

bool QntConnector::isAttachedTo(const QntElement *element) const
{
    return element
           && (m_start->targetElement().get() == element
               || m_end->targetElement().get() == element);
}

void QntConnector::reattachEnd(int which, const std::shared_ptr<QntElement> &element, int spotIndex)
{
    QntConnectorEndPoint *end = which == 0 ? m_start.get() : m_end.get();
    const std::shared_ptr<QntElement> oldElement = end->targetElement();
    const int oldSpot = end->targetStickySpot() ? end->spotIndex() : -1;
    const QPointF oldPoint = end->location();
    const VRRouteSide oldSide = end->freeSide();
    std::weak_ptr<QntElement> weakOld = oldElement;
    recordUndo(which == 0 ? "reattachStart:" : "reattachEnd:", QStringLiteral("Connect"),
               [which, weakOld, oldSpot, oldPoint, oldSide](VRDrawableObject &o) {
                   auto &c = static_cast<QntConnector &>(o);
                   auto old = weakOld.lock();
                   if (!old || oldSpot < 0) {
                       // Freed while still attached, so that the redo puts the end back on
                       // the element it is on now; then back where it was.
                       c.reattachEnd(which, nullptr, -1);
                       QntConnectorEndPoint *e = which == 0 ? c.m_start.get() : c.m_end.get();
                       e->setPoint(oldPoint);
                       e->setFreeSide(oldSide);
                       c.endsDidMove();
                   } else {
                       c.reattachEnd(which, old, oldSpot);
                   }
               });
    if (element && element->stickySpotAtIndex(spotIndex)) {
        end->attach(element, spotIndex);
    } else if (end->targetStickySpot()) {
        // A free end lies on the path, in the group's content coordinates inside a group: where
        // the line ends (as a reader puts it), which the router may have laid a rounding or a
        // spread away from the spot.
        const QPainterPath line = path();
        const QPointF at = line.elementCount() >= 2
                               ? (which == 0 ? VRPath::firstPoint(line) : VRPath::lastPoint(line))
                               : endInPath(*end);
        end->attachTo(nullptr);
        end->setPoint(at);
    }
    endsDidMove();
}

void QntConnector::setEnds(QPointF start, QPointF end)
{
    m_start->setPoint(start);
    m_end->setPoint(end);
    m_start->setFreeSide(VRRouteSide::Any);
    m_end->setFreeSide(VRRouteSide::Any);
    const QPainterPath old = path();
    recordUndo("setEnds:", QStringLiteral("Move"), [old](VRDrawableObject &o) {
        auto &c = static_cast<QntConnector &>(o);
        c.setPath(old);
        c.m_start->setPoint(VRPath::firstPoint(old));
        c.m_end->setPoint(VRPath::lastPoint(old));
    });
    endsDidMove();
}

QPointF QntConnector::endPoint() const
{
    return VRPath::lastPoint(renderingPath());
}

double QntConnector::lastSegmentAngle() const
{
    const QList<QPointF> points = VRConnectorGeometry::pointsOf(renderingPath());
    if (points.size() < 2)
        return 0.0;
    const QPointF a = points.at(points.size() - 2), b = points.last();
    // y up, counter-clockwise: the one y-up value of the framework.
    return std::atan2(-(b.y() - a.y()), b.x() - a.x());
}

bool QntConnector::loopsOnOneElement() const
{
    const auto element = m_start->targetElement();
    return element && element == m_end->targetElement() && m_start->targetStickySpot()
           && m_end->targetStickySpot();
}

bool QntConnector::isInGroup() const
{
    return container() && container() != static_cast<VRDrawableContainer *>(layer());
}

QTransform QntConnector::drawingToPath() const
{
    if (!isInGroup())
        return {};
    bool invertible = false;
    const QTransform t = container()->contentTransform().inverted(&invertible);
    return invertible ? t : QTransform();
}

QPointF QntConnector::endInPath(const QntConnectorEndPoint &end) const
{
    // A free end follows the path; a spot's place is known in drawing coordinates.
    return end.targetStickySpot() ? drawingToPath().map(end.location()) : end.location();
}

QPainterPath QntConnector::manualRoute() const
{
    const QTransform toPath = drawingToPath();
    const QPointF a = endInPath(*m_start), b = endInPath(*m_end);
    const VRRouteSide startSide = sideOfEnd(*m_start, toPath);
    const VRRouteSide endSide = sideOfEnd(*m_end, toPath);
    QList<QPointF> points;
    switch (m_routing) {
    case 1: points = VRConnectorGeometry::orthogonal(a, startSide, b, endSide, m_bendOffset); break;
    case 3: points = VRConnectorGeometry::orthogonal(a, startSide, b, endSide); break;
    case 2: points = VRConnectorGeometry::zigZag(a, b); break;
    default: points = VRConnectorGeometry::straight(a, b); break;
    }
    if ((m_routing == 0 || m_routing == 2) && !m_userPoints.isEmpty())
        points = QList<QPointF>{a} + m_userPoints + QList<QPointF>{b};
    return VRConnectorGeometry::pathThrough(points, m_curve, startSide, endSide);
}

void QntConnector::endsDidMove()
{
    if (isPrototype())
        return;
    const bool automatic = m_routing == 3 || m_routing == 4;
    if (automatic && isInGroup()) {
        // Inside a group the laid route moves and scales with the group. Once an end has
        // moved within it (or an end outside it moved), the route is laid again round the
        // shapes as they are now, and the route shown before is recorded with the step. An
        // undo or redo lays none: it puts back the route the step showed.
        const VRUndoManager *um = undoManager();
        if (!path().isEmpty() && (routeMeetsEnds() || (um && (um->isUndoing() || um->isRedoing()))))
            return;
        VRDrawing *d = drawing();
        VRAvoidRouter *router = d && !d->avoidRouterIsDisabled() ? d->avoidRouter() : nullptr;
        const QList<QPointF> route = router ? router->routeInsideGroup(*this) : QList<QPointF>();
        if (route.size() >= 2) {
            const QTransform toPath = drawingToPath();
            QList<QPointF> points;
            for (const QPointF &p : route)
                points.append(toPath.map(p));
            const QPainterPath laid = VRConnectorGeometry::pathThrough(points, m_curve);
            if (laid != path())
                router->recordRouteInsideGroup(*this, path());
            setRoutedPath(laid);
            return;
        }
        if (!path().isEmpty())
            return;
    }
    if (automatic && !isInGroup()) {
        VRDrawing *d = drawing();
        if (d && !d->avoidRouterIsDisabled()) {
            VRAvoidRouter *router = d->avoidRouter();
            if (router && router->routeConnector(*this))
                return;
        }
        if (d && d->avoidRouterIsDisabled() && !path().isEmpty())
            return; // keeps its last path while the router is off
    }
    // A loop from an element back to it stays beside the element: its route points go along
    // with its ends, by as far as they moved since it was last drawn.
    const QPainterPath drawn = path();
    if ((m_routing == 0 || m_routing == 2) && !m_userPoints.isEmpty() && loopsOnOneElement()
        && drawn.elementCount() >= 2) {
        const QPointF moved = (endInPath(*m_start) - VRPath::firstPoint(drawn) + endInPath(*m_end)
                               - VRPath::lastPoint(drawn))
                              / 2;
        if (std::isfinite(moved.x()) && std::isfinite(moved.y()) && !moved.isNull()) {
            for (QPointF &point : m_userPoints)
                point += moved;
        }
    }
    setRoutedPath(manualRoute());
}

bool QntConnector::routeMeetsEnds() const
{
    const QPainterPath &p = path();
    if (p.elementCount() < 2)
        return false;
    const auto near = [](QPointF a, QPointF b) {
        return std::abs(a.x() - b.x()) <= 1e-6 * std::max(1.0, std::abs(a.x()))
               && std::abs(a.y() - b.y()) <= 1e-6 * std::max(1.0, std::abs(a.y()));
    };
    return near(VRPath::firstPoint(p), endInPath(*m_start))
           && near(VRPath::lastPoint(p), endInPath(*m_end));
}

void QntConnector::geometryDidChange()
{
    const QPainterPath p = path();
    if (p.elementCount() >= 2) {
        if (!m_start->targetStickySpot())
            m_start->setPoint(VRPath::firstPoint(p));
        if (!m_end->targetStickySpot())
            m_end->setPoint(VRPath::lastPoint(p));
    }
    VRDrawablePath::geometryDidChange();
}

VRDrawableObject::Geometry QntConnector::saveGeometry() const
{
    Geometry g = VRDrawablePath::saveGeometry();
    g.routePoints = m_userPoints;
    g.routeBend = m_bendOffset;
    return g;
}

void QntConnector::restoreGeometry(const Geometry &g)
{
    m_userPoints = g.routePoints;
    m_bendOffset = g.routeBend;
    VRDrawablePath::restoreGeometry(g);
}

void QntConnector::containerGeometryDidChange()
{
    // The group has just moved, turned or scaled the drawn line. An end on a spot stays where
    // the spot is (one outside the group does not move at all), so the line is laid to meet it
    // again; the arrowheads sit on the drawn line.
    if (m_start->targetStickySpot() || m_end->targetStickySpot())
        endsDidMove();
    placeArrows();
    VRDrawablePath::containerGeometryDidChange();
}

void QntConnector::setRoutedPath(const QPainterPath &path)
{
    Geometry g = saveGeometry();
    g.path = path;
    restoreGeometry(g);
    placeArrows();
}

bool QntConnector::hitTest(QPointF p) const
{
    if (!isVisible())
        return false;
    if (m_start->targetElement() || m_end->targetElement()) {
        // A line ending on an element is picked along itself only, not past its ends: a press
        // just inside the element (on a title the line arrives at) takes the element.
        if (bounds().adjusted(-4, -4, 4, 4).contains(p)) {
            QPainterPathStroker stroker;
            stroker.setWidth(std::max(6.0, 2 * styleExtraSpace(style().get())));
            stroker.setCapStyle(Qt::FlatCap);
            if (stroker.createStroke(renderingPath()).contains(p))
                return true;
        }
    } else if (VRDrawablePath::hitTest(p)) {
        return true;
    }
    return labelFrame().contains(p);
}

void QntConnector::drawContent(QPainter &painter) const
{
    const QPainterPath path = renderingPath();
    const VRStyle *own = style().get();
    const bool hasShaftStyle = m_shaft && m_shaft->style();
    const bool rendererAttached = own && m_connectorStyle->style() == own;
    if (m_skin && m_thickBody && !m_skinOptions.contains(QStringLiteral("shaftStyle"))) {
        // A thick body: a band along the route in the body's colours, then the arrowheads.
        const VRObjectList members = m_skin->groupObjects();
        const VRStyleRef look = members.isEmpty() ? m_bodyStyle : members.first()->style();
        painter.save();
        painter.setBrush(look && look->hasFill() ? QBrush(look->fillColour()) : QBrush(Qt::gray));
        QPen pen(look && look->hasStroke() ? look->strokeColour() : QColor(Qt::black));
        pen.setWidthF(look && look->hasStroke() ? look->strokeWidth() : 1.0);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.drawPath(bodyBand());
        painter.restore();
        if (m_start->arrow())
            m_start->arrow()->render(painter);
        if (m_end->arrow())
            m_end->arrow()->render(painter);
        drawLabel(painter, m_label, *textAdornment(), labelPosition());
        return;
    }
    if (hasShaftStyle) {
        // The skin's shaft style replaces the connector's own strokes.
        VRRenderContext context;
        context.path = path;
        context.bounds = path.boundingRect();
        m_connectorStyle->render(painter, context);
        drawLabel(painter, m_label, *textAdornment(), labelPosition());
        return;
    }
    if (own) {
        // Strokes first, then the connector renderer with the arrowheads.
        renderStyle(painter, own, *this, path);
    } else {
        QPen pen(m_shaftColour.isValid() ? m_shaftColour : QColor(Qt::black));
        pen.setWidthF(1.0);
        painter.save();
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        painter.restore();
    }
    if (!rendererAttached) {
        if (m_start->arrow())
            m_start->arrow()->render(painter);
        if (m_end->arrow())
            m_end->arrow()->render(painter);
    }
    drawLabel(painter, m_label, *textAdornment(), labelPosition());
}

QRectF QntConnector::computeBounds(VRBoundsMeasure measure) const
{
    QRectF r = VRDrawablePath::computeBounds(measure);
    // Without a style the route is drawn with a pen a point wide, whose square ends reach up to
    // that far past the route whatever its angle.
    if (r.isEmpty() || !style())
        r = r.adjusted(-1, -1, 1, 1);
    if (m_skin && m_thickBody) {
        // A mitred bend of the band reaches its thickness past the route (the body's own head
        // half its width), and the band's outline, mitred too, its pen's width past that.
        const VRObjectList members = m_skin->groupObjects();
        const VRStyleRef look = members.isEmpty() ? m_bodyStyle : members.first()->style();
        const double outline = look && look->hasStroke() ? look->strokeWidth() : 1.0;
        const double reach = std::max(m_bodyThickness, m_bodyHeadWidth / 2) + outline;
        r = r.adjusted(-reach, -reach, reach, reach);
    }
    for (auto *arrow : {m_start->arrow(), m_end->arrow()}) {
        if (arrow)
            r = r.united(arrow->bounds(measure));
    }
    if (const QRectF label = labelBounds(m_label, m_textRenderer, labelPosition(), measure);
        !label.isNull())
        r = r.united(label);
    return r;
}
