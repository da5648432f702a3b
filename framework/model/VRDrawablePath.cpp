/*
 * A drawable object whose geometry is a free QPainterPath kept in container coordinates, with
 * location, size and offset always derived from the path's bounding rectangle. Every geometric
 * setter builds a new path and hands it to changePath(), which drops non-finite or unchanged
 * paths, records an undo that restores the old path, re-derives the geometry and calls
 * geometryDidChange(). The angle is kept beside the path, since a path carries none. The VRPath
 * helpers rotate paths and turn them to and from space-separated M/L/C/Z data, which is what
 * writeRecord() and readRecord() store.
 */
#include "framework/model/VRDrawablePath.h"

#include "framework/archive/VRArchiveReader.h"
#include "framework/archive/VRArchiveWriter.h"
#include "framework/model/VRDrawableContainer.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/archive/VRJsonWriter.h"

#include <QJsonObject>
#include <QStringTokenizer>
#include <QVarLengthArray>
#include <QtMath>

#include <charconv>
#include <cmath>

VR_CLASS_IMPL(VRDrawablePath, VRDrawableObject)

VRDrawablePath::VRDrawablePath(const QPainterPath &path)
    : m_path(path)
{
    syncGeometryFromPath();
}

VRObjectRef VRDrawablePath::drawablePathWithBezierPath(const QPainterPath &path)
{
    return std::make_shared<VRDrawablePath>(path);
}

// Example: a path from (0,0) to (10,4) gives location (5,2) and size (10,4).
void VRDrawablePath::syncGeometryFromPath()
{
    const QRectF r = m_path.boundingRect();
    // Measured now, as every change of the path comes here: copies share the measures, and
    // measuring the object (on any thread) then changes nothing.
    m_path.controlPointRect();
    m_location = r.center();
    m_size = r.size();
    // Offset is always zero here, so the anchor is the bounding-rectangle centre itself.
    m_offset = QSizeF(0, 0);
}

// A single non-finite coordinate drops the whole change silently: no undo, no geometry change.
void VRDrawablePath::changePath(const QPainterPath &path, const char *selector,
                                const QString &actionName)
{
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        if (!std::isfinite(e.x) || !std::isfinite(e.y))
            return;
    }
    // An identical path records nothing and notifies no one.
    if (path == m_path)
        return;
    const QPainterPath old = m_path;
    recordUndo(selector, actionName,
               [old](VRDrawableObject &o) { static_cast<VRDrawablePath &>(o).setPath(old); });
    m_path = path;
    syncGeometryFromPath();
    // Called after the sync so that caches and the container see the new location and size.
    geometryDidChange();
}

void VRDrawablePath::setPath(const QPainterPath &path)
{
    changePath(path, "setPath:", QStringLiteral("Change Path"));
}

// m_path is in container coordinates; the container's content transform takes it into the drawing,
// and a detached path is taken as already in drawing coordinates.
QPainterPath VRDrawablePath::renderingPath() const
{
    if (container())
        return container()->contentTransform().map(m_path);
    return m_path;
}

// Moves by translating the path. Example: location (5,2) set to (8,2) translates by (3,0), and the
// re-derived centre is then (8,2).
void VRDrawablePath::setLocation(QPointF location)
{
    if (!std::isfinite(location.x()) || !std::isfinite(location.y()))
        return;
    const QPointF delta = location - m_location;
    if (delta.isNull())
        return;
    changePath(m_path.translated(delta), "setLocation:", QStringLiteral("Move"));
}

// Scales about the bounding-rectangle centre; an axis of zero extent keeps factor 1, so a
// horizontal line cannot gain height. Example: rect 10x4 centred at (5,2), new size (20,4): sx=2,
// sy=1, so (0,0) goes to (-5,0) and (10,4) to (15,4).
void VRDrawablePath::setSize(QSizeF size)
{
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() < 0
        || size.height() < 0 || size == m_size)
        return;
    const QRectF r = m_path.boundingRect();
    const double sx = r.width() > 0 ? size.width() / r.width() : 1.0;
    const double sy = r.height() > 0 ? size.height() / r.height() : 1.0;
    QTransform t;
    t.translate(r.center().x(), r.center().y());
    t.scale(sx, sy);
    t.translate(-r.center().x(), -r.center().y());
    changePath(t.map(m_path), "setSize:", QStringLiteral("Resize"));
}

