/*
 * Turns QPainter calls into SVG text written to the generator's output device. begin writes the
 * document header; updateState records pen, brush, transform, opacity and clip; drawShape,
 * drawImage and drawTextItem first open a clip group through enterClip, then build attribute
 * strings with fillAttributes, strokeAttributes and paint, and append elements to m_out, which
 * goes to the device once it passes 1 MiB and at end. A path that is only filled is held in
 * m_pending, so a stroke of the same path that follows is merged into one element; any other draw
 * writes it out first. Brushes SVG has no paint for are drawn into a picture and embedded as PNG.
 */
#include "framework/model/VRSvgGenerator.h"

#include <QBuffer>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QIODevice>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextLayout>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// The largest side of a picture that stands for a fill SVG cannot describe, in pixels.
constexpr int kMaximumFillPicture = 4096;
// Pixels per unit of such pictures.
constexpr double kFillPictureScale = 2.0;
// Written out whenever this much has gathered.
constexpr qsizetype kFlushSize = 1 << 20;

// The rectangle a path is, when it is one with sides along the axes.
bool asRect(const QPainterPath &path, QRectF *rect)
{
    // Needs exactly five elements: a move, then four lines whose last returns to the start, which
    // is the form QPainterPath::addRect produces.
    if (path.elementCount() != 5 || !path.elementAt(0).isMoveTo())
        return false;
    QPointF corners[5];
    for (int i = 0; i < 5; ++i) {
        if (i && !path.elementAt(i).isLineTo())
            return false;
        corners[i] = path.elementAt(i);
    }
    // The figure must be closed: the fifth point is the first again.
    if (corners[4] != corners[0])
        return false;
    for (int i = 0; i < 4; ++i) {
        // A side lies along an axis when its ends share x or y; a side whose ends differ in both
        // is diagonal and rejects the path.
        if (corners[i].x() != corners[i + 1].x() && corners[i].y() != corners[i + 1].y())
            return false;
    }
    *rect = path.boundingRect();
    return true;
}

// True when each character can be placed on its own by the layout made here: surrogate pairs,
// combining marks, format characters, right-to-left characters and tabs all return false, and
// drawTextItem then leaves the layout to the reader.
bool isSimpleText(const QString &text)
{
    for (const QChar c : text) {
        if (c.isSurrogate() || c.isMark() || c.category() == QChar::Other_Format
            || c.direction() == QChar::DirR || c.direction() == QChar::DirAL
            || c == QLatin1Char('\t'))
            return false;
    }
    return true;
}

} // namespace

class VRSvgPaintEngine : public QPaintEngine
{
public:
    explicit VRSvgPaintEngine(VRSvgGenerator &device)
        : QPaintEngine(QPaintEngine::AllFeatures)
        , m_device(device)
    {
    }

    bool begin(QPaintDevice *) override;
    bool end() override;
    void updateState(const QPaintEngineState &state) override;
    void drawPath(const QPainterPath &path) override { drawShape(path, true); }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override;
    void drawPixmap(const QRectF &r, const QPixmap &pixmap, const QRectF &sr) override
    {
        drawImage(r, pixmap.toImage(), sr, Qt::AutoColor);
    }
    void drawImage(const QRectF &r, const QImage &image, const QRectF &sr,
                   Qt::ImageConversionFlags flags) override;
    void drawTextItem(const QPointF &p, const QTextItem &textItem) override;
    Type type() const override { return QPaintEngine::User; }

private:
    // A path that is only filled, kept back with its transform and fill attributes so that a
    // following stroke of the same path can be written into the same element.
    struct PendingFill {
        bool active = false;
        QPainterPath path;
        QTransform transform;
        QByteArray attributes;
    };

    // Output.
    void put(const char *text) { m_out.append(text); }
    void put(const QByteArray &text) { m_out.append(text); }
    // Appends a value rounded to thousandths, without trailing zeros.
    void number(double value);
    void escaped(const QString &text);
    // With all false, writes only once kFlushSize bytes have gathered.
    void flushOutput(bool all);

    // Attributes.
    void transformAttribute(const QTransform &transform);
    // The paint of a brush: a colour, a gradient written before as a definition, or empty when
    // SVG has none for it.
    QByteArray paint(const QBrush &brush, double *opacity);
    // The gradient element's text, without an id; paint adds the id when it writes it.
    QByteArray gradientDefinition(const QBrush &brush);
    QByteArray fillAttributes(const QBrush &brush, Qt::FillRule rule);
    QByteArray strokeAttributes();
    static bool hasSvgPaint(const QBrush &brush);

    // Elements.
    void drawShape(const QPainterPath &path, bool fills);
    void writePath(const QPainterPath &path, const QTransform &transform, const QByteArray &fill,
                   const QByteArray &stroke);
    void pathData(const QPainterPath &path);
    void fillWithPicture(const QPainterPath &path);
    void writeImage(const QRectF &target, const QImage &image, const QTransform &transform,
                    double opacity);
    void flushPending();

