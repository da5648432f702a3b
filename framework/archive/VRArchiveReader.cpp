/*
 * Reads a native document's style table and object records into styles and drawable objects,
 * keeping only the first error together with the path where it happened. readStyles fills a
 * key-to-index table and an ordered list of styles, which readStyle later searches, trying the
 * next style in order before the hash. readObjects walks a VRRecordSource. Where a decoder already
 * built a run with readAhead (a separate reader with m_ahead set), takeReadAhead moves that run's
 * uids and m_fixUps entries into this reader and attaches the deferred styles; any other record is
 * read here by readObject. The Field and read* helpers check each member's type and range in
 * place, and resolveReferences runs the collected m_fixUps once the objects are read.
 */
#include "framework/archive/VRArchiveReader.h"

#include "framework/archive/VRArchiveParser.h"
#include "framework/base/VRClassInfo.h"
#include "framework/model/QntConnector.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntTextShape.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRDrawablePath.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRImageShape.h"
#include "framework/model/VRShapeGroup.h"
#include "framework/styles/VRStyle.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QScopeGuard>

#include <algorithm>
#include <charconv>
#include <cmath>

// Only the first failure is kept, because later ones usually follow from it. The result is always
// false, so callers can write `return fail(...)`.
bool VRArchiveReader::fail(const QString &path, const QString &message)
{
    if (m_error.isEmpty())
        m_error = path + QStringLiteral(": ") + message;
    return false;
}

QString VRArchiveReader::typeError(const char *expected)
{
    return QStringLiteral("expected ") + QLatin1String(expected);
}

// "path[i]", built for every record read, so without QString::arg's pattern parsing.
static QString indexed(const QString &path, qsizetype i)
{
    // 24 characters hold any 64-bit integer with its sign, so to_chars cannot run out of room and
    // its error is ignored. Example: path "objects", i = 12 gives "objects[12]".
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, i);
    Q_UNUSED(error);
    QString text;
    // The exact length is the path, the digits and the two brackets, so the appends below never
    // reallocate.
    text.reserve(path.size() + (end - digits) + 2);
    text += path;
    text += QLatin1Char('[');
    text += QLatin1StringView(digits, end - digits);
    text += QLatin1Char(']');
    return text;
}

// Makes room in `table` for the entries of a long list at once, so it grows in one step
// instead of by doubling as the list is read; what a file can make it reserve is bounded.
template <typename Table> static void reserveFor(Table &table, qsizetype entries)
{
    // Lists shorter than 256 grow as usual. The extra room is capped at 2^20 entries whatever size
    // the list claims: 5,000 entries reserve 5,000 more, while 3,000,000 reserve only 1,048,576
    // more.
    constexpr qsizetype kLongList = 256, kMostReserved = qsizetype(1) << 20;
    if (entries >= kLongList)
        table.reserve(table.size() + std::min(entries, kMostReserved));
}

namespace {

// A member of a record, read where it is. QJsonObject::value() copies a value out, counting a
// reference on the record's data for a string, an array or an object; the records of a large
// document were parsed on other threads, and each count takes that memory away from them.
class Field
{
public:
    // The member is looked up once. Every accessor then falls back to Undefined, false, 0.0 or an
    // empty value when the key is absent, so callers test the type before they convert.
    Field(const QJsonObject &o, const QString &key)
        : m_it(o.constFind(key))
        , m_found(m_it != o.constEnd())
    {
    }
    QJsonValue::Type type() const { return m_found ? m_it->type() : QJsonValue::Undefined; }
    bool isUndefined() const { return !m_found; }
    bool isNull() const { return type() == QJsonValue::Null; }
    bool isBool() const { return type() == QJsonValue::Bool; }
    bool isDouble() const { return type() == QJsonValue::Double; }
    bool isString() const { return type() == QJsonValue::String; }
    bool isArray() const { return type() == QJsonValue::Array; }
    bool isObject() const { return type() == QJsonValue::Object; }
    bool toBool() const { return m_found && m_it->toBool(); }
    double toDouble() const { return m_found ? m_it->toDouble() : 0.0; }
    QString toString() const { return m_found ? m_it->toString() : QString(); }
    QJsonArray toArray() const { return m_found ? m_it->toArray() : QJsonArray(); }
    QJsonObject toObject() const { return m_found ? m_it->toObject() : QJsonObject(); }
    // Only this conversion copies the value out, so it is used just where a QJsonValue is needed
    // (readMap hands the field to readValue).
    operator QJsonValue() const { return m_found ? QJsonValue(*m_it) : QJsonValue::Undefined; }

private:
    QJsonObject::const_iterator m_it;
    bool m_found;
};

} // namespace

