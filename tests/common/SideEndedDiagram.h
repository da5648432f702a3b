#pragma once

// A seeded diagram as the routing benchmark draws it, for the router's tests.

#include "framework/routing/VRConnectorRouter.h"

#include <QList>
#include <QRandomGenerator>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace qnt::test {

// A seeded diagram as the routing benchmark draws it: shapes in jittered rows and columns, joined
// by connectors ending at the middle of the sides facing each other, most to a shape within three
// rows and columns and one in twenty to any shape.
struct SideEndedDiagram {
    QList<QRectF> shapes;
    std::vector<std::pair<int, int>> ends; // the shapes each connector joins, by connector

    SideEndedDiagram(quint32 seed, int shapeCount, int connectorCount)
    {
        QRandomGenerator random(seed);
        const int columns = int(std::ceil(std::sqrt(shapeCount * 1.25)));
        for (int k = 0; k < shapeCount; ++k) {
            const int column = k % columns, row = k / columns;
            const double w = 60 + random.bounded(60), h = 36 + random.bounded(30);
            const double x = column * 180 + random.bounded(40), y = row * 140 + random.bounded(40);
            shapes.push_back(QRectF(x, y, w, h));
        }
        for (int k = 0; k < connectorCount; ++k) {
            const int a = random.bounded(shapeCount);
            int b;
            if (k % 20 == 0) {
                b = random.bounded(shapeCount);
            } else {
                const int dc = random.bounded(7) - 3, dr = random.bounded(7) - 3;
                b = std::clamp(a + dr * columns + dc, 0, shapeCount - 1);
            }
            if (b == a)
                b = (a + 1) % shapeCount;
            ends.emplace_back(a, b);
        }
    }

    int connectorCount() const { return int(ends.size()); }

    // Connector k between its shapes where they are now.
    VRRouteRequest request(int k) const
    {
        const auto [a, b] = ends[size_t(k)];
        const VRRouteSide from = facing(shapes[a], shapes[b]), to = facing(shapes[b], shapes[a]);
        return {VRRouteKind::Orthogonal,
                {spot(shapes[a], from), a, from},
                {spot(shapes[b], to), b, to}};
    }

    // Gives the router every shape, then every connector.
    void load(VRConnectorRouter &router) const
    {
        for (int k = 0; k < shapes.size(); ++k)
            router.setObstacle(k, shapes[k]);
        for (int k = 0; k < connectorCount(); ++k)
            router.setConnector(k, request(k));
    }

private:
    static VRRouteSide facing(const QRectF &from, const QRectF &to)
    {
        const QPointF d = to.center() - from.center();
        if (std::abs(d.x()) >= std::abs(d.y()))
            return d.x() > 0 ? VRRouteSide::Right : VRRouteSide::Left;
        return d.y() > 0 ? VRRouteSide::Bottom : VRRouteSide::Top;
    }
    static QPointF spot(const QRectF &r, VRRouteSide side)
    {
        return side == VRRouteSide::Left    ? QPointF(r.left(), r.center().y())
               : side == VRRouteSide::Right ? QPointF(r.right(), r.center().y())
               : side == VRRouteSide::Top   ? QPointF(r.center().x(), r.top())
                                            : QPointF(r.center().x(), r.bottom());
    }
};

} // namespace qnt::test
