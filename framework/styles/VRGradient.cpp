/*
 * Implements a gradient object that holds colour stops and geometry, works out colours along its
 * 0–1 axis, turns itself into Qt brushes, and reads and writes itself as property-list
 * dictionaries. Setters clamp or normalise their input and then emit changed through notifyChange,
 * which reaches observers registered by setUpKVOForObserver; adding and removing a stop also post
 * notifications before and after the change. Drawing runs from fillRect or fillPath into brushFor,
 * which picks a Qt gradient class by type and gets its stops from qtStops. Decoding refuses the
 * whole gradient on any ill-typed or out-of-range value. Each stop holds a raw back pointer to its
 * gradient, which this code sets when linking a stop and clears when unlinking it.
 */
#include "framework/styles/VRGradient.h"

#include "framework/base/VRConstants.h"
#include "framework/styles/VRColorStop.h"
#include "framework/styles/VRKeyedCoder.h"
#include "framework/styles/VRPlistCoder.h"
#include "framework/styles/VRStyleCoding.h"

#include "platform/AtomicFile.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Cap on stops: addColor and setColorStops drop stops beyond it, and decodeWithCoder refuses a
// list longer than it.
constexpr int kMaxStops = 256;
constexpr double kMaxRelative = 100.0; // relative points and radii stay within ±100 rectangles
// qtStops samples kSampledStops + 1 colours (i from 0 to 48 inclusive) whenever blending or
// interpolation is not plain linear RGB.
constexpr int kSampledStops = 48;

// Turns NaN and infinities into the fallback, so later clamps and fmod calls only see finite
// numbers.
double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

// A non-finite coordinate becomes 0, and each coordinate is then held within ±kMaxRelative.
QPointF clampedPoint(const QPointF &p)
{
    return {std::clamp(finiteOr(p.x(), 0.0), -kMaxRelative, kMaxRelative),
            std::clamp(finiteOr(p.y(), 0.0), -kMaxRelative, kMaxRelative)};
}

// Eases t in [0, 1]; each curve keeps 0 at 0 and 1 at 1. At t = 0.5, Quadratic gives 0.25, while
// Cubic and Sinusoidal both give 0.5. LinearInterpolation and unknown values return t unchanged.
double shape(double t, int interpolation)
{
    switch (interpolation) {
    case VRGradient::Quadratic: return t * t;
    case VRGradient::Cubic: return t * t * (3.0 - 2.0 * t);
    case VRGradient::Sinusoidal: return (1.0 - std::cos(M_PI * t)) / 2.0;
    default: return t;
    }
}

// Blends two colours at t with either HSV or RGB blending; alpha is always interpolated linearly.
QColor mix(const QColor &a, const QColor &b, double t, int blending)
{
    if (blending == VRGradient::HSV) {
        const QColor ha = a.toHsv(), hb = b.toHsv();
        double h0 = ha.hsvHueF(), h1 = hb.hsvHueF();
        // Qt reports hue -1 for achromatic colours, so a grey takes the other colour's hue and
        // only saturation and value change; two greys use hue 0.
        if (h0 < 0)
            h0 = h1 < 0 ? 0 : h1;
        if (h1 < 0)
            h1 = h0;
        // Takes the shorter way round the hue circle. With h0 = 0.9 and h1 = 0.1, dh is -0.8 and
        // becomes 0.2, so t = 0.5 gives h = 1.0, which floor wraps to 0.0.
        double dh = h1 - h0;
        if (dh > 0.5)
            dh -= 1.0;
        else if (dh < -0.5)
            dh += 1.0;
        double h = h0 + dh * t;
        h -= std::floor(h);
        return QColor::fromHsvF(
                   static_cast<float>(h),
                   static_cast<float>(ha.hsvSaturationF()
                                      + (hb.hsvSaturationF() - ha.hsvSaturationF()) * t),
                   static_cast<float>(ha.valueF() + (hb.valueF() - ha.valueF()) * t),
                   static_cast<float>(ha.alphaF() + (hb.alphaF() - ha.alphaF()) * t))
            .toRgb();
    }
    // The RGB path interpolates each channel straight, with no premultiplying by alpha.
    auto lerp = [t](float x, float y) { return static_cast<float>(x + (y - x) * t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()),
                            lerp(a.blueF(), b.blueF()), lerp(a.alphaF(), b.alphaF()));
}

} // namespace