// An empty path gives the bare key; otherwise the result is "path.key", e.g. "objects[3]" and
// "uid" give "objects[3].uid".
static QString child(const QString &path, const QString &key)
{
    return path.isEmpty() ? key : path + QLatin1Char('.') + key;
}

// The classes made ahead of the reading thread: reading their records changes nothing but the
// object made (and what it holds) and the reader's own tables, and looks up nothing that the
// reading thread changes meanwhile (their styles are attached when the objects are taken).
// Pictures are decoded within one budget for the file, on the reading thread.
static bool readsAhead(const VRClassInfo *info)
{
    // Compares the class info by address, so only these exact classes qualify; a subclass of one
    // of them is read on the reading thread.
    return info == &VRDrawableShape::staticClass() || info == &VRShapeGroup::staticClass()
           || info == &QntElement::staticClass() || info == &QntTextShape::staticClass()
           || info == &VRDrawablePath::staticClass() || info == &QntConnector::staticClass();
}

// The run's own reader holds what the objects made ahead left in its lists; `first` is the index,
// in the layer's list, of the run's first record.
struct VRArchiveReader::ReadAhead final : VRDecodedRun {
    VRArchiveReader reader;
    qsizetype first = 0;
    // Each record's object (null when it is left to the reading thread), and where its uids,
    // fix-ups and style attachments end in the reader's lists.
    struct Record {
        VRObjectRef object;
        size_t uids = 0;
        qsizetype fixUps = 0;
        size_t attachments = 0;
    };
    std::vector<Record> records;
};

// An absent or null style table is no table and reading goes on; any other value that is not an
// array fails.
bool VRArchiveReader::readStyles(const QJsonValue &styles, const QString &path)
{
    if (styles.isUndefined() || styles.isNull())
        return true;
    if (!styles.isArray())
        return fail(path, typeError("an array of styles"));
    VRArraySource array(styles.toArray());
    return readStyles(array, path);
}

// Each record's style is taken from the source when a parsing worker prepared it, and otherwise
// parsed here with VRStyle::fromJson.
bool VRArchiveReader::readStyles(VRRecordSource &styles, const QString &path)
{
    reserveFor(m_styles, styles.size());
    // The same bound as reserveFor, applied to the ordered list of styles.
    if (styles.size() >= 256)
        m_styleOrder.reserve(m_styleOrder.size()
                             + size_t(std::min<qsizetype>(styles.size(), 1 << 20)));
    for (qsizetype i = 0; i < styles.size(); ++i) {
        VRStyleRef style = styles.preparedStyle(i);
        if (!style) {
            const QJsonValue record = styles.at(i);
            if (!record.isObject())
                return fail(indexed(path, i), typeError("a style record"));
            auto read =
                VRStyle::fromJson(record.toObject(), m_images, QStringLiteral("style"), m_decoded);
            if (!read.ok())
                return fail(indexed(path, i), read.errorMessage());
            style = read.value();
        }
        const QString key = style->uniqueKey();
        if (key.isEmpty())
            return fail(indexed(path, i), QStringLiteral("the style has no key"));
        // When a key repeats, the later style wins. The earlier entry keeps its place in the order
        // but loses its key, so the in-order match in readStyle can never pick it. Example: keys
        // A, B, A map A to 2 and B to 1, and entry 0's key is cleared.
        const auto known = m_styles.constFind(key);
        if (known != m_styles.constEnd())
            m_styleOrder[known.value()].first.clear();
        m_styles.insert(key, m_styleOrder.size());
        m_styleOrder.emplace_back(key, std::move(style));
        // Progress is counted per style record, and a cancel stops the reading here.
        if (!countRecord(path))
            return false;
    }
    return true;
}

// Every record read is counted. The progress callback runs only when the count reaches a multiple
// of kProgressEvery or when kProgressPixels more pixels have been decoded since the last call. A
// false answer marks the reading cancelled and fails at `path`.
bool VRArchiveReader::countRecord(const QString &path)
{
    ++m_recordsRead;
    if (!m_progress
        || (m_recordsRead % kProgressEvery != 0
            && m_decoded->pixels - m_pixelsTold < kProgressPixels))
        return true;
    // The pixel mark is moved before the call, so the pixel condition counts again from this
    // report.
    m_pixelsTold = m_decoded->pixels;
    if (m_progress(m_recordsRead))
        return true;
    m_cancelled = true;
    return fail(path, QStringLiteral("the reading was cancelled"));
}

