/*
 * Converts style values to and from JSON records and reads untrusted records back field by field
 * with range checks. The static `...Json` methods write colours as "#RRGGBBAA", absent values as
 * null, and images as keys into a shared table of base64 PNG data. Readers are objects that carry
 * a dotted path such as "styles[3].fill" and keep only the first error. Nested records are read
 * through a `child` coder, whose error the caller passes up with `setError`. Every child shares
 * one `DecodedImages` cache, so an image decodes once and all images of one file count against one
 * pixel budget.
 */
#include "framework/styles/VRStyleCoding.h"

#include "framework/styles/VRColorStop.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {
// Upper bound on the encoded PNG bytes of one image, checked before decoding.
constexpr qsizetype kMaxImageBytes = 64 * 1024 * 1024;
// Upper bound on either side of one image in pixels, taken from the PNG header before any pixel is
// decoded.
constexpr int kMaxImageSide = 16384;
}

// `images` is the file's image table and may be null; `image()` then fails on any image key.
// `path` prefixes every error message.
VRStyleCoding::VRStyleCoding(const QJsonObject *images, const QString &path)
    : m_images(images)
    , m_path(path)
{
}

// An invalid colour is written as transparent black, so the result always has eight hex digits.
// For example QColor(255, 128, 0) becomes "#FF8000FF".
QString VRStyleCoding::colourString(const QColor &colour)
{
    // `toRgb` converts HSV or CMYK colours, so the channel getters below return RGB components.
    const QColor c = colour.isValid() ? colour.toRgb() : QColor(Qt::transparent);
    return QStringLiteral("#%1%2%3%4")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'))
        .arg(c.alpha(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Returns nullopt for anything else, so callers can treat a bad colour as a failure. Seven
// characters give an opaque colour; nine carry alpha last. For example "#ff8000" gives (255, 128,
// 0, 255) and "#FF800080" gives alpha 128.
std::optional<QColor> VRStyleCoding::parseColour(const QString &text)
{
    // "#" and six or eight hexadecimal digits, nothing else.
    if ((text.size() != 7 && text.size() != 9) || text.front() != QLatin1Char('#'))
        return std::nullopt;
    // A hand check rather than relying on `toUInt`: it rejects signs, spaces and a "0x" prefix
    // that the conversion might accept.
    const auto isHexDigit = [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
               || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
               || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    };
    if (!std::all_of(text.begin() + 1, text.end(), isHexDigit))
        return std::nullopt;
    // At most eight hex digits fit in 32 bits, so this conversion cannot overflow.
    const uint v = text.mid(1).toUInt(nullptr, 16);
    if (text.size() == 7)
        return QColor((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
    return QColor((v >> 24) & 0xff, (v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
}

// Null stands for "no shadow"; `shadow()` reads null back as nullopt.
QJsonValue VRStyleCoding::shadowJson(const std::optional<VRShadow> &shadow)
{
    if (!shadow)
        return QJsonValue::Null;
    return QJsonObject{{"colour", colourString(shadow->shadowColor())},
                       {"blur", shadow->shadowBlurRadius()},
                       {"distance", shadow->distance()},
                       {"angle", shadow->angleInDegrees()}};
}

// The pattern is written as a plain list. On reading, `dash()` maps an equal pattern back to the
// registered object.
QJsonValue VRStyleCoding::dashJson(const VRDashRef &dash)
{
    if (!dash)
        return QJsonValue::Null;
    QJsonArray pattern;
    for (double v : dash->dashPattern())
        pattern.append(v);
    return QJsonObject{
        {"pattern", pattern}, {"phase", dash->phase()}, {"scales", dash->scalesToLineWidth()}};
}

// The "radial" record is always written, whatever the type, so radial settings survive switching
// types. "linear" is null without linear points, and "elliptical" is null unless the type is
// Elliptical. Each stop is a [position, colour] pair.
QJsonValue VRStyleCoding::gradientJson(const VRGradientRef &g)
{
    if (!g)
        return QJsonValue::Null;
    // Points are stored as two-element [x, y] arrays, the form `gradient()`'s point reader
    // expects.
    auto pair = [](const QPointF &p) { return QJsonArray{p.x(), p.y()}; };
    QJsonObject o;
    o["type"] = g->gradientType();
    o["blending"] = g->gradientBlending();
    o["interpolation"] = g->gradientInterpolation();
    o["angle"] = g->angleInDegrees();
    o["linear"] =
        g->hasLinearPoints()
            ? QJsonValue(QJsonArray{pair(g->linearStartingPoint()), pair(g->linearEndingPoint())})
            : QJsonValue(QJsonValue::Null);
    o["radial"] = QJsonObject{{"start", pair(g->radialStartingPoint())},
                              {"end", pair(g->radialEndingPoint())},
                              {"startRadius", g->radialStartingRadius()},
                              {"endRadius", g->radialEndingRadius()}};
    if (g->gradientType() == VRGradient::Elliptical) {
        const auto e = g->ellipticalGradientParams();
        o["elliptical"] = QJsonArray{e.scaleX, e.scaleY, e.offsetX, e.offsetY, e.angle};
    } else {
        o["elliptical"] = QJsonValue::Null;
    }
    QJsonArray stops;
    for (const auto &stop : g->colorStops())
        stops.append(QJsonArray{stop->position(), colourString(stop->color())});
    o["stops"] = stops;
    return o;
}

// A font with no point size (for example one sized in pixels) is written as 12 points, so "size"
// is always positive and passes the 0.5 minimum in `font()`.
QJsonObject VRStyleCoding::fontJson(const QFont &font)
{
    return QJsonObject{{"family", font.family()},
                       {"size", font.pointSizeF() > 0 ? font.pointSizeF() : 12.0},
                       {"bold", font.bold()},
                       {"italic", font.italic()},
                       {"underline", font.underline()}};
}

// Only the "font", "colour" and "underline" entries are written; any other map entry is dropped.
// An empty map becomes null.
QJsonValue VRStyleCoding::textAttributesJson(const QVariantMap &attributes)
{
    if (attributes.isEmpty())
        return QJsonValue::Null;
    QJsonObject o;
    if (attributes.contains(QStringLiteral("font")))
        o["font"] = fontJson(attributes.value(QStringLiteral("font")).value<QFont>());
    if (attributes.contains(QStringLiteral("colour")))
        o["colour"] = colourString(attributes.value(QStringLiteral("colour")).value<QColor>());
    if (attributes.contains(QStringLiteral("underline")))
        o["underline"] = attributes.value(QStringLiteral("underline")).toBool();
    return o;
}

// Stores each image once per table: the key is the hex SHA-1 of the PNG bytes, so identical images
// share one base64 entry. The returned key is what `image()` later looks up.
QJsonValue VRStyleCoding::imageJson(const QImage &image, QJsonObject &images)
{
    if (image.isNull())
        return QJsonValue::Null;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QString key =
        QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha1).toHex());
    if (!images.contains(key))
        images.insert(key, QString::fromLatin1(png.toBase64()));
    return key;
}

// Index keys such as "[2]" are appended directly and named keys get a dot. For example, under path
// "styles[3]", key "fill" gives "styles[3].fill" and "[2]" gives "styles[3][2]". With an empty
// path a named key stands alone.
QString VRStyleCoding::childPath(const QString &key) const
{
    if (key.startsWith(QLatin1Char('[')))
        return m_path + key;
    return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key;
}

// The child starts with no error of its own, so the caller must copy it back with `setError`. It
// refers to the same decoded-image cache, so images decoded below are reused and counted once.
VRStyleCoding VRStyleCoding::child(const QString &key) const
{
    VRStyleCoding c(m_images, childPath(key));
    c.m_decoded = m_decoded;
    c.m_depth = m_depth + 1;
    return c;
}

// Only the first failure is kept; later ones are ignored, so the message points at the earliest
// bad field. An empty key blames the coder's own path.
void VRStyleCoding::fail(const QString &key, const QString &what)
{
    if (m_error.isEmpty())
        m_error = QStringLiteral("%1: %2").arg(key.isEmpty() ? m_path : childPath(key), what);
}

// A missing key quietly yields `def`. A present but wrong value also yields `def` and records an
// error. Strings, booleans, null and out-of-range values all fail.
double VRStyleCoding::number(const QJsonObject &o, const QString &key, double def, double min,
                             double max)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined())
        return def;
    // The NaN default makes non-numbers fail the finite test as well as the type test.
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || !std::isfinite(d) || d < min || d > max) {
        fail(key, QStringLiteral("expected a number from %1 to %2").arg(min).arg(max));
        return def;
    }
    return d;
}

// Same rules as `number`, and the value must also be whole: 2.5 fails, 2.0 gives 2.
int VRStyleCoding::integer(const QJsonObject &o, const QString &key, int def, int min, int max)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined())
        return def;
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || !std::isfinite(d) || d != std::floor(d) || d < min || d > max) {
        fail(key, QStringLiteral("expected a whole number from %1 to %2").arg(min).arg(max));
        return def;
    }
    return static_cast<int>(d);
}