// Without an application instance the object stays on the thread that made it.
VRGradient::VRGradient()
{
    // Readers make gradients on worker threads; the gradients are used on the GUI thread, so
    // they belong there from the start (their change signals must not become queued calls).
    if (QCoreApplication *app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
}
VRGradient::~VRGradient() = default;

// Gradients are owned through shared_ptr so that weak_from_this in postStopNotification can find
// the owner.
VRGradientRef VRGradient::create()
{
    return std::make_shared<VRGradient>();
}

// Copies fields directly, so no changed signal fires and observers are not carried over. Each stop
// is rebuilt as a new object linked to the copy, so editing the copy's stops leaves this gradient
// alone.
VRGradientRef VRGradient::copy() const
{
    auto g = create();
    g->m_type = m_type;
    g->m_blending = m_blending;
    g->m_interpolation = m_interpolation;
    g->m_angleInDegrees = m_angleInDegrees;
    g->m_hasLinearPoints = m_hasLinearPoints;
    g->m_linearStart = m_linearStart;
    g->m_linearEnd = m_linearEnd;
    g->m_radialStart = m_radialStart;
    g->m_radialEnd = m_radialEnd;
    g->m_radialStartRadius = m_radialStartRadius;
    g->m_radialEndRadius = m_radialEndRadius;
    g->m_elliptical = m_elliptical;
    for (const auto &stop : m_stops) {
        auto s = std::make_shared<VRColorStop>(stop->color(), stop->position());
        s->m_gradient = g.get();
        g->m_stops.append(s);
    }
    return g;
}

// Stops are compared pairwise in stored order, so the same stops in a different order count as
// unequal. Doubles are compared exactly, and linear points only count when set.
bool VRGradient::isEqual(const VRGradient &o) const
{
    if (m_stops.size() != o.m_stops.size())
        return false;
    for (qsizetype i = 0; i < m_stops.size(); ++i) {
        if (m_stops[i]->color() != o.m_stops[i]->color()
            || m_stops[i]->position() != o.m_stops[i]->position())
            return false;
    }
    return m_type == o.m_type && m_blending == o.m_blending && m_interpolation == o.m_interpolation
           && m_angleInDegrees == o.m_angleInDegrees && m_hasLinearPoints == o.m_hasLinearPoints
           && (!m_hasLinearPoints
               || (m_linearStart == o.m_linearStart && m_linearEnd == o.m_linearEnd))
           && m_radialStart == o.m_radialStart && m_radialEnd == o.m_radialEnd
           && m_radialStartRadius == o.m_radialStartRadius
           && m_radialEndRadius == o.m_radialEndRadius && m_elliptical == o.m_elliptical;
}

// Returns null for an invalid colour or when kMaxStops stops already exist. A non-finite position
// becomes 0, but other positions are stored as given. The will-add notification goes out before
// the stop is linked or listed, and the did-add notification goes out after observers have had
// changed.
std::shared_ptr<VRColorStop> VRGradient::addColor(const QColor &color, double at)
{
    if (!color.isValid() || m_stops.size() >= kMaxStops)
        return nullptr;
    auto stop = std::make_shared<VRColorStop>(color, finiteOr(at, 0.0));
    postStopNotification(kVRNotificationGradientWillAddColorStop, stop);
    stop->m_gradient = this;
    m_stops.append(stop);
    notifyChange();
    postStopNotification(kVRNotificationGradientDidAddColorStop, stop);
    return stop;
}

// Ignores null and any stop not in this gradient. Clearing the back pointer leaves a caller's
// retained stop unlinked from this gradient.
void VRGradient::removeColorStop(const std::shared_ptr<VRColorStop> &stop)
{
    if (!stop || !m_stops.contains(stop))
        return;
    postStopNotification(kVRNotificationGradientWillRemoveColorStop, stop);
    m_stops.removeOne(stop);
    stop->m_gradient = nullptr;
    notifyChange();
    postStopNotification(kVRNotificationGradientDidRemoveColorStop, stop);
}

// Old stops are unlinked first, so any that callers keep no longer point here. Invalid colours are
// skipped and stops beyond kMaxStops are dropped. changed fires once even when the result is
// empty.
void VRGradient::setColorStops(const QList<std::pair<double, QColor>> &stops)
{
    for (const auto &stop : std::as_const(m_stops))
        stop->m_gradient = nullptr;
    m_stops.clear();
    for (const auto &[position, colour] : stops) {
        if (!colour.isValid() || m_stops.size() >= kMaxStops)
            continue;
        auto stop = std::make_shared<VRColorStop>(colour, finiteOr(position, 0.0));
        stop->m_gradient = this;
        m_stops.append(stop);
    }
    notifyChange();
}

// A stable sort keeps stops that share a position in insertion order. changed fires even when the
// order was already sorted.
void VRGradient::sortColorStops()
{
    std::stable_sort(m_stops.begin(), m_stops.end(),
                     [](const auto &a, const auto &b) { return a->position() < b->position(); });
    notifyChange();
}

// Mirrors each position (p to 1 - p) and then reverses the list, so a sorted list stays sorted.
// For example, stops at 0, 0.3 and 1 become 0, 0.7 and 1 with their colours in reverse order.
void VRGradient::reverseColorStops()
{
    for (const auto &stop : std::as_const(m_stops))
        stop->m_position = 1.0 - stop->m_position;
    std::reverse(m_stops.begin(), m_stops.end());
    notifyChange();
}

// Returns transparent for a gradient with no stops. Sorts a copy on each call and leaves m_stops
// in its order. Values at or beyond the end stops take the end colours. With red at 0, blue at 1
// and value 0.25, t is 0.25, or 0.0625 after Quadratic shaping.
QColor VRGradient::colorAtValue(double value) const
{
    if (m_stops.isEmpty())
        return QColor(Qt::transparent);
    value = std::clamp(finiteOr(value, 0.0), 0.0, 1.0);
    QList<std::shared_ptr<VRColorStop>> sorted = m_stops;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a->position() < b->position(); });
    if (value <= sorted.constFirst()->position())
        return sorted.constFirst()->color();
    if (value >= sorted.constLast()->position())
        return sorted.constLast()->color();
    for (qsizetype i = 1; i < sorted.size(); ++i) {
        const auto &a = sorted[i - 1];
        const auto &b = sorted[i];
        if (value <= b->position()) {
            const double span = b->position() - a->position();
            // span is zero when two stops share a position; t = 1 then gives the later stop's
            // colour.
            const double t = span > 0 ? (value - a->position()) / span : 1.0;
            return mix(a->color(), b->color(), shape(t, m_interpolation), m_blending);
        }
    }
    return sorted.constLast()->color();
}