// Once anything has failed, no further record is read. The class name must be known, creatable and
// a VRDrawableObject, and the name is cut to 80 characters in the message.
VRObjectRef VRArchiveReader::readObject(const QJsonValue &value, const QString &path)
{
    if (failed())
        return nullptr;
    if (!value.isObject()) {
        fail(path, typeError("an object record"));
        return nullptr;
    }
    const QJsonObject record = value.toObject();
    const QJsonValue classValue = record.value(QStringLiteral("class"));
    if (!classValue.isString()) {
        fail(child(path, QStringLiteral("class")), typeError("a class name"));
        return nullptr;
    }
    const VRClassInfo *info = VRClassInfo::byName(classValue.toString());
    if (!info || !info->create || !info->isSubclassOf(VRDrawableObject::staticClass())) {
        fail(child(path, QStringLiteral("class")),
             QStringLiteral("unknown object class \"%1\"").arg(classValue.toString().left(80)));
        return nullptr;
    }
    // On a decoder, a class outside readsAhead fails on purpose. readAhead clears that error and
    // leaves the record for the reading thread.
    if (m_ahead && !readsAhead(info)) {
        fail(path, QStringLiteral("left to the reading thread"));
        return nullptr;
    }
    // The isSubclassOf check above is what lets the created object be cast down without a check.
    auto object = std::static_pointer_cast<VRDrawableObject>(info->create());
    if (m_ahead) {
        // Nothing made ahead is freed on this thread: an object given up frees its style's
        // client list, which the reading thread changes meanwhile.
        m_made.append(object);
    }
    // A uid of 0, or none at all, registers nothing. Any other uid must be new to this reader's
    // table.
    qint64 uid = 0;
    if (!readInt64(record, QStringLiteral("uid"), path, uid))
        return nullptr;
    if (uid != 0) {
        // One look-up in the table for the uid: a new one gets its place at once.
        VRObjectRef &known = m_objects[uid];
        if (known) {
            fail(child(path, QStringLiteral("uid")), QStringLiteral("duplicate uid %1").arg(uid));
            return nullptr;
        }
        known = object;
        // Ahead, the uid is also listed so that takeReadAhead can move it into the reading
        // thread's table.
        if (m_ahead)
            m_uids.emplace_back(uid, object);
    }
    // readRecord reads the class's own members through this reader's read* helpers, which record
    // any failure.
    if (!object->readRecord(record, *this, path))
        return nullptr;
    return object;
}

// An absent or null list reads as an empty list and counts as success; any other value that is not
// an array fails.
VRObjectList VRArchiveReader::readObjects(const QJsonValue &records, const QString &path)
{
    VRObjectList objects;
    if (records.isUndefined() || records.isNull())
        return objects;
    if (!records.isArray()) {
        fail(path, typeError("an array of objects"));
        return objects;
    }
    VRArraySource array(records.toArray());
    return readObjects(array, path);
}

VRObjectList VRArchiveReader::readObjects(VRRecordSource &records, const QString &path)
{
    VRObjectList objects;
    objects.reserve(records.size());
    // Most records carry a uid.
    reserveFor(m_objects, records.size());
    // Only records of a top-level list (depth 1) count toward progress, so a group's nested object
    // lists are not counted twice. The scope guard restores the depth on every return.
    ++m_listDepth;
    const auto leave = qScopeGuard([this] { --m_listDepth; });
    ReadAhead *made = nullptr; // of the run of record i, when it was read ahead
    for (qsizetype i = 0; i < records.size(); ++i) {
        // The decoded run is asked for again only when i leaves the cached run. The source keeps a
        // run until a record of another run is asked for, so the pointer stays valid while i is
        // inside it. The cast relies on the decoded runs being made by readAhead.
        if (!made || i < made->first || i >= made->first + qsizetype(made->records.size()))
            made = static_cast<ReadAhead *>(records.decodedRun(i));
        VRObjectRef object = made ? takeReadAhead(*made, size_t(i - made->first)) : nullptr;
        // When nothing was made ahead, or takeReadAhead declines, the record is read here, and
        // this read reports what is wrong with it.
        if (!object)
            object = readObject(records.at(i), indexed(path, i));
        // Any failure discards the whole list; the reason is in the error kept by fail.
        if (!object)
            return {};
        objects.append(object);
        if (m_listDepth == 1 && !countRecord(path))
            return {};
    }
    return objects;
}