    // Clipping.
    void applyClip(const QPainterPath &path, Qt::ClipOperation operation);
    bool clipIsEmpty() const;
    void enterClip();

    VRSvgGenerator &m_device;
    // Text not yet handed to the output device.
    QByteArray m_out;
    QPen m_pen;
    QBrush m_brush;
    QPointF m_brushOrigin;
    QTransform m_transform;
    double m_opacity = 1.0;
    // The clip is kept in device coordinates, so later transforms do not move it.
    bool m_clipEnabled = false;
    bool m_hasClip = false;
    QPainterPath m_clip;
    // Set whenever the clip may differ from what the open group applies; enterClip clears it.
    bool m_clipChanged = false;
    // The number of the last clipPath written (id "c<n>"), and m_clipWritten the path it holds.
    int m_clipId = -1;
    QPainterPath m_clipWritten;
    // Whether a clip group is open; it must be closed before another opens and at end.
    bool m_groupOpen = false;
    // Shared by clip ids ("c") and gradient ids ("g"), so no two definitions share an id.
    int m_nextId = 0;
    // The full text of the last gradient written; only the most recent one is reused.
    QByteArray m_lastGradientKey;
    QByteArray m_lastGradientId;
    PendingFill m_pending;
};

// ---- Output ------------------------------------------------------------------------------

void VRSvgPaintEngine::number(double value)
{
    // Infinities and NaN become 0.
    if (!std::isfinite(value))
        value = 0.0;
    // Example: 2.5004 rounds to 2.5, prints as "2.500" and is cut to "2.5"; 3.0 prints as "3.000"
    // and is cut to "3".
    double rounded = std::round(value * 1000.0) / 1000.0;
    // Negative zero becomes plain zero, so "-0" is never written.
    if (rounded == 0.0)
        rounded = 0.0;
    char buffer[64];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 3);
    // On failure "0" stands in its place.
    if (error != std::errc()) {
        m_out.append('0');
        return;
    }
    // Trailing zeros go first, then a dot left bare.
    char *last = end;
    while (last > buffer && last[-1] == '0')
        --last;
    if (last > buffer && last[-1] == '.')
        --last;
    m_out.append(buffer, last - buffer);
}

void VRSvgPaintEngine::escaped(const QString &text)
{
    QString clean;
    clean.reserve(text.size());
    // Control characters below 0x20 other than tab and newline become spaces, U+FFFE and U+FFFF
    // are dropped, and the rest is escaped for XML and encoded as UTF-8.
    for (const QChar c : text) {
        // XML holds no other control characters.
        if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n'))
            clean.append(QLatin1Char(' '));
        else if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
            continue;
        else
            clean.append(c);
    }
    m_out.append(clean.toHtmlEscaped().toUtf8());
}

void VRSvgPaintEngine::flushOutput(bool all)
{
    if (!all && m_out.size() < kFlushSize)
        return;
    // The buffer is cleared either way: with no output device its text is dropped.
    if (QIODevice *device = m_device.outputDevice())
        device->write(m_out);
    m_out.clear();
}

bool VRSvgPaintEngine::begin(QPaintDevice *)
{
    // Opens the device for writing when it is closed, and fails when it cannot be written.
    QIODevice *device = m_device.outputDevice();
    if (!device || (!device->isOpen() && !device->open(QIODevice::WriteOnly))
        || !device->isWritable())
        return false;
    // Every piece of state is reset, so one engine can paint several documents in turn.
    m_out.clear();
    m_out.reserve(kFlushSize + 4096);
    m_pen = QPen();
    m_brush = QBrush();
    m_brushOrigin = QPointF();
    m_transform = QTransform();
    m_opacity = 1.0;
    m_clipEnabled = m_hasClip = m_clipChanged = m_groupOpen = false;
    m_clip = m_clipWritten = QPainterPath();
    m_clipId = -1;
    m_nextId = 0;
    m_lastGradientKey.clear();
    m_pending = PendingFill();
    // Width and height are in points, and the viewBox carries the same numbers, so one user unit
    // is one point.
    const QSizeF size = m_device.size();
    put("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" width=\"");
    number(size.width());
    put("pt\" height=\"");
    number(size.height());
    put("pt\" viewBox=\"0 0 ");
    number(size.width());
    put(" ");
    number(size.height());
    // What most of a drawing's paths use, so that their elements need not repeat it.
    put("\" fill-rule=\"evenodd\" stroke-miterlimit=\"8\">\n");
    // A title element only when the generator has a non-empty title.
    if (!m_device.title().isEmpty()) {
        put("<title>");
        escaped(m_device.title());
        put("</title>\n");
    }
    return true;
}

bool VRSvgPaintEngine::end()
{
    // A held fill is written first, inside the clip group it belongs to, before that group is
    // closed.
    flushPending();
    if (m_groupOpen)
        put("</g>\n");
    m_groupOpen = false;
    put("</svg>\n");
    flushOutput(true);
    return true;
}

