#include "common/SegmentChecks.h"

#include <algorithm>
#include <cmath>

namespace qnt::test {

bool segmentCrossesInterior(QPointF a, QPointF b, const QRectF &r, double margin)
{
    const QRectF inside = r.normalized().adjusted(margin, margin, -margin, -margin);
    if (inside.width() <= 0 || inside.height() <= 0)
        return false;
    // Liang-Barsky: the part of the segment a + t (b - a), t in [0, 1], inside the closed
    // rectangle is [low, high]; it reaches the open inside unless it is a single point or runs
    // along the border.
    const QPointF d = b - a;
    double low = 0.0, high = 1.0;
    const double p[4] = {-d.x(), d.x(), -d.y(), d.y()};
    const double q[4] = {a.x() - inside.left(), inside.right() - a.x(), a.y() - inside.top(),
                         inside.bottom() - a.y()};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] <= 0.0)
                return false; // parallel to this side and outside it, or running along it
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0)
            low = std::max(low, t);
        else
            high = std::min(high, t);
        if (low > high)
            return false;
    }
    // The middle of the clipped part lies strictly inside unless the part is one point on the
    // border (a corner touched) or lies along a side (handled above for axis-parallel segments).
    if (high - low <= 1e-12)
        return false;
    const QPointF middle = a + d * ((low + high) / 2.0);
    return middle.x() > inside.left() && middle.x() < inside.right() && middle.y() > inside.top()
           && middle.y() < inside.bottom();
}

bool pathCrossesInterior(const QList<QPointF> &path, const QRectF &r, double margin)
{
    for (qsizetype k = 0; k + 1 < path.size(); ++k)
        if (segmentCrossesInterior(path[k], path[k + 1], r, margin))
            return true;
    return false;
}

bool isOrthogonal(const QList<QPointF> &path)
{
    for (qsizetype k = 0; k + 1 < path.size(); ++k)
        if (std::abs(path[k].x() - path[k + 1].x()) > 1e-6
            && std::abs(path[k].y() - path[k + 1].y()) > 1e-6)
            return false;
    return true;
}

double sharedLength(const QList<QPointF> &a, const QList<QPointF> &b, double apart)
{
    double shared = 0;
    for (qsizetype i = 0; i + 1 < a.size(); ++i)
        for (qsizetype j = 0; j + 1 < b.size(); ++j) {
            const QPointF &p = a[i], &q = a[i + 1], &r = b[j], &s = b[j + 1];
            const bool levelA = std::abs(p.y() - q.y()) < 1e-6;
            const bool levelB = std::abs(r.y() - s.y()) < 1e-6;
            const bool uprightA = std::abs(p.x() - q.x()) < 1e-6;
            const bool uprightB = std::abs(r.x() - s.x()) < 1e-6;
            double lo = 0, hi = 0;
            if (levelA && levelB && !uprightA && !uprightB && std::abs(p.y() - r.y()) <= apart) {
                lo = std::max(std::min(p.x(), q.x()), std::min(r.x(), s.x()));
                hi = std::min(std::max(p.x(), q.x()), std::max(r.x(), s.x()));
            } else if (uprightA && uprightB && !levelA && !levelB
                       && std::abs(p.x() - r.x()) <= apart) {
                lo = std::max(std::min(p.y(), q.y()), std::min(r.y(), s.y()));
                hi = std::min(std::max(p.y(), q.y()), std::max(r.y(), s.y()));
            }
            shared += std::max(0.0, hi - lo);
        }
    return shared;
}

} // namespace qnt::test