// Runs on a decoder. A fresh reader shares this one's style tables, builds the run's objects in
// ahead mode and keeps its lists for takeReadAhead. This reader itself is left untouched.
std::unique_ptr<VRDecodedRun> VRArchiveReader::readAhead(const QJsonArray &records,
                                                         const QString &path, qsizetype first) const
{
    auto made = std::make_unique<ReadAhead>();
    VRArchiveReader &reader = made->reader;
    reader.m_tables = m_tables;
    reader.m_ahead = true;
    // Starting at depth 1 means the records' nested lists are read at depth 2 and never call the
    // progress callback from this thread.
    reader.m_listDepth = 1; // the records' own lists are not counted
    made->first = first;
    made->records.reserve(size_t(records.size()));
    reader.m_made.reserve(records.size() * 2);
    for (qsizetype k = 0; k < records.size(); ++k) {
        // The list sizes are noted before each record so that a failed record's partial entries
        // can be cut off. Clearing the error lets the next record be read, since readObject stops
        // while an error stands.
        const size_t uids = reader.m_uids.size(), attachments = reader.m_attachments.size();
        const qsizetype fixUps = reader.m_fixUps.size();
        reader.m_error.clear();
        ReadAhead::Record record;
        record.object = reader.readObject(records.at(k), indexed(path, first + k));
        // The failed record's entries are cut back. The object itself stays in m_made, so it is
        // not freed on this thread.
        if (!record.object || reader.failed()) {
            // Read again on the reading thread, which tells what is wrong with it, if anything.
            record.object = nullptr;
            reader.m_uids.resize(uids);
            reader.m_fixUps.resize(fixUps);
            reader.m_attachments.resize(attachments);
        }
        // Example: record 0 adds 2 uids (end 2), record 1 fails and is cut back (end 2), record 2
        // adds 1 (end 3). takeReadAhead then takes uid range [2, 3) for record 2.
        record.uids = reader.m_uids.size();
        record.fixUps = reader.m_fixUps.size();
        record.attachments = reader.m_attachments.size();
        made->records.push_back(std::move(record));
    }
    reader.m_error.clear();
    // The tables of the reading are freed here, on the decoder, not later on the reader's thread
    // with the run: what is left is what the taking needs. (They hold no object, font or
    // dictionary but with the objects made, which m_made holds.)
    reader.m_objects = {};
    reader.m_fonts = {};
    reader.m_maps = {};
    reader.m_keys = {};
    return made;
}

// Runs on the reading thread, taking record k's share of the run's lists, which begins at the
// previous record's ends.
VRObjectRef VRArchiveReader::takeReadAhead(ReadAhead &made, size_t k)
{
    ReadAhead::Record &record = made.records[k];
    if (!record.object || failed())
        return nullptr;
    const ReadAhead::Record *before = k > 0 ? &made.records[k - 1] : nullptr;
    const size_t uids = before ? before->uids : 0;
    const qsizetype fixUps = before ? before->fixUps : 0;
    const size_t attachments = before ? before->attachments : 0;
    VRArchiveReader &ahead = made.reader;
    // A uid taken by a record before this one: reading it here tells where.
    for (size_t u = uids; u < record.uids; ++u) {
        if (m_objects.contains(ahead.m_uids[u].first))
            return nullptr;
    }
    for (size_t u = uids; u < record.uids; ++u)
        m_objects.insert(ahead.m_uids[u].first, std::move(ahead.m_uids[u].second));
    for (qsizetype f = fixUps; f < record.fixUps; ++f)
        m_fixUps.append(std::move(ahead.m_fixUps[f]));
    // Styles are attached only now, on the reading thread, because attaching changes the style's
    // client list, which that thread owns.
    for (size_t a = attachments; a < record.attachments; ++a)
        ahead.m_attachments[a]->attachReadStyle();
    // The object is moved out, so asking for the same record again gives null.
    return std::move(record.object);
}

// Ahead, the attachment is deferred to takeReadAhead; on the reading thread it happens at once.
void VRArchiveReader::attachStyle(VRDrawableObject &object)
{
    if (m_ahead)
        m_attachments.push_back(&object);
    else
        object.attachReadStyle();
}

// Runs the m_fixUps entries after the objects are read, each given this reader. The first one that
// returns false, or that records a failure itself, stops the loop.
bool VRArchiveReader::resolveReferences()
{
    for (int i = 0; i < m_fixUps.size() && !failed(); ++i) {
        if (!m_fixUps[i](*this))
            return fail(QStringLiteral("references"), QStringLiteral("unresolved reference"));
    }
    m_fixUps.clear();
    return !failed();
}