// ---- State ---------------------------------------------------------------------------------

void VRSvgPaintEngine::updateState(const QPaintEngineState &state)
{
    // Only the parts marked dirty are copied.
    const DirtyFlags flags = state.state();
    if (flags & DirtyPen)
        m_pen = state.pen();
    if (flags & DirtyBrush)
        m_brush = state.brush();
    if (flags & DirtyBrushOrigin)
        m_brushOrigin = state.brushOrigin();
    if (flags & DirtyTransform)
        m_transform = state.transform();
    if (flags & DirtyOpacity)
        m_opacity = std::clamp(state.opacity(), 0.0, 1.0);
    if (flags & DirtyClipEnabled) {
        // Switching clipping on or off marks the clip changed only when the setting actually
        // differs.
        if (m_clipEnabled != state.isClipEnabled())
            m_clipChanged = true;
        m_clipEnabled = state.isClipEnabled();
    }
    if (flags & DirtyClipPath)
        applyClip(state.clipPath(), state.clipOperation());
    // A clip region is turned into a path and handled as a clip path.
    if (flags & DirtyClipRegion) {
        QPainterPath path;
        path.addRegion(state.clipRegion());
        applyClip(path, state.clipOperation());
    }
}

void VRSvgPaintEngine::applyClip(const QPainterPath &path, Qt::ClipOperation operation)
{
    // NoClip drops the clip; any other operation maps the path through the current transform into
    // device coordinates.
    m_clipChanged = true;
    if (operation == Qt::NoClip) {
        m_hasClip = false;
        m_clip = QPainterPath();
        return;
    }
    QPainterPath mapped = m_transform.map(path);
    // Winding fill matches SVG's default clip rule (nonzero), which the clipPath element inherits.
    mapped.setFillRule(Qt::WindingFill);
    // Two axis-aligned rectangles intersect as a rectangle, which keeps the clip a plain
    // rectangle; otherwise a path intersection is taken. An intersection with no clip yet, or a
    // replacement, simply takes the new path.
    if (operation == Qt::IntersectClip && m_hasClip) {
        QRectF a, b;
        if (asRect(m_clip, &a) && asRect(mapped, &b)) {
            m_clip = QPainterPath();
            m_clip.addRect(a.intersected(b));
            m_clip.setFillRule(Qt::WindingFill);
        } else {
            m_clip = m_clip.intersected(mapped);
        }
    } else {
        m_clip = mapped;
    }
    m_hasClip = true;
}

// With clipping on and a clip whose bounds have no width or no height, nothing could show, so
// draws skip their element.
bool VRSvgPaintEngine::clipIsEmpty() const
{
    return m_clipEnabled && m_hasClip && m_clip.boundingRect().isEmpty();
}

// Does nothing until the clip has changed since the last call.
void VRSvgPaintEngine::enterClip()
{
    if (!m_clipChanged)
        return;
    m_clipChanged = false;
    const bool clips = m_clipEnabled && m_hasClip;
    // The clip of the open group is still the one in force: the group stays open.
    if (clips && m_groupOpen && m_clipId >= 0 && m_clip == m_clipWritten)
        return;
    if (!clips && !m_groupOpen)
        return;
    // Any other change closes the open group before a new one opens.
    if (m_groupOpen)
        put("</g>\n");
    m_groupOpen = false;
    if (!clips)
        return;
    // A clipPath definition is written only when the clip differs from the last one written;
    // switching clipping off and on again with the same path reuses its id.
    if (m_clipId < 0 || m_clip != m_clipWritten) {
        m_clipId = m_nextId++;
        m_clipWritten = m_clip;
        put("<clipPath id=\"c");
        number(m_clipId);
        put("\"><path d=\"");
        pathData(m_clip);
        put("\"/></clipPath>\n");
    }
    put("<g clip-path=\"url(#c");
    number(m_clipId);
    put(")\">\n");
    m_groupOpen = true;
}

// ---- Attributes ----------------------------------------------------------------------------

void VRSvgPaintEngine::transformAttribute(const QTransform &t)
{
    // Identity writes nothing and a pure translation writes translate(); otherwise the matrix goes
    // out in SVG's a b c d e f order, which is Qt's m11 m12 m21 m22 dx dy.
    if (t.isIdentity())
        return;
    if (t.type() == QTransform::TxTranslate) {
        put(" transform=\"translate(");
        number(t.dx());
        put(" ");
        number(t.dy());
        put(")\"");
        return;
    }
    put(" transform=\"matrix(");
    number(t.m11());
    put(" ");
    number(t.m12());
    put(" ");
    number(t.m21());
    put(" ");
    number(t.m22());
    put(" ");
    number(t.dx());
    put(" ");
    number(t.dy());
    put(")\"");
}