// Accepts only an exact member of `allowed`. For example, type 3 against {0, 1, 2, 4} fails with
// "expected one of 0, 1, 2, 4" and returns `def`.
int VRStyleCoding::choice(const QJsonObject &o, const QString &key, int def,
                          std::initializer_list<int> allowed)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined())
        return def;
    const double d = v.toDouble(std::nan(""));
    for (int a : allowed) {
        if (v.isDouble() && d == a)
            return a;
    }
    QStringList names;
    for (int a : allowed)
        names.append(QString::number(a));
    fail(key, QStringLiteral("expected one of %1").arg(names.join(QStringLiteral(", "))));
    return def;
}

// Only JSON true or false is accepted; 0, 1 or "true" fail.
bool VRStyleCoding::boolean(const QJsonObject &o, const QString &key, bool def)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined())
        return def;
    if (!v.isBool()) {
        fail(key, QStringLiteral("expected true or false"));
        return def;
    }
    return v.toBool();
}

// Unlike the other readers, null also yields `def` here without an error. Length counts UTF-16
// code units.
QString VRStyleCoding::string(const QJsonObject &o, const QString &key, const QString &def,
                              int maxLength)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return def;
    if (!v.isString() || v.toString().size() > maxLength) {
        fail(key, QStringLiteral("expected a text of at most %1 characters").arg(maxLength));
        return def;
    }
    return v.toString();
}