// An absent optional member leaves `out` as it was, so the caller's value serves as the default.
// NaN and infinities are rejected before the inclusive range check.
bool VRArchiveReader::readNumber(const QJsonObject &o, const QString &key, const QString &path,
                                 double &out, bool required, double min, double max)
{
    const Field v(o, key);
    if (v.isUndefined())
        return required ? fail(child(path, key), QStringLiteral("missing")) : true;
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return fail(child(path, key), typeError("a finite number"));
    const double d = v.toDouble();
    if (d < min || d > max)
        return fail(child(path, key), QStringLiteral("number out of range"));
    out = d;
    return true;
}

// `out` is passed in as the starting value so that an absent member keeps it. The range is checked
// on the double before the conversion, so the cast stays within int; 3.0 gives 3, while 2.5 fails.
bool VRArchiveReader::readInt(const QJsonObject &o, const QString &key, const QString &path,
                              int &out, bool required, int min, int max)
{
    double d = out;
    if (!readNumber(o, key, path, d, required, min, max))
        return false;
    if (d != std::floor(d))
        return fail(child(path, key), typeError("an integer"));
    out = int(d);
    return true;
}

// Within ±2^53 a double holds every integer exactly, so the conversion to qint64 loses nothing.
bool VRArchiveReader::readInt64(const QJsonObject &o, const QString &key, const QString &path,
                                qint64 &out, bool required)
{
    double d = double(out);
    if (!readNumber(o, key, path, d, required, -9007199254740992.0, 9007199254740992.0))
        return false;
    if (d != std::floor(d))
        return fail(child(path, key), typeError("an integer"));
    out = qint64(d);
    return true;
}

bool VRArchiveReader::readBool(const QJsonObject &o, const QString &key, const QString &path,
                               bool &out, bool required)
{
    const Field v(o, key);
    if (v.isUndefined())
        return required ? fail(child(path, key), QStringLiteral("missing")) : true;
    if (!v.isBool())
        return fail(child(path, key), typeError("true or false"));
    out = v.toBool();
    return true;
}

// With `nullable`, JSON null reads as a null QString instead of failing.
bool VRArchiveReader::readString(const QJsonObject &o, const QString &key, const QString &path,
                                 QString &out, bool required, bool nullable)
{
    const Field v(o, key);
    if (v.isUndefined())
        return required ? fail(child(path, key), QStringLiteral("missing")) : true;
    if (nullable && v.isNull()) {
        out = QString();
        return true;
    }
    if (!v.isString())
        return fail(child(path, key), typeError("a string"));
    out = v.toString();
    return true;
}

// Declared first so that the QJsonValue and Field overloads below can call the array form.
static bool twoNumbers(const QJsonArray &array, double &a, double &b, double limit);

static bool twoNumbers(const QJsonValue &v, double &a, double &b, double limit)
{
    return v.isArray() && twoNumbers(v.toArray(), a, b, limit);
}

static bool twoNumbers(const Field &v, double &a, double &b, double limit)
{
    return v.isArray() && twoNumbers(v.toArray(), a, b, limit);
}

// Accepts exactly two finite numbers, each within ±limit. `a` and `b` may be written even when the
// answer is false.
static bool twoNumbers(const QJsonArray &array, double &a, double &b, double limit)
{
    if (array.size() != 2)
        return false;
    const QJsonValue first = array.at(0), second = array.at(1);
    if (!first.isDouble() || !second.isDouble())
        return false;
    a = first.toDouble();
    b = second.toDouble();
    return std::isfinite(a) && std::isfinite(b) && std::abs(a) <= limit && std::abs(b) <= limit;
}

// Only answers whether the value holds a point; no error is recorded.
bool VRArchiveReader::pointFromValue(const QJsonValue &v, QPointF &out)
{
    double x, y;
    if (!twoNumbers(v, x, y, kMaximumCoordinate))
        return false;
    out = QPointF(x, y);
    return true;
}

bool VRArchiveReader::readPoint(const QJsonObject &o, const QString &key, const QString &path,
                                QPointF &out, bool required)
{
    const Field v(o, key);
    if (v.isUndefined())
        return required ? fail(child(path, key), QStringLiteral("missing")) : true;
    double x, y;
    if (!twoNumbers(v, x, y, kMaximumCoordinate))
        return fail(child(path, key), typeError("two numbers within the drawing range"));
    out = QPointF(x, y);
    return true;
}

// Negative sizes are accepted only when `allowNegative` is set, and the message names the rule
// that was broken.
bool VRArchiveReader::readSize(const QJsonObject &o, const QString &key, const QString &path,
                               QSizeF &out, bool required, bool allowNegative)
{
    const Field v(o, key);
    if (v.isUndefined())
        return required ? fail(child(path, key), QStringLiteral("missing")) : true;
    double w, h;
    if (!twoNumbers(v, w, h, kMaximumCoordinate) || (!allowNegative && (w < 0 || h < 0)))
        return fail(child(path, key), allowNegative ? typeError("two numbers")
                                                    : typeError("two non-negative numbers"));
    out = QSizeF(w, h);
    return true;
}