// Rotates the path by the difference from the stored angle about its bounding centre, so the
// derived size becomes the axis-aligned box of the turned path. It then records the old angle
// separately and stores the new one reduced by std::remainder into [-π, π]. Example: 7π/2 is
// stored as -π/2.
void VRDrawablePath::setAngle(double radians)
{
    if (!std::isfinite(radians))
        return;
    const double delta = radians - m_angle;
    if (delta == 0.0)
        return;
    const double old = m_angle;
    changePath(VRPath::rotatedPath(m_path, delta), "setAngle:", QStringLiteral("Rotate"));
    recordUndo("setPathAngle:", QString(),
               [old](VRDrawableObject &o) { static_cast<VRDrawablePath &>(o).m_angle = old; });
    m_angle = std::remainder(radians, 2 * M_PI);
}

// The transform is in container coordinates, as m_path is; the angle is left as it was.
void VRDrawablePath::applyTransform(const QTransform &transform)
{
    changePath(transform.map(m_path), "setPath:", QStringLiteral("Change Path"));
}

// Rejects quickly outside the bounds grown by 4. The stroke tested is at least 6 wide, or twice
// what the style paints around the outline. Interior points count only for paths of more than two
// elements whose first and last elements compare equal.
bool VRDrawablePath::hitTest(QPointF p) const
{
    if (!isVisible() || !bounds().adjusted(-4, -4, 4, 4).contains(p))
        return false;
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(6.0, 2 * styleExtraSpace(style().get())));
    const QPainterPath path = renderingPath();
    return stroker.createStroke(path).contains(p)
           || (path.elementCount() > 2 && path.contains(p)
               && path.elementAt(0) == path.elementAt(path.elementCount() - 1));
}

VRDrawableObject::Geometry VRDrawablePath::saveGeometry() const
{
    Geometry g = VRDrawableObject::saveGeometry();
    g.path = m_path;
    return g;
}

// Only the path and angle are taken from the saved geometry; location, size and offset are derived
// again from the path.
void VRDrawablePath::restoreGeometry(const Geometry &g)
{
    m_path = g.path;
    m_angle = g.angle;
    syncGeometryFromPath();
    geometryDidChange();
}

// Uses the drawn outline in drawing coordinates. Points are translated by minus the centre and
// then scaled, since QTransform applies later calls first. Example: rect (0,0,10,4) maps (10,4) to
// (0.5,0.5); an axis of zero extent keeps scale 1.
VRObjectRef VRDrawablePath::makeShape() const
{
    const QPainterPath drawn = renderingPath();
    const QRectF r = drawn.boundingRect();
    QTransform toUnit;
    toUnit.scale(r.width() > 0 ? 1.0 / r.width() : 1.0, r.height() > 0 ? 1.0 / r.height() : 1.0);
    toUnit.translate(-r.center().x(), -r.center().y());
    auto shape = VRDrawableShape::shapeWithRect(r, toUnit.map(drawn));
    shape->setStyle(styleForCopy(style()));
    return shape;
}

// Measured in drawing coordinates, so a scaling container changes it.
double VRDrawablePath::length() const
{
    return renderingPath().length();
}