// Accepts only strings `parseColour` can read, so six-digit colours are allowed even though the
// message asks for eight.
QColor VRStyleCoding::colour(const QJsonObject &o, const QString &key, const QColor &def)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined())
        return def;
    const auto c = v.isString() ? parseColour(v.toString()) : std::nullopt;
    if (!c) {
        fail(key, QStringLiteral("expected a colour \"#RRGGBBAA\""));
        return def;
    }
    return *c;
}

// Both entries must be numbers in [min, max]; the negated range tests also reject NaN.
QSizeF VRStyleCoding::size(const QJsonObject &o, const QString &key, const QSizeF &def, double min,
                           double max)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined())
        return def;
    const QJsonArray a = v.toArray();
    if (!v.isArray() || a.size() != 2 || !a[0].isDouble() || !a[1].isDouble()
        || !(a[0].toDouble() >= min && a[0].toDouble() <= max)
        || !(a[1].toDouble() >= min && a[1].toDouble() <= max)) {
        fail(key, QStringLiteral("expected two numbers from %1 to %2").arg(min).arg(max));
        return def;
    }
    return {a[0].toDouble(), a[1].toDouble()};
}

namespace {

// The record under the key; false when it is missing or null, or is no record (the coding then
// fails with `what`).
bool record(VRStyleCoding &coding, const QJsonObject &o, const QString &key, const QString &what,
            QJsonObject &out)
{
    // Missing and null both mean "no record" without error, which is how optional sub-records are
    // absent.
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return false;
    if (!v.isObject()) {
        coding.fail(key, what);
        return false;
    }
    out = v.toObject();
    return true;
}

} // namespace