// SVG can describe no paint, a solid colour, and linear or radial gradients except those stretched
// to the device; every other style returns false and is drawn as a picture.
bool VRSvgPaintEngine::hasSvgPaint(const QBrush &brush)
{
    switch (brush.style()) {
    case Qt::NoBrush:
    case Qt::SolidPattern: return true;
    case Qt::LinearGradientPattern:
    case Qt::RadialGradientPattern:
        return brush.gradient()
               && brush.gradient()->coordinateMode() != QGradient::StretchToDeviceMode;
    default: return false;
    }
}

// #rrggbb without alpha: transparency goes into the opacity attributes instead.
static QByteArray colourText(const QColor &colour)
{
    return colour.toRgb().name(QColor::HexRgb).toLatin1();
}

QByteArray VRSvgPaintEngine::gradientDefinition(const QBrush &brush)
{
    const QGradient *gradient = brush.gradient();
    // Written with this engine's number format into a separate array.
    QByteArray saved;
    // m_out is swapped out so put and number write into a fresh array; it is swapped back at the
    // end, leaving the definition in saved.
    saved.swap(m_out);
    const bool linear = gradient->type() == QGradient::LinearGradient;
    put(linear ? "<linearGradient" : "<radialGradient");
    // Logical coordinates are user space; the object and stretch modes map onto the bounding box.
    put(gradient->coordinateMode() == QGradient::LogicalMode
            ? " gradientUnits=\"userSpaceOnUse\""
            : " gradientUnits=\"objectBoundingBox\"");
    if (linear) {
        const auto *g = static_cast<const QLinearGradient *>(gradient);
        put(" x1=\"");
        number(g->start().x());
        put("\" y1=\"");
        number(g->start().y());
        put("\" x2=\"");
        number(g->finalStop().x());
        put("\" y2=\"");
        number(g->finalStop().y());
        put("\"");
    } else {
        const auto *g = static_cast<const QRadialGradient *>(gradient);
        put(" cx=\"");
        number(g->center().x());
        put("\" cy=\"");
        number(g->center().y());
        put("\" r=\"");
        number(g->radius());
        put("\" fx=\"");
        number(g->focalPoint().x());
        put("\" fy=\"");
        number(g->focalPoint().y());
        put("\"");
        // fr is written only for a focal radius above zero.
        if (g->focalRadius() > 0.0) {
            put(" fr=\"");
            number(g->focalRadius());
            put("\"");
        }
    }
    if (gradient->spread() == QGradient::ReflectSpread)
        put(" spreadMethod=\"reflect\"");
    else if (gradient->spread() == QGradient::RepeatSpread)
        put(" spreadMethod=\"repeat\"");
    // The brush transform applies first, then the brush origin's translation.
    QTransform t = brush.transform();
    if (!m_brushOrigin.isNull())
        t *= QTransform::fromTranslate(m_brushOrigin.x(), m_brushOrigin.y());
    if (!t.isIdentity()) {
        QByteArray attribute;
        attribute.swap(m_out);
        transformAttribute(t);
        attribute.swap(m_out);
        // transformAttribute writes " transform=": a gradient names it gradientTransform.
        static constexpr QByteArrayView kTransform(" transform");
        m_out.append(" gradientTransform");
        // Everything after " transform" is kept, that is ="matrix(...)" or ="translate(...)".
        m_out.append(attribute.mid(kTransform.size()));
    }
    put(">");
    for (const QGradientStop &stop : gradient->stops()) {
        put("<stop offset=\"");
        number(stop.first);
        put("\" stop-color=\"");
        put(colourText(stop.second));
        put("\"");
        // stop-opacity only for stops that are not opaque.
        if (stop.second.alphaF() < 1.0) {
            put(" stop-opacity=\"");
            number(stop.second.alphaF());
            put("\"");
        }
        put("/>");
    }
    put(linear ? "</linearGradient>" : "</radialGradient>");
    saved.swap(m_out);
    return saved;
}

// Opacity starts at the painter's; a solid colour multiplies in its own alpha: opacity 0.5 with
// colour alpha 0.5 gives 0.25. A gradient's stops carry their own alpha.
QByteArray VRSvgPaintEngine::paint(const QBrush &brush, double *opacity)
{
    *opacity = m_opacity;
    if (brush.style() == Qt::SolidPattern) {
        *opacity *= brush.color().alphaF();
        return colourText(brush.color());
    }
    // No brush, or one SVG cannot describe, gives an empty paint.
    if (!hasSvgPaint(brush) || brush.style() == Qt::NoBrush)
        return {};
    const QByteArray definition = gradientDefinition(brush);
    // A gradient drawn again, as each of a row of like shapes does, is written once.
    if (definition != m_lastGradientKey) {
        m_lastGradientKey = definition;
        m_lastGradientId = "g" + QByteArray::number(m_nextId++);
        // The id goes after the tag name, before the first space: "<linearGradient
        // gradientUnits=…" becomes "<linearGradient id=\"g3\" gradientUnits=…". The defs go
        // straight into the document, ahead of the element that names them.
        const qsizetype tagEnd = definition.indexOf(' ');
        put("<defs>");
        m_out.append(definition.left(tagEnd));
        put(" id=\"");
        put(m_lastGradientId);
        put("\"");
        m_out.append(definition.mid(tagEnd));
        put("</defs>\n");
    }
    return "url(#" + m_lastGradientId + ")";
}