void VRDrawablePath::insertPathPoint(QPointF point)
{
    // Splits the straight segment nearest to the point.
    if (m_path.elementCount() < 2)
        return;
    int best = -1;
    double bestDistance = 1e300;
    // Each pair of consecutive elements is weighed as a straight segment, control points included.
    // The point is projected onto it with t clamped to [0,1]; the first nearest segment wins ties.
    for (int i = 1; i < m_path.elementCount(); ++i) {
        const QPointF a = m_path.elementAt(i - 1), b = m_path.elementAt(i);
        const QPointF ab = b - a;
        const double len2 = QPointF::dotProduct(ab, ab);
        double t = len2 > 0 ? QPointF::dotProduct(point - a, ab) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const QPointF q = a + t * ab;
        const double d = std::hypot(point.x() - q.x(), point.y() - q.y());
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    // Every element that is not a move is written back as a line, so curves become polylines
    // through their control points. Example: M(0,0) L(10,0) with point (4,3) gives t=0.4 and
    // distance 3, hence M(0,0) L(4,3) L(10,0).
    QPainterPath result;
    for (int i = 0; i < m_path.elementCount(); ++i) {
        const auto e = m_path.elementAt(i);
        if (i == best)
            result.lineTo(point);
        if (e.isMoveTo())
            result.moveTo(e);
        else
            result.lineTo(e);
    }
    changePath(result, "insertPathPoint:", QStringLiteral("Insert Path Point"));
}

void VRDrawablePath::deletePathPoint(QPointF point)
{
    if (m_path.elementCount() <= 2)
        return;
    int best = -1;
    double bestDistance = 1e300;
    // The nearest element of any kind is removed, curve control points included.
    for (int i = 0; i < m_path.elementCount(); ++i) {
        const QPointF e = m_path.elementAt(i);
        const double d = std::hypot(point.x() - e.x(), point.y() - e.y());
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    QPainterPath result;
    bool first = true;
    for (int i = 0; i < m_path.elementCount(); ++i) {
        if (i == best)
            continue;
        const auto e = m_path.elementAt(i);
        // The first kept element becomes a move, so deleting a start point promotes the next one.
        // Example: M(0,0) L(4,3) L(10,0) near (0,0) gives M(4,3) L(10,0).
        if (first || e.isMoveTo())
            result.moveTo(e);
        else
            result.lineTo(e);
        first = false;
    }
    changePath(result, "deletePathPoint:", QStringLiteral("Delete Path Point"));
}

VRObjectRef VRDrawablePath::copy() const
{
    auto object = VRDrawableObject::copy();
    if (object) {
        auto &target = static_cast<VRDrawablePath &>(*object);
        target.m_path = m_path;
        // The base copy's location, size and offset are overwritten here from the path; the angle
        // is set after the sync.
        target.syncGeometryFromPath();
        target.m_angle = m_angle;
    }
    return object;
}

namespace VRPath {

QPainterPath rotatedPath(const QPainterPath &path, double radians)
{
    const QPointF c = path.boundingRect().center();
    QTransform t;
    t.translate(c.x(), c.y());
    t.rotateRadians(radians);
    t.translate(-c.x(), -c.y());
    return t.map(path);
}

// An empty path gives the origin.
QPointF firstPoint(const QPainterPath &path)
{
    return path.elementCount() > 0 ? QPointF(path.elementAt(0)) : QPointF();
}

QPointF lastPoint(const QPainterPath &path)
{
    return path.elementCount() > 0 ? QPointF(path.elementAt(path.elementCount() - 1)) : QPointF();
}

QString toSvgData(const QPainterPath &path)
{
    QString out;
    // Seventeen significant digits let every double read back unchanged.
    auto num = [](double v) { return QString::number(v, 'g', 17); };
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        switch (e.type) {
        case QPainterPath::MoveToElement:
            out += QStringLiteral("M ") + num(e.x) + QLatin1Char(' ') + num(e.y);
            break;
        case QPainterPath::LineToElement:
            out += QStringLiteral("L ") + num(e.x) + QLatin1Char(' ') + num(e.y);
            break;
        // A cubic is one CurveTo followed by two data elements; the inner loop consumes them by
        // advancing i, giving "C c1x c1y c2x c2y ex ey" as fromSvgData() reads it.
        case QPainterPath::CurveToElement: {
            out += QStringLiteral("C ") + num(e.x) + QLatin1Char(' ') + num(e.y);
            for (int k = 1; k <= 2 && i + 1 < path.elementCount(); ++k) {
                const auto d = path.elementAt(++i);
                out += QLatin1Char(' ') + num(d.x) + QLatin1Char(' ') + num(d.y);
            }
            break;
        }
        // Data elements are handled with their curve; a stray one writes nothing.
        case QPainterPath::CurveToDataElement: break;
        }
    }
    return out;
}

namespace {

// A number of path data. The numbers written are plain decimals: those are read without the
// locale machinery; anything else (a sign, spaces around it) is read as QString reads it.
bool pathNumber(QStringView token, double &v)
{
    char plain[64];
    qsizetype n = 0;
    if (token.size() < qsizetype(sizeof plain)) {
        for (const QChar c : token) {
            const char16_t u = c.unicode();
            if (!((u >= u'0' && u <= u'9') || u == u'.' || u == u'-' || u == u'e' || u == u'E')) {
                n = 0;
                break;
            }
            plain[n++] = char(u);
        }
    }
    if (n > 0) {
        const auto [end, error] = std::from_chars(plain, plain + n, v);
        if (error == std::errc() && end == plain + n)
            return true;
    }
    bool ok = false;
    v = token.toDouble(&ok);
    return ok;
}

} // namespace

std::optional<QPainterPath> fromSvgData(const QString &data)
{
    QVarLengthArray<QStringView, 32> tokens;
    // Tokens are split on single spaces only, empty ones skipped.
    for (const QStringView token : QStringView(data).tokenize(u' ', Qt::SkipEmptyParts))
        tokens.append(token);
    // Room for the elements the commands make (a close may add a line): no more.
    qsizetype elements = 0;
    for (const QStringView token : tokens)
        elements += token == u"C" ? 3 : token == u"M" || token == u"L" || token == u"Z" ? 1 : 0;
    QPainterPath path;
    qsizetype i = 0;
    // Numbers must be finite and at most 1e7 in magnitude; a missing or bad number, or an unknown
    // command, rejects the whole data.
    auto readNumber = [&](double &v) {
        if (i >= tokens.size())
            return false;
        return pathNumber(tokens[i++], v) && std::isfinite(v) && std::abs(v) <= 1e7;
    };
    while (i < tokens.size()) {
        const QStringView cmd = tokens[i++];
        double x1, y1, x2, y2, x3, y3;
        if (cmd == u"M" || cmd == u"L") {
            if (!readNumber(x1) || !readNumber(y1))
                return std::nullopt;
            // Only a first M followed by a drawing command starts the path with reserved room; an
            // M followed by another M or by nothing uses moveTo.
            const bool drawnOn = i < tokens.size() && (tokens[i] == u"L" || tokens[i] == u"C");
            if (cmd == u"M" && path.elementCount() == 0 && drawnOn)
                path = begun(QPointF(x1, y1), elements);
            else if (cmd == u"M")
                path.moveTo(x1, y1);
            else
                path.lineTo(x1, y1);
        } else if (cmd == u"C") {
            if (!readNumber(x1) || !readNumber(y1) || !readNumber(x2) || !readNumber(y2)
                || !readNumber(x3) || !readNumber(y3))
                return std::nullopt;
            path.cubicTo(x1, y1, x2, y2, x3, y3);
        } else if (cmd == u"Z") {
            path.closeSubpath();
        } else {
            return std::nullopt;
        }
    }
    return path;
}

// QPainterPath::reserve() takes an int, hence the cast.
QPainterPath begun(const QPointF &start, qsizetype elements)
{
    QPainterPath path(start);
    path.reserve(int(elements));
    return path;
}

} // namespace VRPath

void VRDrawablePath::writeRecord(VRJsonWriter &r, VRArchiveWriter &writer) const
{
    VRDrawableObject::writeRecord(r, writer);
    r.insert("path", VRPath::toSvgData(m_path));
}

bool VRDrawablePath::readRecord(const QJsonObject &r, VRArchiveReader &reader, const QString &path)
{
    if (!VRDrawableObject::readRecord(r, reader, path))
        return false;
    // The angle the base record gave is kept aside and set back once the path is read and the
    // geometry derived again. The location, size and offset read by the base are replaced by those
    // of the path.
    const double angle = m_angle;
    if (!reader.readPath(r, QStringLiteral("path"), path, m_path))
        return false;
    syncGeometryFromPath();
    m_angle = angle;
    return true;
}