// The defaults apply field by field, so a partial record such as {"blur": 10} keeps the other
// three defaults. Bad fields fall back to defaults, but the error still reaches this coder.
std::optional<VRShadow> VRStyleCoding::shadow(const QJsonObject &o, const QString &key)
{
    QJsonObject s;
    if (!record(*this, o, key, QStringLiteral("expected a shadow record or null"), s))
        return std::nullopt;
    // The child's path makes errors read like "key.blur".
    VRStyleCoding c = child(key);
    VRShadow shadow(c.colour(s, QStringLiteral("colour"), QColor(0, 0, 0, 85)),
                    c.number(s, QStringLiteral("blur"), 4.0, 0.0, 200.0),
                    c.number(s, QStringLiteral("distance"), 3.0, 0.0, 1000.0),
                    c.number(s, QStringLiteral("angle"), 45.0, -3600.0, 3600.0));
    setError(c.error());
    return shadow;
}

// Returns null for a missing record and also for any error. A valid pattern equal to a registered
// dash returns the registered instance rather than a new one.
VRDashRef VRStyleCoding::dash(const QJsonObject &o, const QString &key)
{
    QJsonObject d;
    if (!record(*this, o, key, QStringLiteral("expected a dash record or null"), d))
        return nullptr;
    VRStyleCoding c = child(key);
    // A missing "pattern" becomes an empty array and fails the `isArray` test below.
    const QJsonArray pattern = d.value(QStringLiteral("pattern")).toArray();
    if (!d.value(QStringLiteral("pattern")).isArray()
        || pattern.size() > VRStrokeDash::kMaximumCount) {
        c.fail(QStringLiteral("pattern"), QStringLiteral("expected a list of at most 8 lengths"));
        setError(c.error());
        return nullptr;
    }
    QList<double> values;
    for (const QJsonValue &p : pattern) {
        // The negated range test rejects NaN as well as lengths outside 0 to 10000.
        if (!p.isDouble() || !(p.toDouble() >= 0 && p.toDouble() <= 1.0e4)) {
            c.fail(QStringLiteral("pattern"), QStringLiteral("expected lengths from 0 to 10000"));
            // After the first bad length the loop stops. The dash is still built from the partial
            // list but discarded, because `c.ok()` is false.
            break;
        }
        values.append(p.toDouble());
    }
    auto dash =
        VRStrokeDash::create(values, c.number(d, QStringLiteral("phase"), 0.0, -1.0e4, 1.0e4),
                             c.boolean(d, QStringLiteral("scales"), false));
    // Passed up before the `ok` test so the caller sees why null came back.
    setError(c.error());
    if (!c.ok())
        return nullptr;
    // A registered pattern comes back as the shared registered object.
    for (const VRDashRef &registered : VRStrokeDash::registeredDashes()) {
        if (registered->isEqual(*dash))
            return registered;
    }
    return dash;
}