// Unknown kinds become Linear, and setting the current kind emits nothing.
void VRGradient::setGradientType(int type)
{
    if (type != Linear && type != Radial && type != Sweep && type != Elliptical)
        type = Linear;
    if (type == m_type)
        return;
    m_type = type;
    notifyChange();
}

void VRGradient::setGradientBlending(int blending)
{
    // Every value other than HSV is treated as RGB.
    blending = blending == HSV ? HSV : RGB;
    if (blending == m_blending)
        return;
    m_blending = blending;
    notifyChange();
}

void VRGradient::setGradientInterpolation(int interpolation)
{
    // Values outside 0–4, and 1, which has no enumerator, become LinearInterpolation.
    if (interpolation < 0 || interpolation > Sinusoidal || interpolation == 1)
        interpolation = LinearInterpolation;
    if (interpolation == m_interpolation)
        return;
    m_interpolation = interpolation;
    notifyChange();
}

// Stored in degrees; converts to radians on the way out.
double VRGradient::angle() const
{
    return m_angleInDegrees * M_PI / 180.0;
}

void VRGradient::setAngle(double radians)
{
    setAngleInDegrees(radians * 180.0 / M_PI);
}

void VRGradient::setAngleInDegrees(double degrees)
{
    // fmod keeps the sign: 450 becomes 90 and -90 stays -90. So -90 and 270 are different stored
    // values and compare unequal in isEqual.
    degrees = std::fmod(finiteOr(degrees, 0.0), 360.0);
    if (degrees == m_angleInDegrees)
        return;
    m_angleInDegrees = degrees;
    notifyChange();
}

// Setting either point turns explicit points on; the other point keeps its earlier or default
// value. changed fires even when the point is unchanged.
void VRGradient::setLinearStartingPoint(const QPointF &point)
{
    m_linearStart = clampedPoint(point);
    m_hasLinearPoints = true;
    notifyChange();
}

void VRGradient::setLinearEndingPoint(const QPointF &point)
{
    m_linearEnd = clampedPoint(point);
    m_hasLinearPoints = true;
    notifyChange();
}

// Only the flag is cleared; the points are kept and come back once either point is set again.
void VRGradient::clearLinearPoints()
{
    if (!m_hasLinearPoints)
        return;
    m_hasLinearPoints = false;
    notifyChange();
}

void VRGradient::setRadialStartingPoint(const QPointF &point)
{
    m_radialStart = clampedPoint(point);
    notifyChange();
}

void VRGradient::setRadialEndingPoint(const QPointF &point)
{
    m_radialEnd = clampedPoint(point);
    notifyChange();
}

void VRGradient::setRadialStartingRadius(double radius)
{
    // Negative radii become 0, and radii above kMaxRelative are held at kMaxRelative.
    m_radialStartRadius = std::clamp(finiteOr(radius, 0.0), 0.0, kMaxRelative);
    notifyChange();
}

void VRGradient::setRadialEndingRadius(double radius)
{
    m_radialEndRadius = std::clamp(finiteOr(radius, 0.0), 0.0, kMaxRelative);
    notifyChange();
}

// Scales are held at 0.001 or more so the brush transform in brushFor never collapses to nothing.
// A non-finite scale becomes 1.
void VRGradient::setQntEllipticalGradientParams(const QntEllipticalGradientParams &p)
{
    QntEllipticalGradientParams clean;
    clean.scaleX = std::clamp(finiteOr(p.scaleX, 1.0), 0.001, kMaxRelative);
    clean.scaleY = std::clamp(finiteOr(p.scaleY, 1.0), 0.001, kMaxRelative);
    clean.offsetX = std::clamp(finiteOr(p.offsetX, 0.0), -kMaxRelative, kMaxRelative);
    clean.offsetY = std::clamp(finiteOr(p.offsetY, 0.0), -kMaxRelative, kMaxRelative);
    clean.angle = std::fmod(finiteOr(p.angle, 0.0), 360.0);
    m_elliptical = clean;
    notifyChange();
}

// Inverse of mapPointToRect. The centre maps to (0, 0) and the edges to ±0.5, and an axis of zero
// size gives 0. For rect (0, 0, 200, 100), point (150, 25) maps to (0.25, -0.25).
QPointF VRGradient::mapPointFromRect(const QPointF &point, const QRectF &rect) const
{
    const QPointF c = rect.center();
    return {rect.width() != 0 ? (point.x() - c.x()) / rect.width() : 0.0,
            rect.height() != 0 ? (point.y() - c.y()) / rect.height() : 0.0};
}