// Accepts "#RRGGBB" or "#RRGGBBAA"; eight hex digits fit a uint. Example: "#11223380" gives red
// 0x11, green 0x22, blue 0x33 and alpha 0x80. Anything else gives an invalid QColor.
QColor VRArchiveReader::colourFromString(const QString &text)
{
    if (!text.startsWith(QLatin1Char('#')) || (text.size() != 7 && text.size() != 9))
        return {};
    bool ok = false;
    const uint value = text.mid(1).toUInt(&ok, 16);
    if (!ok)
        return {};
    if (text.size() == 7)
        return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    return QColor((value >> 24) & 0xFF, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

bool VRArchiveReader::readColour(const QJsonObject &o, const QString &key, const QString &path,
                                 QColor &out, bool required, bool nullable)
{
    const Field v(o, key);
    if (v.isUndefined())
        return required ? fail(child(path, key), QStringLiteral("missing")) : true;
    if (nullable && v.isNull()) {
        out = QColor();
        return true;
    }
    // A value that is not a string, or is malformed text, gives an invalid colour and therefore a
    // failure.
    const QColor c = v.isString() ? colourFromString(v.toString()) : QColor();
    if (!c.isValid())
        return fail(child(path, key), typeError("a colour \"#RRGGBBAA\""));
    out = c;
    return true;
}

bool VRArchiveReader::readPath(const QJsonObject &o, const QString &key, const QString &path,
                               QPainterPath &out, bool required)
{
    const Field v(o, key);
    if (v.isUndefined())
        return required ? fail(child(path, key), QStringLiteral("missing")) : true;
    if (!v.isString())
        return fail(child(path, key), typeError("path data"));
    // A null result means the path data did not parse.
    auto parsed = VRPath::fromSvgData(v.toString());
    if (!parsed)
        return fail(child(path, key),
                    typeError("path data (M, L, C, Z with coordinates in range)"));
    out = *parsed;
    return true;
}

// Members missing from the font record keep `out`'s values. The size starts at 12 when `out` has
// no positive point size, as with a font sized in pixels, and must lie in 0.5–5000.
bool VRArchiveReader::readFont(const QJsonObject &o, const QString &key, const QString &path,
                               QFont &out)
{
    const Field v(o, key);
    if (v.isUndefined())
        return true;
    if (!v.isObject())
        return fail(child(path, key), typeError("a font record"));
    const QJsonObject f = v.toObject();
    const QString fp = child(path, key);
    QString family = out.family();
    double size = out.pointSizeF() > 0 ? out.pointSizeF() : 12.0;
    bool bold = out.bold(), italic = out.italic(), underline = out.underline();
    if (!readString(f, QStringLiteral("family"), fp, family)
        || !readNumber(f, QStringLiteral("size"), fp, size, false, 0.5, 5000)
        || !readBool(f, QStringLiteral("bold"), fp, bold)
        || !readBool(f, QStringLiteral("italic"), fp, italic)
        || !readBool(f, QStringLiteral("underline"), fp, underline))
        return false;
    // Texts of one file mostly share a few fonts: equal fonts share one copy.
    const FontKey fontKey{family, size, bold, italic, underline};
    // The cache is keyed by all five read values, so equal font records share one QFont.
    const auto known = m_fonts.constFind(fontKey);
    if (known != m_fonts.constEnd()) {
        out = known.value();
        return true;
    }
    QFont font(family);
    font.setPointSizeF(size);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    m_fonts.insert(fontKey, font);
    out = font;
    return true;
}

// Styles are mostly referred to in table order, so the entry after the last one found is tried
// before the hash. Example: with A, B, C found up to A, "B" matches entry 1 directly and the next
// try moves to entry 2.
bool VRArchiveReader::readStyle(const QJsonObject &o, const QString &key, const QString &path,
                                VRStyleRef &out)
{
    const Field v(o, key);
    if (v.isUndefined() || v.isNull()) {
        out = nullptr;
        return true;
    }
    if (!v.isString())
        return fail(child(path, key), typeError("a style key"));
    const QString name = v.toString();
    const auto &order = m_tables->m_styleOrder;
    // An empty name skips the in-order match because duplicate entries have their keys cleared to
    // empty.
    if (!name.isEmpty() && m_nextStyle < order.size() && order[m_nextStyle].first == name) {
        out = order[m_nextStyle++].second;
        return true;
    }
    auto it = m_tables->m_styles.constFind(name);
    if (it == m_tables->m_styles.constEnd())
        return fail(child(path, key), QStringLiteral("unknown style \"%1\"").arg(name.left(80)));
    out = order[it.value()].second;
    // After a hash hit, the in-order guess goes on from the style just found.
    m_nextStyle = it.value() + 1;
    return true;
}

bool VRArchiveReader::readImage(const QJsonObject &o, const QString &key, const QString &path,
                                QImage &out, VRWithheldPicture *withheld)
{
    const Field v(o, key);
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString())
        return fail(child(path, key), typeError("an image reference"));
    // Ahead, pictures are not decoded; the record is left to the reading thread, which decodes
    // within the file's budget.
    if (m_ahead)
        return fail(child(path, key), QStringLiteral("left to the reading thread"));
    const QString sha = v.toString();
    // Decoded images are cached by reference, so a picture used many times is decoded once.
    auto cached = m_decoded->images.constFind(sha);
    if (cached != m_decoded->images.constEnd()) {
        out = cached.value();
        return true;
    }
    const QJsonValue data = m_images.value(sha);
    if (!data.isString())
        return fail(child(path, key), QStringLiteral("unknown image \"%1\"").arg(sha.left(80)));
    const QByteArray png = QByteArray::fromBase64(data.toString().toLatin1());
    QString why;
    QSize tooLarge;
    const QImage image = VRStyleCoding::decodeImage(png, *m_decoded, &why, &tooLarge);
    // A picture over the budget fails only when the caller cannot take a withheld picture.
    // Otherwise its reference, data and size are recorded, `out` is left untouched and reading
    // goes on.
    if (image.isNull() && withheld && !tooLarge.isEmpty()) {
        *withheld = VRWithheldPicture{sha, data.toString(), tooLarge};
        return true;
    }
    if (image.isNull())
        return fail(child(path, key), QStringLiteral("the image %1").arg(why));
    m_decoded->images.insert(sha, image);
    out = image;
    return true;
}

bool VRArchiveReader::readObjectRecord(const QJsonObject &o, const QString &key,
                                       const QString &path, QJsonObject &out, bool required)
{
    const Field v(o, key);
    if (v.isUndefined())
        return required ? fail(child(path, key), QStringLiteral("missing")) : true;
    if (!v.isObject())
        return fail(child(path, key), typeError("an object"));
    out = v.toObject();
    return true;
}

bool VRArchiveReader::readArray(const QJsonObject &o, const QString &key, const QString &path,
                                QJsonArray &out, bool required)
{
    const Field v(o, key);
    if (v.isUndefined())
        return required ? fail(child(path, key), QStringLiteral("missing")) : true;
    if (!v.isArray())
        return fail(child(path, key), typeError("an array"));
    out = v.toArray();
    return true;
}

// An absent or null member leaves `out` unchanged.
bool VRArchiveReader::readMap(const QJsonObject &o, const QString &key, const QString &path,
                              QVariantMap &out)
{
    const Field v(o, key);
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isObject())
        return fail(child(path, key), typeError("a dictionary"));
    // Many objects carry the same small dictionary of plain values (an "ID" of their part,
    // say): equal ones share one copy. Tagged values are left out, since reading them makes
    // objects and looks up styles.
    const QJsonObject record = v.toObject();
    if (record.isEmpty()) {
        out = QVariantMap();
        return true;
    }
    // Only small maps of plain values are shared. Tagged values are objects, so any map holding an
    // object or array is read afresh every time.
    const bool shareable =
        record.size() <= kMaximumSharedMapSize
        && std::all_of(record.constBegin(), record.constEnd(), [](const QJsonValueConstRef &item) {
               return !item.isObject() && !item.isArray();
           });
    if (shareable) {
        const auto known = m_maps.constFind({record});
        if (known != m_maps.constEnd()) {
            out = known.value();
            return true;
        }
    }
    // The member is read through readValue, so the map's values get the same conversions as any
    // other value.
    QVariant value;
    if (!readValue(v, child(path, key), value))
        return false;
    out = value.toMap();
    if (shareable)
        m_maps.insert({record}, out);
    return true;
}