// Each field is checked in turn and the first error wins. The gradient is returned only when every
// field was sound, otherwise null. Missing fields keep the values from `VRGradient::create`.
VRGradientRef VRStyleCoding::gradient(const QJsonObject &o, const QString &key)
{
    QJsonObject g;
    if (!record(*this, o, key, QStringLiteral("expected a gradient record or null"), g))
        return nullptr;
    VRStyleCoding c = child(key);
    auto gradient = VRGradient::create();
    // The allowed numbers must match what `gradientJson` writes for type, blending and
    // interpolation.
    gradient->setGradientType(c.choice(g, QStringLiteral("type"), 0, {0, 1, 2, 4}));
    gradient->setGradientBlending(c.choice(g, QStringLiteral("blending"), 0, {0, 1}));
    gradient->setGradientInterpolation(
        c.choice(g, QStringLiteral("interpolation"), 0, {0, 1, 2, 3, 4}));
    gradient->setAngleInDegrees(c.number(g, QStringLiteral("angle"), 0.0, -3600.0, 3600.0));
    // Errors go through `c` under the given name, so "linear[0]" under key "fill" reports
    // "fill.linear[0]".
    auto pointAt = [&](const QJsonValue &pv, const QString &name, QPointF *out) {
        const QJsonArray a = pv.toArray();
        if (!pv.isArray() || a.size() != 2 || !a[0].isDouble() || !a[1].isDouble()
            || !(std::abs(a[0].toDouble()) <= 100.0) || !(std::abs(a[1].toDouble()) <= 100.0)) {
            c.fail(name, QStringLiteral("expected two numbers from -100 to 100"));
            return false;
        }
        *out = QPointF(a[0].toDouble(), a[1].toDouble());
        return true;
    };
    const QJsonValue linear = g.value(QStringLiteral("linear"));
    // Null or absent leaves the created gradient's linear points alone. A point is set only when
    // both points read, so one bad point changes neither.
    if (!linear.isUndefined() && !linear.isNull()) {
        const QJsonArray a = linear.toArray();
        QPointF p0, p1;
        if (!linear.isArray() || a.size() != 2)
            c.fail(QStringLiteral("linear"), QStringLiteral("expected two points or null"));
        else if (pointAt(a[0], QStringLiteral("linear[0]"), &p0)
                 && pointAt(a[1], QStringLiteral("linear[1]"), &p1)) {
            gradient->setLinearStartingPoint(p0);
            gradient->setLinearEndingPoint(p1);
        }
    }
    const QJsonValue radialValue = g.value(QStringLiteral("radial"));
    if (radialValue.isObject()) {
        // Radii are read through a child named "radial", but points report through `pointAt` with
        // "radial.start" and "radial.end". Both forms give the same path.
        VRStyleCoding rc = c.child(QStringLiteral("radial"));
        const QJsonObject r = radialValue.toObject();
        QPointF p;
        // Start and end are optional inside the record; only the radii have defaults.
        if (r.contains(QStringLiteral("start"))
            && pointAt(r.value(QStringLiteral("start")), QStringLiteral("radial.start"), &p))
            gradient->setRadialStartingPoint(p);
        if (r.contains(QStringLiteral("end"))
            && pointAt(r.value(QStringLiteral("end")), QStringLiteral("radial.end"), &p))
            gradient->setRadialEndingPoint(p);
        gradient->setRadialStartingRadius(
            rc.number(r, QStringLiteral("startRadius"), 0.0, 0.0, 100.0));
        gradient->setRadialEndingRadius(rc.number(r, QStringLiteral("endRadius"), 0.5, 0.0, 100.0));
        c.setError(rc.error());
    } else if (!radialValue.isUndefined() && !radialValue.isNull()) {
        c.fail(QStringLiteral("radial"), QStringLiteral("expected a radial record"));
    }
    const QJsonValue elliptical = g.value(QStringLiteral("elliptical"));
    if (!elliptical.isUndefined() && !elliptical.isNull()) {
        const QJsonArray a = elliptical.toArray();
        bool good = elliptical.isArray() && a.size() == 5;
        for (int i = 0; good && i < 5; ++i)
            good = a[i].isDouble() && std::abs(a[i].toDouble()) <= 3600.0;
        if (!good)
            c.fail(QStringLiteral("elliptical"), QStringLiteral("expected five numbers or null"));
        else
            gradient->setQntEllipticalGradientParams({a[0].toDouble(), a[1].toDouble(),
                                                      a[2].toDouble(), a[3].toDouble(),
                                                      a[4].toDouble()});
    }
    const QJsonValue stopsValue = g.value(QStringLiteral("stops"));
    const QJsonArray stops = stopsValue.toArray();
    // A missing "stops" is an error, unlike the other optional fields.
    if (!stopsValue.isArray() || stops.size() > 256) {
        c.fail(QStringLiteral("stops"),
               QStringLiteral("expected a list of at most 256 colour stops"));
    } else {
        QList<std::pair<double, QColor>> read;
        // The loop stops at the first bad stop. The partial list is still set, but the gradient is
        // then discarded.
        for (qsizetype i = 0; i < stops.size() && c.ok(); ++i) {
            const QJsonArray s = stops[i].toArray();
            const auto colour =
                s.size() == 2 && s[1].isString() ? parseColour(s[1].toString()) : std::nullopt;
            if (!stops[i].isArray() || s.size() != 2 || !s[0].isDouble()
                || !(s[0].toDouble() >= 0.0 && s[0].toDouble() <= 1.0) || !colour) {
                c.fail(QStringLiteral("stops[%1]").arg(i),
                       QStringLiteral("expected [position 0...1, \"#RRGGBBAA\"]"));
                break;
            }
            read.append({s[0].toDouble(), *colour});
        }
        gradient->setColorStops(read);
    }
    setError(c.error());
    return c.ok() ? gradient : nullptr;
}

