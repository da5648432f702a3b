// SVGKImage: outlines and shapes: transforms, the outline of each basic shape, and the shapes,
// paths and parts an outline becomes with its style.

#include "framework/svg/SVGKImageDetail.h"

#include "framework/model/VRDrawablePath.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/notations/QntNotationElementBuilder.h"
#include "framework/notations/QntSvgPathData.h"
#include "framework/styles/VRArrowStroke.h"
#include "framework/styles/VRStrokeDash.h"

#include <cmath>

namespace SVGKImageDetail {

namespace {

// Builds one QTransform from an SVG transform attribute by matching each "name(args)" item in
// turn. An item with an unknown name or too few numbers leaves the identity in t, so it has no
// effect on the result instead of failing the whole attribute.
QTransform parseTransform(const QString &text)
{
    QTransform result;
    // The pattern takes a word and then everything up to the first closing parenthesis, so
    // "translate(10 20) scale(2)" yields two matches whose arguments are then split apart.
    static const QRegularExpression item(QStringLiteral("(\\w+)\\s*\\(([^)]*)\\)"));
    auto it = item.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        QList<double> v;
        for (const QString &s : m.captured(2).split(separators(), Qt::SkipEmptyParts))
            v.append(s.toDouble());
        const QString kind = m.captured(1);
        // Worked through the multiplication below, "translate(10,0) scale(2)" scales (1,0) first
        // and then moves it, ending at (12,0).
        QTransform t;
        if (kind == QLatin1String("translate") && !v.isEmpty()) {
            // A missing y moves by 0 along y.
            t.translate(v.at(0), v.size() > 1 ? v.at(1) : 0.0);
        } else if (kind == QLatin1String("scale") && !v.isEmpty()) {
            // A single factor scales both axes alike: scale(2) becomes (2, 2).
            t.scale(v.at(0), v.size() > 1 ? v.at(1) : v.at(0));
        } else if (kind == QLatin1String("rotate") && !v.isEmpty()) {
            // With a centre, rotate(a, cx, cy) is built as a move to the centre, the rotation, and
            // the move back, so points turn about (cx, cy) and not about the origin.
            if (v.size() >= 3) {
                t.translate(v.at(1), v.at(2));
                t.rotate(v.at(0));
                t.translate(-v.at(1), -v.at(2));
            } else {
                t.rotate(v.at(0));
            }
        } else if (kind == QLatin1String("matrix") && v.size() == 6) {
            // Only exactly six numbers are accepted; a, b, c, d, e, f land in m11, m12, m21, m22,
            // dx, dy, which gives x' = a·x + c·y + e as SVG defines it.
            t = QTransform(v.at(0), v.at(1), v.at(2), v.at(3), v.at(4), v.at(5));
        } else if (kind == QLatin1String("skewX") && !v.isEmpty()) {
            // The skew angle is in degrees and becomes the shear factor tan(angle), so skewX(45)
            // shears by 1.
            t.shear(std::tan(qDegreesToRadians(v.at(0))), 0);
        } else if (kind == QLatin1String("skewY") && !v.isEmpty()) {
            t.shear(0, std::tan(qDegreesToRadians(v.at(0))));
        }
        // SVG applies the list right to left: the rightmost transform is innermost.
        result = t * result;
    }
    return result;
}

} // namespace