// For rect (0, 0, 200, 100), point (0.25, -0.25) maps to (150, 25).
QPointF VRGradient::mapPointToRect(const QPointF &point, const QRectF &rect) const
{
    const QPointF c = rect.center();
    return {c.x() + point.x() * rect.width(), c.y() + point.y() * rect.height()};
}

// Builds the stop list that Qt gradient classes take. reversed mirrors positions for the cases in
// brushFor where Qt's direction runs against this gradient's.
QGradientStops VRGradient::qtStops(bool reversed) const
{
    QGradientStops stops;
    if (m_stops.isEmpty()) {
        // A gradient with no stops draws as fully transparent.
        stops.append({0.0, QColor(Qt::transparent)});
        stops.append({1.0, QColor(Qt::transparent)});
        return stops;
    }
    // Mirroring leaves positions decreasing, and the reverse below restores increasing order.
    auto add = [&](double pos, const QColor &c) { stops.append({reversed ? 1.0 - pos : pos, c}); };
    if (m_blending == RGB && m_interpolation == LinearInterpolation) {
        QList<std::shared_ptr<VRColorStop>> sorted = m_stops;
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
            return a->position() < b->position();
        });
        for (const auto &s : std::as_const(sorted))
            add(s->position(), s->color());
    } else {
        // Qt blends linearly in RGB only; other blends are sampled.
        for (int i = 0; i <= kSampledStops; ++i) {
            // v runs over 0, 1/48, … up to exactly 1.
            const double v = static_cast<double>(i) / kSampledStops;
            add(v, colorAtValue(v));
        }
    }
    // Puts the mirrored positions back into increasing order.
    if (reversed)
        std::reverse(stops.begin(), stops.end());
    // Qt wants strictly increasing positions.
    QGradientStops clean;
    for (const auto &s : std::as_const(stops)) {
        // A position that does not rise is moved just past the previous one, capped at 1. Stops at
        // 0.5 and 0.5 become 0.5 and 0.500000001.
        if (!clean.isEmpty() && s.first <= clean.constLast().first)
            clean.append({std::min(1.0, clean.constLast().first + 1e-9), s.second});
        else
            clean.append(s);
    }
    return clean;
}

// Points and radii are in the painter's coordinates. explicitGeometry makes a sweep centre on
// start rather than on the middle of rect.
QBrush VRGradient::brushFor(const QRectF &rect, QPointF start, double startRadius, QPointF end,
                            double endRadius, bool explicitGeometry) const
{
    const QPointF centre = rect.center();
    switch (m_type) {
    case Radial: {
        // A starting circle larger than the ending one is the same gradient run backwards (the
        // platform draws nothing for a focal circle larger than the outer one).
        if (startRadius > endRadius) {
            // Qt puts position 0 on the focal circle and position 1 on the centre circle. Here the
            // focal circle is the end, so reversed stops keep the first colour on the start
            // circle.
            QRadialGradient g(start, startRadius, end, std::max(endRadius, 0.0));
            g.setStops(qtStops(true));
            g.setSpread(QGradient::PadSpread);
            return QBrush(g);
        }
        // The focal circle is the start, so position 0 and the first colour sit on the start
        // circle without reversing.
        QRadialGradient g(end, std::max(endRadius, 0.0), start, std::max(startRadius, 0.0));
        g.setStops(qtStops());
        g.setSpread(QGradient::PadSpread);
        return QBrush(g);
    }
    case Sweep: {
        // Qt sweeps counter-clockwise on screen; ours runs clockwise from the angle.
        const QPointF c = explicitGeometry ? start : centre;
        // Negating the angle and reversing the stops turns Qt's counter-clockwise sweep into a
        // clockwise one.
        QConicalGradient g(c, -m_angleInDegrees);
        g.setStops(qtStops(true));
        return QBrush(g);
    }
    case Elliptical: {
        // Draws a circle of endRadius around the origin and places it with the brush transform.
        // The start radius and both points are not used in this branch.
        QRadialGradient g(QPointF(0, 0), std::max(endRadius, 1e-3));
        g.setStops(qtStops());
        QBrush brush(g);
        // With QTransform, calls made later apply first to points: points are scaled, then
        // rotated, then moved onto the shifted centre.
        QTransform t;
        t.translate(centre.x() + m_elliptical.offsetX * rect.width(),
                    centre.y() + m_elliptical.offsetY * rect.height());
        t.rotate(m_elliptical.angle);
        // The radius is a fraction of the width, so y is scaled by height/width to fit the rect; a
        // 200×100 rect halves y.
        t.scale(m_elliptical.scaleX,
                m_elliptical.scaleY * (rect.width() > 0 ? rect.height() / rect.width() : 1.0));
        brush.setTransform(t);
        return brush;
    }
    default: {
        // Linear and any other kind draw along the start-to-end line.
        QLinearGradient g(start, end);
        g.setStops(qtStops());
        return QBrush(g);
    }
    }
}