// Unlike the other record readers, null is not allowed here. Any field that is absent keeps the
// value from `def`.
QFont VRStyleCoding::font(const QJsonObject &o, const QString &key, const QFont &def)
{
    QJsonObject f;
    if (!record(*this, o, key, QStringLiteral("expected a font record"), f))
        return def;
    VRStyleCoding c = child(key);
    QFont font(def);
    const QString family = c.string(f, QStringLiteral("family"), def.family(), 256);
    // An empty family string keeps `def`'s family rather than clearing it.
    if (!family.isEmpty())
        font.setFamily(family);
    font.setPointSizeF(c.number(f, QStringLiteral("size"),
                                def.pointSizeF() > 0 ? def.pointSizeF() : 12.0, 0.5, 4000.0));
    font.setBold(c.boolean(f, QStringLiteral("bold"), def.bold()));
    font.setItalic(c.boolean(f, QStringLiteral("italic"), def.italic()));
    font.setUnderline(c.boolean(f, QStringLiteral("underline"), def.underline()));
    setError(c.error());
    return font;
}

// Inserts only the keys present in the record, mirroring `textAttributesJson`. An absent or null
// record gives an empty map. A nested font starts from a default QFont.
QVariantMap VRStyleCoding::textAttributes(const QJsonObject &o, const QString &key)
{
    QJsonObject t;
    if (!record(*this, o, key, QStringLiteral("expected a text attributes record or null"), t))
        return {};
    VRStyleCoding c = child(key);
    QVariantMap attributes;
    if (t.contains(QStringLiteral("font")))
        attributes.insert(QStringLiteral("font"), c.font(t, QStringLiteral("font"), QFont()));
    if (t.contains(QStringLiteral("colour")))
        attributes.insert(QStringLiteral("colour"),
                          c.colour(t, QStringLiteral("colour"), Qt::black));
    if (t.contains(QStringLiteral("underline")))
        attributes.insert(QStringLiteral("underline"),
                          c.boolean(t, QStringLiteral("underline"), false));
    setError(c.error());
    return attributes;
}