QByteArray VRSvgPaintEngine::fillAttributes(const QBrush &brush, Qt::FillRule rule)
{
    double opacity = 1.0;
    // paint runs before m_out is swapped, so a gradient's definition lands in the document while
    // the attributes are built apart.
    const QByteArray colour = paint(brush, &opacity);
    QByteArray saved;
    saved.swap(m_out);
    put(" fill=\"");
    put(colour.isEmpty() ? QByteArray("none") : colour);
    put("\"");
    // fill-opacity only when there is a paint and it is not opaque.
    if (!colour.isEmpty() && opacity < 1.0) {
        put(" fill-opacity=\"");
        number(opacity);
        put("\"");
    }
    // The root element sets evenodd, so only winding paths need their own rule.
    if (rule == Qt::WindingFill)
        put(" fill-rule=\"nonzero\"");
    saved.swap(m_out);
    return saved;
}

QByteArray VRSvgPaintEngine::strokeAttributes()
{
    if (m_pen.style() == Qt::NoPen)
        return {};
    double opacity = 1.0;
    QBrush brush = m_pen.brush();
    // A pen brush SVG cannot describe strokes with the pen's colour instead.
    if (!hasSvgPaint(brush))
        brush = QBrush(m_pen.color());
    const QByteArray colour = paint(brush, &opacity);
    if (colour.isEmpty())
        return {};
    QByteArray saved;
    saved.swap(m_out);
    put(" stroke=\"");
    put(colour);
    put("\"");
    if (opacity < 1.0) {
        put(" stroke-opacity=\"");
        number(opacity);
        put("\"");
    }
    // A width of 0 is written as 1, and 1 needs no attribute.
    const double width = m_pen.widthF() > 0.0 ? m_pen.widthF() : 1.0;
    if (width != 1.0) {
        put(" stroke-width=\"");
        number(width);
        put("\"");
    }
    // Cosmetic pens keep their width in any transform.
    if (m_pen.isCosmetic())
        put(" vector-effect=\"non-scaling-stroke\"");
    // Flat caps are SVG's default butt caps, so they write nothing.
    switch (m_pen.capStyle()) {
    case Qt::SquareCap: put(" stroke-linecap=\"square\""); break;
    case Qt::RoundCap: put(" stroke-linecap=\"round\""); break;
    default: break;
    }
    switch (m_pen.joinStyle()) {
    case Qt::MiterJoin:
    case Qt::SvgMiterJoin:
        // Qt measures the miter from the join's middle, SVG across the whole join.
        if (m_pen.miterLimit() * 2.0 != 8.0) {
            put(" stroke-miterlimit=\"");
            number(std::max(1.0, m_pen.miterLimit() * 2.0));
            put("\"");
        }
        break;
    case Qt::RoundJoin: put(" stroke-linejoin=\"round\""); break;
    // Any other join, Qt's bevel included, is written as bevel.
    default: put(" stroke-linejoin=\"bevel\""); break;
    }
    if (m_pen.style() != Qt::SolidLine) {
        const QList<qreal> dashes = m_pen.dashPattern();
        if (!dashes.isEmpty()) {
            put(" stroke-dasharray=\"");
            for (qsizetype i = 0; i < dashes.size(); ++i) {
                if (i)
                    put(" ");
                // Qt's dash lengths are in pen widths: pattern 4 2 at width 1.5 becomes "6 3".
                number(dashes.at(i) * width);
            }
            put("\"");
            if (m_pen.dashOffset() != 0.0) {
                put(" stroke-dashoffset=\"");
                number(m_pen.dashOffset() * width);
                put("\"");
            }
        }
    }
    saved.swap(m_out);
    return saved;
}

// ---- Elements ------------------------------------------------------------------------------

void VRSvgPaintEngine::pathData(const QPainterPath &path)
{
    // Qt keeps a cubic curve as a CurveToElement holding the first control point followed by two
    // data elements, which come out as "C x y x y x y".
    const int count = path.elementCount();
    int start = 0;
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            put(i ? " M" : "M");
            // Where the current figure began, for the closing test below.
            start = i;
            number(e.x);
            put(" ");
            number(e.y);
            break;
        case QPainterPath::LineToElement: {
            // A line back to where the figure began closes it: strokes join there, as Qt's do.
            const bool last =
                i + 1 == count || path.elementAt(i + 1).type == QPainterPath::MoveToElement;
            const QPainterPath::Element first = path.elementAt(start);
            // Needs more than one segment before it: a single line back to the start stays an L.
            if (last && i - start > 1 && e.x == first.x && e.y == first.y) {
                put("Z");
                break;
            }
            put("L");
            number(e.x);
            put(" ");
            number(e.y);
            break;
        }
        case QPainterPath::CurveToElement:
            put("C");
            number(e.x);
            put(" ");
            number(e.y);
            break;
        case QPainterPath::CurveToDataElement:
            put(" ");
            number(e.x);
            put(" ");
            number(e.y);
            break;
        }
    }
}