// A non-positive or non-finite multiplier becomes 1. Radial and elliptical kinds scale both radii
// by the rect's width.
QBrush VRGradient::brushForRect(const QRectF &rect, double radialMultiplier) const
{
    const double multiplier =
        radialMultiplier > 0 && std::isfinite(radialMultiplier) ? radialMultiplier : 1.0;
    if (m_type == Radial || m_type == Elliptical) {
        return brushFor(rect, mapPointToRect(m_radialStart, rect),
                        m_radialStartRadius * rect.width() * multiplier,
                        mapPointToRect(m_radialEnd, rect),
                        m_radialEndRadius * rect.width() * multiplier, false);
    }
    if (m_type == Linear && m_hasLinearPoints) {
        return brushFor(rect, mapPointToRect(m_linearStart, rect), 0,
                        mapPointToRect(m_linearEnd, rect), 0, false);
    }
    // The axis crosses the rectangle's centre and spans its projection on that axis.
    const double a = angle();
    const QPointF d(std::cos(a), std::sin(a));
    // half is half the rect's extent along the axis. For a 200×100 rect at 0°, d is (1, 0) and
    // half is 100, so the line runs edge to edge. At 90°, half is 50 and the line runs from top to
    // bottom, because y grows downwards.
    const double half = (std::abs(rect.width() * d.x()) + std::abs(rect.height() * d.y())) / 2.0;
    const QPointF c = rect.center();
    return brushFor(rect, c - d * half, 0, c + d * half, 0, false);
}

void VRGradient::fillRect(QPainter &painter, const QRectF &rect) const
{
    painter.fillRect(rect, brushForRect(rect));
}

// Only the elliptical kind uses the path's bounding rect, for its centre, offset and aspect; every
// other geometry comes from the arguments.
void VRGradient::fillPath(QPainter &painter, const QPainterPath &path, QPointF startingAtPoint,
                          double startRadius, QPointF endingAtPoint, double endRadius) const
{
    painter.fillPath(path, brushFor(path.boundingRect(), startingAtPoint, startRadius,
                                    endingAtPoint, endRadius, true));
}