// Depth is bounded by kMaximumValueDepth, so a deeply nested value fails instead of recursing
// without end.
bool VRArchiveReader::readValue(const QJsonValue &v, const QString &path, QVariant &out, int depth)
{
    if (depth > kMaximumValueDepth)
        return fail(path, QStringLiteral("nested too deeply"));
    switch (v.type()) {
    // JSON null becomes a VRNull value, not an invalid QVariant.
    case QJsonValue::Null: out = QVariant::fromValue(VRNull{}); return true;
    case QJsonValue::Bool: out = v.toBool(); return true;
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return fail(path, typeError("a finite number"));
        // Whole numbers within ±2^53 become qint64, and other values stay double: 3.0 gives qint64
        // 3, while 2.5 and 1e300 stay doubles.
        if (d == std::floor(d) && std::abs(d) <= 9007199254740992.0)
            out = QVariant::fromValue(qint64(d));
        else
            out = d;
        return true;
    }
    case QJsonValue::String: out = v.toString(); return true;
    case QJsonValue::Array: {
        QVariantList list;
        const QJsonArray array = v.toArray();
        for (int i = 0; i < array.size(); ++i) {
            QVariant item;
            if (!readValue(array.at(i), indexed(path, i), item, depth + 1))
                return false;
            list.append(item);
        }
        out = list;
        return true;
    }
    case QJsonValue::Object: {
        const QJsonObject o = v.toObject();
        // An object with a "$t" member is a tagged value: the tag names the type and "v" holds the
        // data. An unknown tag fails.
        if (o.contains(QStringLiteral("$t"))) {
            const QString tag = o.value(QStringLiteral("$t")).toString();
            const QJsonValue tv = o.value(QStringLiteral("v"));
            if (tag == QLatin1String("colour")) {
                const QColor c = colourFromString(tv.toString());
                if (!c.isValid())
                    return fail(path, typeError("a colour"));
                out = c;
                return true;
            }
            double a, b;
            if (tag == QLatin1String("size") || tag == QLatin1String("point")) {
                if (!twoNumbers(tv, a, b, kMaximumCoordinate))
                    return fail(path, typeError("two numbers"));
                out =
                    tag == QLatin1String("size") ? QVariant(QSizeF(a, b)) : QVariant(QPointF(a, b));
                return true;
            }
            // "rect" is [x, y, width, height], all four within the coordinate limit; a negative
            // width or height is accepted.
            if (tag == QLatin1String("rect")) {
                const QJsonArray r = tv.toArray();
                if (r.size() != 4
                    || !twoNumbers(QJsonArray{r.at(0), r.at(1)}, a, b, kMaximumCoordinate))
                    return fail(path, typeError("four numbers"));
                double w, h;
                if (!twoNumbers(QJsonArray{r.at(2), r.at(3)}, w, h, kMaximumCoordinate))
                    return fail(path, typeError("four numbers"));
                out = QRectF(a, b, w, h);
                return true;
            }
            if (tag == QLatin1String("data")) {
                if (!tv.isString())
                    return fail(path, typeError("base64 data"));
                out = QByteArray::fromBase64(tv.toString().toLatin1());
                return true;
            }
            if (tag == QLatin1String("date")) {
                const QDateTime date = QDateTime::fromString(tv.toString(), Qt::ISODateWithMs);
                if (!date.isValid())
                    return fail(path, typeError("an ISO date"));
                out = date;
                return true;
            }
            // The value is wrapped in a one-member object so that readStyle's lookup and errors
            // serve here too.
            if (tag == QLatin1String("style")) {
                VRStyleRef style;
                if (!readStyle(QJsonObject{{QStringLiteral("v"), tv}}, QStringLiteral("v"), path,
                               style))
                    return false;
                out = QVariant::fromValue(style);
                return true;
            }
            // Ahead, an embedded object whose class is not read ahead fails here, and its record
            // is left to the reading thread.
            if (tag == QLatin1String("object")) {
                auto object = readObject(tv, path + QStringLiteral(".v"));
                if (!object)
                    return false;
                out = QVariant::fromValue(object);
                return true;
            }
            return fail(path, QStringLiteral("unknown value tag \"%1\"").arg(tag.left(40)));
        }
        QVariantMap map;
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
            QVariant item;
            if (!readValue(it.value(), child(path, it.key()), item, depth + 1))
                return false;
            const QString read = it.key();
            // A leading "$$" loses one '$', so a plain key can begin with '$' without being taken
            // for a tag: "$$t" reads as the key "$t".
            const QString key = read.startsWith(QLatin1String("$$")) ? read.mid(1) : read;
            const auto known = m_keys.constFind(key);
            // Keys go through m_keys, so equal keys across all maps share one QString.
            map.insert(known != m_keys.cend() ? *known : *m_keys.insert(key), item);
        }
        out = map;
        return true;
    }
    case QJsonValue::Undefined: break;
    }
    return fail(path, typeError("a value"));
}