// The value must be a key of a string entry in the image table. A key decoded before comes from
// the cache, so a repeated image is neither decoded again nor counted twice against the pixel
// budget.
QImage VRStyleCoding::image(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    const QString name = v.toString();
    if (!v.isString() || !m_images || !m_images->value(name).isString()) {
        fail(key, QStringLiteral("expected the key of an image in the file's image table"));
        return {};
    }
    if (const auto it = m_decoded->images.constFind(name); it != m_decoded->images.constEnd())
        return it.value();
    // Non-Latin-1 or non-base64 text yields bytes that fail as an unreadable PNG.
    const QByteArray data = QByteArray::fromBase64(m_images->value(name).toString().toLatin1());
    QString why;
    const QImage image = decodeImage(data, *m_decoded, &why);
    if (image.isNull()) {
        fail(key, QStringLiteral("the image \"%1\" %2").arg(name, why));
        return {};
    }
    m_decoded->images.insert(name, image);
    return image;
}

// Checks the header's size against the byte, side and remaining-pixel limits before any pixel is
// decoded. On success it adds the image's pixels to `decoded.pixels`. `tooLarge`, when given,
// receives the header size whenever any limit is exceeded, even though the message differs by
// cause.
QImage VRStyleCoding::decodeImage(const QByteArray &png, DecodedImages &decoded, QString *error,
                                  QSize *tooLarge)
{
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    // The header's size is checked before any pixel is decoded.
    const QSize size = reader.size();
    QImage image;
    const bool oversized =
        size.isValid()
        && (png.size() > kMaxImageBytes || size.width() > kMaxImageSide
            || size.height() > kMaxImageSide
            || qint64(size.width()) * size.height() > kMaxDecodedPixels - decoded.pixels);
    if (oversized && tooLarge)
        *tooLarge = size;
    // An unreadable header gives an invalid size and lands here too.
    if (png.size() > kMaxImageBytes || !size.isValid() || size.width() > kMaxImageSide
        || size.height() > kMaxImageSide) {
        *error =
            QStringLiteral("is not a readable PNG of at most %1 pixels a side").arg(kMaxImageSide);
        return {};
    }
    if (qint64(size.width()) * size.height() > kMaxDecodedPixels - decoded.pixels) {
        *error = picturesTooLargeMessage();
        return {};
    }
    if (!reader.read(&image)) {
        *error =
            QStringLiteral("is not a readable PNG of at most %1 pixels a side").arg(kMaxImageSide);
        return {};
    }
    // Counted from the decoded image, after a successful read only.
    decoded.pixels += qint64(image.width()) * image.height();
    return image;
}

// The figure is the budget in whole millions, rounded down.
QString VRStyleCoding::picturesTooLargeMessage()
{
    return QStringLiteral("makes the pictures of this file too large: together they would hold "
                          "more than %1 million pixels, the most one file may decode")
        .arg(kMaxDecodedPixels / 1000000);
}

// Recursive content hash in which equal JSON values hash alike. The tags 1 to 4 set arrays,
// objects, booleans and other kinds apart, so for example [] and {} differ. Array and object sizes
// are mixed in before their members.
size_t VRStyleCoding::valuesHash(const QJsonValue &value, size_t seed)
{
    switch (value.type()) {
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        seed = qHashMulti(seed, 1, array.size());
        for (qsizetype i = 0; i < array.size(); ++i)
            seed = valuesHash(array.at(i), seed);
        return seed;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        seed = qHashMulti(seed, 2, object.size());
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            // Plain members are hashed where they are: a copy of a string counts a reference on
            // the object's data.
            const QJsonValueConstRef member = *it;
            seed = member.isString() ? qHash(member.toString(), seed)
                                     : valuesHash(QJsonValue(member), seed);
        }
        return seed;
    }
    case QJsonValue::String: return qHash(value.toString(), seed);
    // Numbers that compare equal hash alike (0 and -0 too).
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // 0 and -0 compare equal but have different bits, so -0 is mapped to 0.0 first.
        return qHash(number == 0 ? 0.0 : number, seed);
    }
    case QJsonValue::Bool: return qHashMulti(seed, 3, value.toBool());
    // Null and undefined fall through and are told apart by their type number.
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return qHashMulti(seed, 4, int(value.type()));
}