void VRSvgPaintEngine::writePath(const QPainterPath &path, const QTransform &transform,
                                 const QByteArray &fill, const QByteArray &stroke)
{
    put("<path");
    transformAttribute(transform);
    // SVG fills black by default, so an absent fill is written as none.
    put(fill.isEmpty() ? QByteArray(" fill=\"none\"") : fill);
    put(stroke);
    put(" d=\"");
    pathData(path);
    put("\"/>\n");
    // Each element may hand the buffer on once it is large.
    flushOutput(false);
}

void VRSvgPaintEngine::flushPending()
{
    if (!m_pending.active)
        return;
    // Cleared before writePath, which cannot come back here.
    m_pending.active = false;
    writePath(m_pending.path, m_pending.transform, m_pending.attributes, {});
    m_pending.path = QPainterPath();
}

void VRSvgPaintEngine::drawShape(const QPainterPath &path, bool mayFill)
{
    // Polylines pass mayFill as false and are never filled.
    const bool fills = mayFill && m_brush.style() != Qt::NoBrush;
    const bool strokes = m_pen.style() != Qt::NoPen;
    if ((!fills && !strokes) || path.isEmpty())
        return;
    // Merges only a stroke-only draw with an unchanged clip, the same transform and the same path;
    // anything else writes the held fill first, keeping the drawing order.
    if (m_pending.active) {
        // The stroke of the path just filled: one element with both.
        if (!fills && !m_clipChanged && m_pending.transform == m_transform
            && m_pending.path == path) {
            const QByteArray stroke = strokeAttributes();
            m_pending.active = false;
            writePath(path, m_transform, m_pending.attributes, stroke);
            m_pending.path = QPainterPath();
            return;
        }
        flushPending();
    }
    // Checked after the held fill is written, so an empty clip does not lose an earlier fill.
    if (clipIsEmpty())
        return;
    enterClip();
    QByteArray fill;
    if (fills) {
        // A brush SVG cannot describe is drawn as a picture at once and fill stays empty, so a
        // stroke that follows gets fill none.
        if (hasSvgPaint(m_brush))
            fill = fillAttributes(m_brush, path.fillRule());
        else
            fillWithPicture(path);
    }
    // A plain fill is held for a stroke that may follow; a picture fill has already been written.
    if (!strokes) {
        if (!fill.isEmpty())
            m_pending = PendingFill{true, path, m_transform, fill};
        return;
    }
    const QByteArray stroke = strokeAttributes();
    // The pen's paint may yield nothing, leaving no element to write.
    if (fill.isEmpty() && stroke.isEmpty())
        return;
    writePath(path, m_transform, fill, stroke);
}

void VRSvgPaintEngine::drawPolygon(const QPointF *points, int count, PolygonDrawMode mode)
{
    if (count < 1)
        return;
    QPainterPath path(points[0]);
    for (int i = 1; i < count; ++i)
        path.lineTo(points[i]);
    // Polylines stay open; other modes close the figure, and winding mode sets the matching fill
    // rule.
    if (mode != PolylineMode)
        path.closeSubpath();
    path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    drawShape(path, mode != PolylineMode);
}

void VRSvgPaintEngine::fillWithPicture(const QPainterPath &path)
{
    // The area to cover, in device coordinates, cut to the clip's bounds and the page.
    QRectF area = m_transform.map(path).boundingRect();
    if (m_clipEnabled && m_hasClip)
        area = area.intersected(m_clip.boundingRect());
    area = area.intersected(QRectF(QPointF(), m_device.size()));
    if (area.isEmpty())
        return;
    double scale = kFillPictureScale;
    // 2 pixels per unit unless the longer side would pass 4096: a 3000-unit area gets 4096/3000,
    // about 1.365.
    scale = std::min(scale, kMaximumFillPicture / std::max(area.width(), area.height()));
    // Rounded up, so the picture may reach a little past the area; the target below is pixels /
    // scale, so that each pixel keeps the scale exactly.
    const QSize pixels(std::max(1, int(std::ceil(area.width() * scale))),
                       std::max(1, int(std::ceil(area.height() * scale))));
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return;
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        // Scale, then move the area's corner to the origin, then apply the drawing's transform, so
        // the path lands on the picture where it lies on the page.
        painter.scale(scale, scale);
        painter.translate(-area.topLeft());
        painter.setTransform(m_transform, true);
        painter.setBrushOrigin(m_brushOrigin);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_brush);
        painter.drawPath(path);
    }
    // No transform: the area is already in device coordinates.
    writeImage(QRectF(area.topLeft(), QSizeF(pixels) / scale), picture, QTransform(), m_opacity);
}