QImage VRGradient::swatchImageWithSize(const QSizeF &size, bool withBorder) const
{
    // Each side is rounded up and held to 1–4096 pixels, so tiny or huge sizes still give a usable
    // image.
    const QSize pixels(std::clamp(static_cast<int>(std::ceil(size.width())), 1, 4096),
                       std::clamp(static_cast<int>(std::ceil(size.height())), 1, 4096));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // A chequered ground shows transparency.
    const int cell = 6;
    for (int y = 0; y < pixels.height(); y += cell) {
        for (int x = 0; x < pixels.width(); x += cell) {
            // x and y step by cell, so (x + y) / cell changes parity from cell to cell. (6, 0)
            // gives 1, which is grey, and (6, 6) gives 2, which stays white.
            if (((x + y) / cell) % 2)
                painter.fillRect(QRect(x, y, cell, cell), QColor(204, 204, 204));
        }
    }
    const QRectF rect(QPointF(0, 0), QSizeF(pixels));
    fillRect(painter, rect);
    if (withBorder) {
        painter.setPen(QPen(QColor(0, 0, 0, 160), 1.0));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the one-pixel line on pixel centres inside the image.
        painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    return image;
}

// Each stop keeps its own lightness and alpha and takes hue and saturation from color; an
// achromatic color, with hue -1, gives hue 0. An invalid color returns a plain copy. Colours are
// written straight into the copy's stops, so no changed signal comes from here.
VRGradientRef VRGradient::gradientByColorizingWithColor(const QColor &color) const
{
    auto g = copy();
    if (!color.isValid())
        return g;
    const QColor hsl = color.toHsl();
    for (const auto &stop : std::as_const(g->m_stops)) {
        const QColor c = stop->color().toHsl();
        stop->m_color = QColor::fromHslF(hsl.hslHueF() < 0 ? 0.0f : hsl.hslHueF(),
                                         hsl.hslSaturationF(), c.lightnessF(), c.alphaF())
                            .toRgb();
    }
    return g;
}

// Each observer keeps at most one connection, and a second call replaces the first. Connecting
// with observer as the context lets Qt drop the connection when the observer is destroyed.
void VRGradient::setUpKVOForObserver(QObject *observer, std::function<void()> onChange)
{
    if (!observer || !onChange)
        return;
    tearDownKVOForObserver(observer);
    m_observers.insert(observer,
                       connect(this, &VRGradient::changed, observer, std::move(onChange)));
}

// Does nothing for an observer that was never registered.
void VRGradient::tearDownKVOForObserver(QObject *observer)
{
    const auto it = m_observers.find(observer);
    if (it == m_observers.end())
        return;
    disconnect(it.value());
    m_observers.erase(it);
}

// Gives stop edits the same changed signal, so observers of the gradient see them too.
void VRGradient::stopDidChange()
{
    notifyChange();
}

// The sender is the raw gradient pointer. "object" is added only when the gradient is owned by a
// shared_ptr, as gradients made by create are.
void VRGradient::postStopNotification(const QString &name, const std::shared_ptr<VRColorStop> &stop)
{
    QVariantMap userInfo{{QStringLiteral("stop"), QVariant::fromValue(stop)}};
    if (VRGradientRef self = weak_from_this().lock())
        userInfo.insert(QStringLiteral("object"), QVariant::fromValue(self));
    NotificationCenter::defaultCenter().post(name, this, userInfo);
}

void VRGradient::notifyChange()
{
    emit changed();
}

void VRGradient::encodeWithCoder(VRKeyedCoder &coder) const
{
    // Enum settings are coded as ints; the decoder accepts any integral number for them.
    coder.encodeInt(m_type, QStringLiteral("type"));
    coder.encodeInt(m_blending, QStringLiteral("blending"));
    coder.encodeInt(m_interpolation, QStringLiteral("interpolation"));
    // Reals at full precision, so that a gradient copied and pasted keeps its exact values.
    coder.encodeObject(m_angleInDegrees, QStringLiteral("angle"));
    auto pair = [](const QPointF &p) { return QVariantList{p.x(), p.y()}; };
    coder.encodeObject(pair(m_radialStart), QStringLiteral("radialStart"));
    coder.encodeObject(pair(m_radialEnd), QStringLiteral("radialEnd"));
    coder.encodeObject(m_radialStartRadius, QStringLiteral("radialStartRadius"));
    coder.encodeObject(m_radialEndRadius, QStringLiteral("radialEndRadius"));
    // Points are written only while set; the decoder treats the presence of either key as explicit
    // points.
    if (m_hasLinearPoints) {
        coder.encodeObject(pair(m_linearStart), QStringLiteral("linearStart"));
        coder.encodeObject(pair(m_linearEnd), QStringLiteral("linearEnd"));
    }
    // The order scaleX, scaleY, offsetX, offsetY, angle matches the five-value list that
    // decodeWithCoder reads.
    if (m_type == Elliptical) {
        coder.encodeObject(QVariantList{m_elliptical.scaleX, m_elliptical.scaleY,
                                        m_elliptical.offsetX, m_elliptical.offsetY,
                                        m_elliptical.angle},
                           QStringLiteral("elliptical"));
    }
    QVariantList stops;
    // Stops are written in stored order, each as a dictionary whose "isa" the decoder checks.
    for (const auto &stop : m_stops) {
        VRPlistCoder stopCoder;
        stopCoder.encodeObject(QStringLiteral("VRColorStop"), QStringLiteral("isa"));
        stopCoder.encodeObject(stop->position(), QStringLiteral("position"));
        stopCoder.encodeObject(VRStyleCoding::colourString(stop->color()), QStringLiteral("color"));
        stops.append(stopCoder.dictionary());
    }
    coder.encodeObject(stops, QStringLiteral("stops"));
}

// Builds the gradient directly into fields, without setters or notifications. The first bad value
// ends decoding with a message that names it.
VRResult<VRGradientRef> VRGradient::decodeWithCoder(const VRKeyedCoder &coder)
{
    auto fail = [](const QString &why) -> VRResult<VRGradientRef> { return VRError{why}; };
    // Only numeric variant types count, so a string such as "1" is refused. The value must be
    // finite and within ±1e7.
    auto number = [](const QVariant &v, double *out) {
        const int t = v.typeId();
        if (t != QMetaType::Double && t != QMetaType::LongLong && t != QMetaType::Int
            && t != QMetaType::Float && t != QMetaType::ULongLong)
            return false;
        *out = v.toDouble();
        return std::isfinite(*out) && std::abs(*out) <= 1.0e7;
    };
    // An absent key passes unless required. A present key must be a list of exactly two numbers
    // within ±kMaxRelative.
    auto point = [&](const QString &key, bool required, QPointF *out) -> bool {
        const QVariant v = coder.decodeObjectForKey(key);
        if (!v.isValid())
            return !required;
        const QVariantList list = v.toList();
        double x = 0, y = 0;
        if (v.typeId() != QMetaType::QVariantList || list.size() != 2 || !number(list[0], &x)
            || !number(list[1], &y) || std::abs(x) > kMaxRelative || std::abs(y) > kMaxRelative)
            return false;
        *out = QPointF(x, y);
        return true;
    };

    // Every number must be a number: text where one belongs refuses the whole gradient.
    auto optionalNumber = [&](const QString &key, double fallback, double *out) {
        const QVariant v = coder.decodeObjectForKey(key);
        if (!v.isValid()) {
            *out = fallback;
            return true;
        }
        return number(v, out);
    };
    double typeValue = 0, blendingValue = 0, interpolationValue = 0, angleValue = 0;
    if (!optionalNumber(QStringLiteral("type"), 0, &typeValue)
        || !optionalNumber(QStringLiteral("blending"), 0, &blendingValue)
        || !optionalNumber(QStringLiteral("interpolation"), 0, &interpolationValue)
        || !optionalNumber(QStringLiteral("angle"), 0, &angleValue))
        return fail(QStringLiteral("A setting of the gradient is not a number."));
    const int type = int(typeValue);
    // number() already bounds values to ±1e7, so the int conversion stays in range. Comparing it
    // with the double refuses fractions: 1.5 becomes 1, which differs from 1.5.
    if (type != typeValue
        || (type != Linear && type != Radial && type != Sweep && type != Elliptical))
        return fail(QStringLiteral("The gradient kind %1 is unknown.").arg(typeValue));
    const int blending = int(blendingValue);
    if (blending != blendingValue || (blending != RGB && blending != HSV))
        return fail(QStringLiteral("The gradient blending %1 is unknown.").arg(blendingValue));
    const int interpolation = int(interpolationValue);
    // 1 passes here and is turned into LinearInterpolation below, matching
    // setGradientInterpolation.
    if (interpolation != interpolationValue || interpolation < 0 || interpolation > Sinusoidal)
        return fail(
            QStringLiteral("The gradient interpolation %1 is unknown.").arg(interpolationValue));
    const double angle = angleValue;
    if (!std::isfinite(angle) || std::abs(angle) > 1.0e6)
        return fail(QStringLiteral("The gradient angle is not a usable number."));

    auto g = create();
    g->m_type = type;
    g->m_blending = blending;
    g->m_interpolation = interpolation == 1 ? LinearInterpolation : interpolation;
    // Same normalisation as setAngleInDegrees: 450 is stored as 90.
    g->m_angleInDegrees = std::fmod(static_cast<double>(angle), 360.0);
    if (!point(QStringLiteral("radialStart"), false, &g->m_radialStart)
        || !point(QStringLiteral("radialEnd"), false, &g->m_radialEnd))
        return fail(QStringLiteral("A radial point of the gradient is not a pair of numbers."));
    double r0 = 0, r1 = 0;
    // Both radii must lie between 0 and kMaxRelative; unlike the setters, out-of-range values are
    // refused rather than clamped.
    if (!optionalNumber(QStringLiteral("radialStartRadius"), 0, &r0)
        || !optionalNumber(QStringLiteral("radialEndRadius"), 0, &r1)
        || !(r0 >= 0 && r0 <= kMaxRelative) || !(r1 >= 0 && r1 <= kMaxRelative))
        return fail(QStringLiteral("A radial radius of the gradient is out of range."));
    g->m_radialStartRadius = r0;
    g->m_radialEndRadius = r1;
    const bool hasStart = coder.decodeObjectForKey(QStringLiteral("linearStart")).isValid();
    const bool hasEnd = coder.decodeObjectForKey(QStringLiteral("linearEnd")).isValid();
    // If either key is present both become required, so a lone linearStart refuses the gradient.
    if (hasStart || hasEnd) {
        if (!point(QStringLiteral("linearStart"), true, &g->m_linearStart)
            || !point(QStringLiteral("linearEnd"), true, &g->m_linearEnd))
            return fail(QStringLiteral("A linear point of the gradient is not a pair of numbers."));
        g->m_hasLinearPoints = true;
    }
    const QVariant elliptical = coder.decodeObjectForKey(QStringLiteral("elliptical"));
    if (elliptical.isValid()) {
        const QVariantList list = elliptical.toList();
        double v[5] = {};
        bool ok = elliptical.typeId() == QMetaType::QVariantList && list.size() == 5;
        for (int i = 0; ok && i < 5; ++i)
            ok = number(list[i], &v[i]);
        // Scales must be positive. Scales above kMaxRelative are capped, offsets are clamped to
        // ±kMaxRelative, and the angle is reduced modulo 360.
        if (!ok || v[0] <= 0 || v[1] <= 0)
            return fail(QStringLiteral(
                "The elliptical geometry of the gradient is not five usable numbers."));
        g->m_elliptical = {std::min(v[0], kMaxRelative), std::min(v[1], kMaxRelative),
                           std::clamp(v[2], -kMaxRelative, kMaxRelative),
                           std::clamp(v[3], -kMaxRelative, kMaxRelative), std::fmod(v[4], 360.0)};
    }
    // A list of one to kMaxStops stop dictionaries is required.
    const QVariant stopsValue = coder.decodeObjectForKey(QStringLiteral("stops"));
    if (stopsValue.typeId() != QMetaType::QVariantList)
        return fail(QStringLiteral("The gradient has no list of colour stops."));
    const QVariantList stops = stopsValue.toList();
    if (stops.isEmpty())
        return fail(QStringLiteral("The gradient has no colour stops."));
    if (stops.size() > kMaxStops)
        return fail(QStringLiteral("The gradient has more than %1 colour stops.").arg(kMaxStops));
    for (qsizetype i = 0; i < stops.size(); ++i) {
        if (stops[i].typeId() != QMetaType::QVariantMap)
            return fail(QStringLiteral("Colour stop %1 is not a dictionary.").arg(i + 1));
        const VRPlistCoder stopCoder(stops[i].toMap());
        if (stopCoder.decodeObjectForKey(QStringLiteral("isa")).toString()
            != QLatin1String("VRColorStop"))
            return fail(QStringLiteral("Colour stop %1 is not a colour stop.").arg(i + 1));
        double position = 0;
        // The position only has to pass number(); it is not held to 0–1.
        if (!number(stopCoder.decodeObjectForKey(QStringLiteral("position")), &position))
            return fail(QStringLiteral("Colour stop %1 has no usable position.").arg(i + 1));
        const std::optional<QColor> colour = VRStyleCoding::parseColour(
            stopCoder.decodeObjectForKey(QStringLiteral("color")).toString());
        if (!colour)
            return fail(
                QStringLiteral("Colour stop %1 has no colour of the form #RRGGBBAA.").arg(i + 1));
        // Stops are linked and appended directly, with no notifications, since no observer can be
        // connected yet.
        auto stop = std::make_shared<VRColorStop>(*colour, position);
        stop->m_gradient = g.get();
        g->m_stops.append(stop);
    }
    return g;
}

// "isa" is written first and read back by gradientWithPlist before decoding.
QVariantMap VRGradient::plistRepresentation() const
{
    VRPlistCoder coder;
    coder.encodeObject(QStringLiteral("VRGradient"), QStringLiteral("isa"));
    encodeWithCoder(coder);
    return coder.dictionary();
}

QByteArray VRGradient::fileRepresentation() const
{
    // A gradient codes only strings, numbers and lists of them, which a property list holds.
    const VRResult<QByteArray> xml = VRPlistCoder::xmlData(plistRepresentation());
    VR_ASSERT(xml.ok(), return {});
    return *xml;
}

VRResult<void> VRGradient::writeToFile(const QString &path) const
{
    if (const auto why = AtomicFile::write(path, fileRepresentation())) {
        return VRError{
            QStringLiteral("The gradient could not be saved to \"%1\": %2").arg(path, *why)};
    }
    // Once the file is written, it is readable by everyone and writable only by its owner.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                    | QFile::ReadOther);
    return {};
}

VRResult<VRGradientRef> VRGradient::gradientWithPlist(const QVariantMap &plist)
{
    // A dictionary without the "VRGradient" tag is refused before any field is read.
    if (plist.value(QStringLiteral("isa")).toString() != QLatin1String("VRGradient"))
        return VRError{QStringLiteral("The property list does not hold a gradient.")};
    return decodeWithCoder(VRPlistCoder(plist));
}

VRResult<VRGradientRef> VRGradient::gradientWithContentsOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return VRError{QStringLiteral("The gradient file \"%1\" could not be opened: %2")
                           .arg(path, file.errorString())};
    }
    // Files over 16 MiB are refused before any data is read.
    if (file.size() > 16 * 1024 * 1024)
        return VRError{QStringLiteral("The gradient file \"%1\" is too large.").arg(path)};
    const VRResult<QVariantMap> dictionary = VRPlistCoder::dictionaryFromData(file.readAll());
    if (!dictionary)
        return VRError{dictionary.errorMessage()};
    return gradientWithPlist(*dictionary);
}