// Reads a length attribute and tolerates surrounding spaces and a trailing "px". A missing
// attribute, other units such as "50%", or a non-finite value give the fallback, so "12px" gives
// 12 and "abc" gives the fallback.
double number(const Node &node, const char *name, double fallback)
{
    bool ok = false;
    QString text = node.attribute(QString::fromLatin1(name)).trimmed();
    if (text.endsWith(QLatin1String("px")))
        text.chop(2);
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

namespace {

// Pairs the numbers into points in order; an odd count drops the last number, so five numbers give
// two points.
QList<QPointF> parsePoints(const QString &text)
{
    QList<double> values;
    for (const QString &s : text.split(separators(), Qt::SkipEmptyParts))
        values.append(s.toDouble());
    QList<QPointF> points;
    for (int i = 0; i + 1 < values.size(); i += 2)
        points.append(QPointF(values.at(i), values.at(i + 1)));
    return points;
}

} // namespace

// The outline of a basic shape in its own coordinates; closed tells whether it encloses.
std::optional<QPainterPath> outlineOf(const Node &node, bool &closed)
{
    // closed starts true and is cleared only for a line, a polyline, and path data that does not
    // end in z.
    QPainterPath path;
    closed = true;
    if (node.tag == QLatin1String("rect")) {
        const double w = number(node, "width"), h = number(node, "height");
        // A zero or negative width or height gives no outline at all.
        if (w <= 0 || h <= 0)
            return std::nullopt;
        // A missing corner radius takes the other one's value, and each radius is then held to
        // half its side, so rx 30 on a width of 40 becomes 20.
        const double rx = number(node, "rx", number(node, "ry")),
                     ry = number(node, "ry", number(node, "rx"));
        const QRectF r(number(node, "x"), number(node, "y"), w, h);
        if (rx > 0 || ry > 0)
            path.addRoundedRect(r, std::min(rx, w / 2), std::min(ry, h / 2));
        else
            path.addRect(r);
    } else if (node.tag == QLatin1String("circle")) {
        const double r = number(node, "r");
        if (r <= 0)
            return std::nullopt;
        path.addEllipse(QPointF(number(node, "cx"), number(node, "cy")), r, r);
    } else if (node.tag == QLatin1String("ellipse")) {
        const double rx = number(node, "rx"), ry = number(node, "ry");
        if (rx <= 0 || ry <= 0)
            return std::nullopt;
        path.addEllipse(QPointF(number(node, "cx"), number(node, "cy")), rx, ry);
    } else if (node.tag == QLatin1String("line")) {
        closed = false;
        path.moveTo(number(node, "x1"), number(node, "y1"));
        path.lineTo(number(node, "x2"), number(node, "y2"));
    } else if (node.tag == QLatin1String("polygon") || node.tag == QLatin1String("polyline")) {
        const QList<QPointF> points = parsePoints(node.attribute(QStringLiteral("points")));
        // Fewer than two points cannot make a segment.
        if (points.size() < 2)
            return std::nullopt;
        path.moveTo(points.first());
        for (int i = 1; i < points.size(); ++i)
            path.lineTo(points.at(i));
        closed = node.tag == QLatin1String("polygon");
        if (closed)
            path.closeSubpath();
    } else if (node.tag == QLatin1String("path")) {
        const QString data = node.attribute(QStringLiteral("d"));
        if (data.trimmed().isEmpty())
            return std::nullopt;
        const auto parsed = QntSvgPathData::parse(data);
        if (!parsed)
            return std::nullopt;
        path = *parsed;
        // Closure is judged only by a z at the very end of the data, so a path that closes an
        // earlier subpath but ends open counts as open.
        closed = data.trimmed().endsWith(QLatin1Char('z'), Qt::CaseInsensitive);
    } else {
        // Any other tag has no outline; callers treat nullopt as nothing to draw.
        return std::nullopt;
    }
    if (path.isEmpty())
        return std::nullopt;
    // SVG fills by the non-zero rule (a subroutine's outline crosses itself).
    path.setFillRule(Qt::WindingFill);
    return path;
}

// These are the tags outlineOf can read; groups and texts are handled by the callers instead.
bool isShapeTag(const QString &tag)
{
    static const QStringList tags{QStringLiteral("rect"),    QStringLiteral("circle"),
                                  QStringLiteral("ellipse"), QStringLiteral("line"),
                                  QStringLiteral("polygon"), QStringLiteral("polyline"),
                                  QStringLiteral("path")};
    return tags.contains(tag);
}

// The walkers skip a node with one of these tags together with its whole subtree.
bool isSkippedTag(const QString &tag)
{
    static const QStringList tags{QStringLiteral("defs"),     QStringLiteral("marker"),
                                  QStringLiteral("style"),    QStringLiteral("title"),
                                  QStringLiteral("desc"),     QStringLiteral("filter"),
                                  QStringLiteral("clipPath"), QStringLiteral("mask"),
                                  QStringLiteral("symbol"),   QStringLiteral("metadata"),
                                  QStringLiteral("pattern"),  QStringLiteral("linearGradient"),
                                  QStringLiteral("script"),   QStringLiteral("radialGradient")};
    return tags.contains(tag);
}

// The node's own transform is applied before its parent's, giving the current transformation; with
// no attribute the parent comes back unchanged.
QTransform Builder::transformOf(const Node &node, const QTransform &parent) const
{
    const QString text = node.attribute(QStringLiteral("transform"));
    return text.isEmpty() ? parent : parseTransform(text) * parent;
}

// enclosingShapes compares fill rules only for outlines made of straight segments, and this tells
// it when to skip that comparison.
bool Builder::hasCurves(const QPainterPath &path)
{
    for (int i = 0; i < path.elementCount(); ++i) {
        if (path.elementAt(i).isCurveTo())
            return true;
    }
    return false;
}

// An enclosing outline as shapes. One that overlaps itself (a subroutine's box with its
// side bars) becomes its filled union and, above it, its strokes: the look no longer
// depends on a fill rule, which files do not keep.
VRObjectList Builder::enclosingShapes(const QPainterPath &path, const Paint &paint) const
{
    if (!hasCurves(path)) {
        QPainterPath nonZero = path;
        nonZero.setFillRule(Qt::WindingFill);
        QPainterPath evenOdd = path;
        evenOdd.setFillRule(Qt::OddEvenFill);
        // The region filled under the non-zero rule but not under even-odd is where the outline
        // winds over itself; only its bounding box is measured.
        const QRectF differs = nonZero.subtracted(evenOdd).boundingRect();
        const QPainterPath union_ = nonZero.simplified();
        // More than one square unit of difference counts as overlap, so rounding slivers keep a
        // single shape. The overlapping case splits into a filled union without stroke and the
        // original outline stroked without fill, each left out when its colour is invalid.
        if (differs.width() * differs.height() > 1.0 && !union_.isEmpty()) {
            Paint fillOnly = paint;
            fillOnly.stroke = QColor();
            Paint strokeOnly = paint;
            strokeOnly.fill = QColor();
            auto body = QntNotationElementBuilder::shapeFromPath(union_);
            body->setStyle(styleFor(fillOnly, true));
            auto lines = QntNotationElementBuilder::shapeFromPath(path);
            lines->setStyle(styleFor(strokeOnly, true));
            VRObjectList shapes;
            if (fillOnly.fill.isValid())
                shapes.append(body);
            if (strokeOnly.stroke.isValid())
                shapes.append(lines);
            return shapes;
        }
    }
    // No overlap: one shape carries both fill and stroke.
    auto shape = QntNotationElementBuilder::shapeFromPath(path);
    shape->setStyle(styleFor(paint, true));
    return {shape};
}

// The visible outline of a basic shape in picture coordinates with its style: nothing, one
// object, or two for an outline that overlaps itself. In a node, open outlines are filled
// too, as SVG fills every path.
VRObjectList Builder::plainShape(const Node &node, const QTransform &ctm, const Paint &paint,
                                 QPainterPath *outline, bool fillOpen) const
{
    bool closed = true;
    const auto local = outlineOf(node, closed);
    if (!local || paint.hidden)
        return {};
    // Filling needs an enclosing outline (or fillOpen), a visible colour and a non-zero combined
    // opacity; fillOpacity 0.5 with opacity 0 leaves it unfilled. Stroking needs a positive width
    // as well.
    const bool filled = (closed || fillOpen) && paint.fill.isValid() && paint.fill.alpha() > 0
                        && paint.fillOpacity * paint.opacity > 0;
    const bool stroked = paint.stroke.isValid() && paint.stroke.alpha() > 0 && paint.strokeWidth > 0
                         && paint.strokeOpacity * paint.opacity > 0;
    if (!filled && !stroked)
        return {};
    const QPainterPath path = ctm.map(*local);
    // The outline is written only when something will be drawn, so after an empty result the
    // caller's path is left as it was.
    if (outline)
        *outline = path;
    if (closed || fillOpen) {
        Paint visible = paint;
        // A stroke-only outline drops its fill colour, so enclosingShapes makes no filled body for
        // it.
        if (!filled)
            visible.fill = QColor();
        return enclosingShapes(path, visible);
    }
    auto open = std::make_shared<VRDrawablePath>(path);
    open->setStyle(styleFor(paint, false));
    // Marked ends (a sequence message's arrow) keep an arrowhead of their kind.
    const int start = arrowKindFor(node.attribute(QStringLiteral("marker-start")));
    const int end = arrowKindFor(node.attribute(QStringLiteral("marker-end")));
    // Arrowheads are made only when the line is stroked. The arrow stroke then replaces the path's
    // style entirely, carrying the colour at its combined opacity, a width of at least 1 and the
    // dash.
    if ((start || end) && stroked) {
        auto arrow = std::make_shared<VRArrowStroke>();
        arrow->setColour(withAlpha(paint.stroke, paint.strokeOpacity * paint.opacity));
        arrow->setWidth(std::max(paint.strokeWidth, 1.0));
        if (!paint.dash.isEmpty())
            arrow->setDash(VRStrokeDash::create(paint.dash));
        arrow->setArrowHeadAtStart(start);
        arrow->setArrowHeadAtEnd(end);
        VRStyleRef style = VRStyle::create();
        style->addRenderer(arrow);
        open->setStyle(style);
    }
    return {open};
}

// Walks the descendants depth-first, carrying transform and style down and appending each drawn
// shape. Text nodes, skipped tags and label or background subtrees are passed over whole. Open
// shapes are filled here too (fillOpen true).
void Builder::collectParts(const Node &node, const QTransform &ctm, const Paint &paint,
                           VRObjectList &parts, QRectF &bounds)
{
    for (const auto &child : node.children) {
        if (child->tag.isEmpty() || isSkippedTag(child->tag) || child->tag == QLatin1String("text"))
            continue;
        Paint childPaint;
        // A child whose style leaves it out is dropped together with its subtree.
        if (!computeStyle(*child, paint, childPaint))
            continue;
        const QTransform childCtm = transformOf(*child, ctm);
        // Labels bring only text; their background boxes are not outlines.
        if (child->hasClass(QStringLiteral("label"))
            || child->hasClass(QStringLiteral("cluster-label"))
            || child->hasClass(QStringLiteral("background")))
            continue;
        if (isShapeTag(child->tag)) {
            QPainterPath outline;
            const VRObjectList shapes = plainShape(*child, childCtm, childPaint, &outline, true);
            // Bounds grow only for shapes that produced objects, so invisible outlines do not
            // widen the box.
            if (!shapes.isEmpty()) {
                parts += shapes;
                bounds |= outline.boundingRect();
            }
            continue;
        }
        collectParts(*child, childCtm, childPaint, parts, bounds);
    }
}

// A box's style, place and outlines; false when its style leaves it out of the picture.
bool Builder::readOutline(const Node &node, const QTransform &parent, const Paint &inherited,
                          Outline &outline)
{
    // On false, the outline's transform, parts and bounds are left untouched.
    if (!computeStyle(node, inherited, outline.paint))
        return false;
    outline.ctm = transformOf(node, parent);
    // Parts and bounds are appended to and not reset, so whatever outline already held is kept and
    // extended.
    collectParts(node, outline.ctm, outline.paint, outline.parts, outline.bounds);
    return true;
}

// The arrow stroke's head for a marker: open heads stay open, crosses become bars.
int Builder::arrowKindFor(const QString &marker)
{
    // No marker gives 0, which plainShape reads as no arrowhead at that end.
    if (marker.isEmpty())
        return 0;
    // The first of these words that the marker's name holds decides.
    static const std::pair<const char *, int> kinds[] = {
        {"open", 11},        {"circle", 3},       {"cross", 7},       {"extension", 12},
        {"composition", 14}, {"aggregation", 13}, {"dependency", 11}, {"lollipop", 3}};
    // Matching is a case-insensitive substring test in table order, so a name holding both "open"
    // and "circle" gets the kind listed for "open".
    for (const auto &[word, kind] : kinds) {
        if (marker.contains(QLatin1String(word), Qt::CaseInsensitive))
            return kind;
    }
    // Any other non-empty marker gets the default kind 1.
    return 1;
}

} // namespace SVGKImageDetail