void VRSvgPaintEngine::writeImage(const QRectF &target, const QImage &image,
                                  const QTransform &transform, double opacity)
{
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Encoded as PNG in memory; when encoding fails nothing is written.
        if (!image.save(&buffer, "PNG"))
            return;
    }
    put("<image");
    transformAttribute(transform);
    put(" x=\"");
    number(target.x());
    put("\" y=\"");
    number(target.y());
    put("\" width=\"");
    number(target.width());
    put("\" height=\"");
    number(target.height());
    // The picture stretches to the target rectangle, as Qt's drawImage does.
    put("\" preserveAspectRatio=\"none\"");
    if (opacity < 1.0) {
        put(" opacity=\"");
        number(opacity);
        put("\"");
    }
    put(" xlink:href=\"data:image/png;base64,");
    put(png.toBase64());
    put("\"/>\n");
    flushOutput(false);
}

void VRSvgPaintEngine::drawImage(const QRectF &r, const QImage &image, const QRectF &sr,
                                 Qt::ImageConversionFlags)
{
    flushPending();
    if (image.isNull() || r.isEmpty() || clipIsEmpty())
        return;
    enterClip();
    // The source rectangle is aligned to whole pixels and cut to the image; a copy is made only
    // for part of it.
    const QRect source = sr.toAlignedRect().intersected(image.rect());
    writeImage(r, source == image.rect() ? image : image.copy(source), m_transform, m_opacity);
}