VRGradientRef VRGradient::defaultGradient()
{
    // At 90° the axis points down the screen, so white sits at the top and black at the bottom.
    return gradientWithStartingColor(Qt::white, Qt::black, Linear, 90.0);
}

VRGradientRef VRGradient::gradientWithStartingColor(const QColor &start, const QColor &endingColor)
{
    return gradientWithStartingColor(start, endingColor, Linear, 0.0);
}

VRGradientRef VRGradient::gradientWithStartingColor(const QColor &start, const QColor &endingColor,
                                                    int type, double angle)
{
    // Setters normalise type and angle here; their changed signals reach no one yet. Invalid
    // colours fall back to white and black.
    auto g = create();
    g->setGradientType(type);
    g->setAngleInDegrees(angle);
    g->addColor(start.isValid() ? start : QColor(Qt::white), 0.0);
    g->addColor(endingColor.isValid() ? endingColor : QColor(Qt::black), 1.0);
    return g;
}

VRGradientRef VRGradient::aquaNormalGradient()
{
    // Two middle stops 0.02 apart give a sharp step. addColor appends, giving the order 0, 1, 0.5,
    // 0.52, so sortColorStops makes the stored order follow position, which isEqual, encoding and
    // reverseColorStops rely on.
    auto g = gradientWithStartingColor(QColor(250, 250, 250), QColor(214, 214, 214), Linear, 90.0);
    g->addColor(QColor(236, 236, 236), 0.5);
    g->addColor(QColor(226, 226, 226), 0.52);
    g->sortColorStops();
    return g;
}

VRGradientRef VRGradient::aquaPressedGradient()
{
    auto g = gradientWithStartingColor(QColor(214, 214, 214), QColor(190, 190, 190), Linear, 90.0);
    g->addColor(QColor(206, 206, 206), 0.5);
    g->addColor(QColor(196, 196, 196), 0.52);
    g->sortColorStops();
    return g;
}

VRGradientRef VRGradient::aquaSelectedGradient()
{
    auto g = gradientWithStartingColor(QColor(198, 222, 252), QColor(112, 168, 238), Linear, 90.0);
    g->addColor(QColor(160, 196, 246), 0.5);
    g->addColor(QColor(136, 182, 242), 0.52);
    g->sortColorStops();
    return g;
}

VRGradientRef VRGradient::sourceListSelectedGradient()
{
    return gradientWithStartingColor(QColor(92, 147, 213), QColor(22, 83, 170), Linear, 90.0);
}