void VRSvgPaintEngine::drawTextItem(const QPointF &p, const QTextItem &item)
{
    flushPending();
    const QString text = item.text();
    if (text.isEmpty()) {
        // Glyphs without their characters: drawn as outlines.
        QPaintEngine::drawTextItem(p, item);
        return;
    }
    // Text is drawn with the pen: with no pen nothing is written.
    if (m_pen.style() == Qt::NoPen || clipIsEmpty())
        return;
    enterClip();

    // The size the glyphs were laid out at: the font's own, at the resolution it was resolved
    // for (its size in pixels, the drawing's 72 dots per inch, or the default resolution for a
    // text laid out without a device), or, for a font drawn straight onto this device without
    // one, the device's 72 dots per inch. The item's ascent tells which. Fonts are made at whole
    // pixel sizes.
    const QFont font = item.font();
    const QFontMetricsF metrics(font);
    // The font's own size: its explicit pixel size, or the pixel size it resolved to.
    const double own = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    double pixels = own;
    // Compares the item's ascent with the font's and with that scaled to one pixel a point.
    // Example: a 12 pt font resolved to 16 px with ascent 14.8 scales to 11.1 at 12 px; an item
    // ascent of 11.2 lies nearer, so 12 is taken.
    if (font.pixelSize() <= 0 && metrics.ascent() > 0.0 && own > 0.0) {
        const double onDevice = std::round(font.pointSizeF());
        const double ascentOnDevice = metrics.ascent() * onDevice / own;
        if (std::abs(item.ascent() - ascentOnDevice) < std::abs(item.ascent() - metrics.ascent()))
            pixels = onDevice;
    }
    pixels = std::max(1.0, pixels);
    QFont laidOut = font;
    laidOut.setPixelSize(int(pixels));

    QList<double> xs;
    // Simple left-to-right text is laid out here on one unwrapped line, and each character's x is
    // read from cursorToX.
    if (isSimpleText(text) && !(item.renderFlags() & QTextItem::RightToLeft)) {
        QTextLayout layout(text, laidOut);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        if (line.isValid()) {
            xs.reserve(text.size());
            for (int i = 0; i < text.size(); ++i)
                xs.append(line.cursorToX(i));
            // Justified lines widen their spaces.
            const double extra = item.width() - line.naturalTextWidth();
            const auto spaces = text.count(QLatin1Char(' '));
            // A difference beyond a quarter unit is spread over the spaces: width 100 against
            // natural 94 with 3 spaces moves what follows each space 2 further.
            if (std::abs(extra) > 0.25 && spaces > 0 && !text.trimmed().isEmpty()) {
                double shift = 0.0;
                for (int i = 0; i < text.size(); ++i) {
                    xs[i] += shift;
                    if (text.at(i) == QLatin1Char(' '))
                        shift += extra / spaces;
                }
            }
        }
    }
    double opacity = 1.0;
    QBrush brush = m_pen.brush();
    // A pen brush SVG lacks, or no brush, uses the pen's colour.
    if (!hasSvgPaint(brush) || brush.style() == Qt::NoBrush)
        brush = QBrush(m_pen.color());
    const QByteArray colour = paint(brush, &opacity);

    // Text whose characters cannot be placed one by one (right to left, combining marks, emoji)
    // is laid out by the reader: anchored at its middle, so that a reader's other width spreads
    // to both sides, and a right-to-left run, written in reading order, drawn from right to
    // left as it was laid out here.
    const bool readerLaysOut = xs.isEmpty();
    // A text drawn smaller or larger than it was laid out (a size between whole ones is laid
    // out larger) is written at the size it shows: the scale moves from the transform into the
    // size and the positions.
    double shown = 1.0;
    QTransform transform = m_transform;
    // Only a uniform scale with rotation (m11 equal to m22, m12 equal to -m21) qualifies; its
    // scale is the length of the first column. At scale 2 the transform is halved and font size
    // and positions double. Mirrored or sheared transforms keep a factor of 1.
    if (std::abs(m_transform.m11() - m_transform.m22()) < 1e-9
        && std::abs(m_transform.m12() + m_transform.m21()) < 1e-9) {
        shown = std::hypot(m_transform.m11(), m_transform.m12());
        if (shown > 0.0 && std::abs(shown - 1.0) > 1e-9)
            transform = QTransform::fromScale(1.0 / shown, 1.0 / shown) * m_transform;
        else
            shown = 1.0;
    }
    put("<text xml:space=\"preserve\"");
    transformAttribute(transform);
    put(" x=\"");
    // Text the reader lays out is anchored at the middle of the item's width.
    number(shown * (readerLaysOut ? p.x() + item.width() / 2.0 : p.x() + xs.first()));
    put("\" y=\"");
    number(shown * p.y());
    put("\" font-family=\"");
    // The family the glyphs came from, without the foundry fontconfig adds to tell families of
    // one name apart ("Nimbus Sans [urw]"), which no reader would find.
    QString family = QFontInfo(laidOut).family();
    // Only a bracketed suffix after a space is cut.
    if (family.endsWith(QLatin1Char(']')) && family.contains(QStringLiteral(" [")))
        family.truncate(family.lastIndexOf(QStringLiteral(" [")));
    escaped(family);
    put("\" font-size=\"");
    number(pixels * shown);
    put("\"");
    // The weight number goes out as it is.
    if (font.weight() != QFont::Normal) {
        put(" font-weight=\"");
        number(font.weight());
        put("\"");
    }
    // Any style other than normal is written as italic.
    if (font.style() != QFont::StyleNormal)
        put(" font-style=\"italic\"");
    if (readerLaysOut) {
        put(" text-anchor=\"middle\"");
        if (item.renderFlags() & QTextItem::RightToLeft)
            put(" direction=\"rtl\" unicode-bidi=\"bidi-override\"");
    }
    put(" fill=\"");
    // Black when the pen yields no paint.
    put(colour.isEmpty() ? QByteArray("#000000") : colour);
    put("\"");
    if (opacity < 1.0) {
        put(" fill-opacity=\"");
        number(opacity);
        put("\"");
    }
    put(">");
    if (readerLaysOut) {
        escaped(text);
    } else {
        // Each character where the layout put it: readers lay out a run of text with their
        // own rounding of the advances, and not every reader takes a list of positions. The
        // spaces between stay plain text, so the words read and search as typed.
        for (qsizetype i = 0; i < text.size(); ++i) {
            // Spaces between characters are plain text; only other characters get their own x.
            if (text.at(i) == QLatin1Char(' ')) {
                put(" ");
                continue;
            }
            // Only x is set: each tspan keeps the text's y.
            put("<tspan x=\"");
            number(shown * (p.x() + xs.at(i)));
            put("\">");
            escaped(text.mid(i, 1));
            put("</tspan>");
        }
    }
    put("</text>\n");
    flushOutput(false);
}

// ---- Device --------------------------------------------------------------------------------

VRSvgGenerator::VRSvgGenerator(QIODevice *output, QSizeF size)
    : m_output(output)
    , m_size(size)
    , m_engine(std::make_unique<VRSvgPaintEngine>(*this))
{
}

// Defined here, where the engine's type is complete, so the unique_ptr can delete it.
VRSvgGenerator::~VRSvgGenerator() = default;

QPaintEngine *VRSvgGenerator::paintEngine() const
{
    // The one engine the generator owns, used for every painting on it.
    return m_engine.get();
}

// The device measures in points at 72 dots per inch: millimetres are points × 25.4 / 72, so 595 pt
// gives 210 mm; pixel sizes round up.
int VRSvgGenerator::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth: return int(std::ceil(m_size.width()));
    case PdmHeight: return int(std::ceil(m_size.height()));
    case PdmWidthMM: return int(std::round(m_size.width() * 25.4 / 72.0));
    case PdmHeightMM: return int(std::round(m_size.height() * 25.4 / 72.0));
    case PdmNumColors: return 0xffffffff;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return 72;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
    default: return 0;
    }
}
