#include "framework/archive/VRArchiveWriter.h"

#include "framework/archive/VRHashIndex.h"
#include "framework/archive/VRJsonWriter.h"
#include "framework/base/VRParkedWorkers.h"
#include "framework/model/QntConnector.h"
#include "framework/model/VRDrawableObject.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRShapeGroup.h"
#include "framework/styles/VRStyle.h"
#include "framework/styles/VRStyleCoding.h"
#include "platform/WriteProgress.h"

#include <QDateTime>
#include <QRectF>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <functional>
#include <system_error>

namespace {

// Connectors compare the styles of their parts with ones built from the drawing's notation,
// which is not safe off the main thread; they, and groups holding one, are written there.
bool writesOnAnyThread(const VRDrawableObject &object)
{
    if (object.isKindOf<QntConnector>()) {
        const VRDrawing *drawing = object.drawing();
        return !drawing || drawing->currentNotationPath().isEmpty();
    }
    if (object.isKindOf<VRShapeGroup>()) {
        for (const VRObjectRef &member : static_cast<const VRShapeGroup &>(object).groupObjects())
            if (member && !writesOnAnyThread(*member))
                return false;
    }
    return true;
}

// The parts of long lists are written on the program's parked workers (VRParkedWorkers), one
// part each, and one on this thread: a save starts no thread, and each keeps its memory from
// one to the next.
VRParkedWorkers &partWorkers()
{
    return VRParkedWorkers::shared();
}

// The objects of a long list are handed to the threads writing its parts this many at a time.
constexpr qsizetype kChunk = 64;

// The value of a style record's key (its fields are in key order: "class", then "key", come
// first), escapes as written; null without one.
QByteArrayView keyOfRecord(QByteArrayView record)
{
    static constexpr QByteArrayView field("\"key\":\"");
    const qsizetype at = record.indexOf(field);
    if (at < 0)
        return {};
    const qsizetype from = at + field.size();
    qsizetype end = from;
    while (end < record.size() && record[end] != '"')
        end += record[end] == '\\' ? 2 : 1;
    if (end >= record.size())
        return {};
    return record.sliced(from, end - from);
}

} // namespace

// One part of a long list: its text, its own writer, and the texts its markers stand for once
// they are decided (in the order the references were made).
class VRArchiveWriter::Part
{
public:
    // Its style records get half the room: where every object has a style of its own they take
    // about three fifths as much as the objects, the room is about twice what the part writes,
    // and growing them record by record would copy them again and again into fresh memory.
    explicit Part(qsizetype room)
        : text(room > 0 ? VRArchiveWriterMemory::borrowText(room) : VRJsonStreamWriter())
        , writer(&text, room / 2)
    {
        text.reserve(room);
    }
    ~Part() { VRArchiveWriterMemory::giveBackText(std::move(text)); }

    VRJsonStreamWriter text;
    VRArchiveWriter writer;

    QByteArrayView resolvedText(quint32 index) const
    {
        const Tables &tables = *writer.m_tables;
        if (index >= tables.resolvedEnds.size())
            return QByteArrayView("null");
        const qsizetype begin = index == 0 ? 0 : tables.resolvedEnds[index - 1];
        return QByteArrayView(tables.resolved.constData() + begin,
                              tables.resolvedEnds[index] - begin);
    }
};

// What the threads writing the parts of a list share.
struct VRArchiveWriter::PartsWriting {
    const VRObjectList &objects;
    std::vector<std::unique_ptr<Part>> &parts;
    qint64 left = 0; // of the limit, for the joined text
    std::atomic<qint64> wrote{0};
    std::atomic<qsizetype> next{0}; // the first object of the next chunk of the shares
};

// Style records follow one another in m_styles without an array around them: the table is
// made of them, and of the records of the parts, when it is written.
VRArchiveWriter::VRArchiveWriter()
    : m_tables(Tables::borrow(false))
{
}

// A part with nothing to write (no objects kept to the calling thread) borrows nothing.
VRArchiveWriter::VRArchiveWriter(VRJsonStreamWriter *partText, qsizetype styleRoom)
    : m_tables(styleRoom > 0 ? Tables::borrow(true) : std::make_unique<Tables>())
    , m_styles(styleRoom > 0 ? VRArchiveWriterMemory::borrowText(styleRoom) : VRJsonStreamWriter())
    , m_partText(partText)
{
    m_styles.reserve(styleRoom);
}

VRArchiveWriter::~VRArchiveWriter()
{
    m_parts.clear();
    VRArchiveWriterMemory::giveBackText(std::move(m_styles));
    Tables::giveBack(std::move(m_tables), m_partText != nullptr);
}

VRJsonStreamWriter &VRArchiveWriter::styleText()
{
    if (m_styles.capacity() == 0 && m_styles.size() == 0)
        m_styles = VRArchiveWriterMemory::borrowText(0);
    return m_styles;
}

void VRArchiveWriter::writeObject(VRJsonWriter &out, const VRDrawableObject &object)
{
    out.beginObject();
    object.writeRecord(out, *this);
    out.end();
    // A large document takes a while: each record shows the write is moving.
    WriteProgress::note();
}

void VRArchiveWriter::writeObjects(VRJsonWriter &out, const VRObjectList &objects)
{
    out.beginArray();
    // The document's text written here is held until a room of it is full: its size is looked
    // at record by record.
    const bool documentText =
        m_limit && m_limit->text && static_cast<const VRJsonWriter *>(m_limit->text) == &out;
    for (const auto &o : objects) {
        if (documentText && m_limit->text->written() > m_limit->bytes)
            m_limit->passed.store(true, std::memory_order_relaxed);
        if (passedLimit())
            break;
        if (o)
            writeObject(out, *o);
    }
    out.end();
}

void VRArchiveWriter::writeObjectsInParts(VRJsonStreamWriter &out, const VRObjectList &objects)
{
    VRParkedWorkers &pool = partWorkers();
    const int workers = pool.count();
    if (m_partText || objects.size() < kPartsThreshold || workers == 0 || passedLimit()) {
        writeObjects(out, objects);
        return;
    }
    const qsizetype hereCount = markObjectsWrittenHere(objects);
    const qsizetype share = (objects.size() - hereCount) / (workers + 1);
    std::vector<std::unique_ptr<Part>> parts = makeParts(hereCount, share, workers);
    PartsWriting writing{objects, parts, m_limit ? m_limit->bytes - out.written() : 0};
    if (!writeParts(writing, hereCount, share)) {
        // Another job has the workers, or a part's writing failed on one: this list is written
        // on this thread alone.
        writeObjects(out, objects);
        return;
    }
    if (passedLimit()) {
        // Refused for its size: the parts are not joined.
        out.beginArray();
        out.end();
        return;
    }
    qsizetype total = 0, styles = 0;
    for (const auto &part : parts) {
        if (part->writer.m_partFailed) {
            writeObjects(out, objects);
            return;
        }
        total += part->text.size();
        styles += part->writer.m_styles.size();
    }
    joinParts(out, objects, parts, total, styles);
    // The document's text is about the objects with their style records.
    VRArchiveWriterMemory::allowRoomFor(out.written() + styles);
    keepParts(parts);
}

qsizetype VRArchiveWriter::markObjectsWrittenHere(const VRObjectList &objects)
{
    const qsizetype count = objects.size();
    m_tables->placeObjects(size_t(count));
    std::vector<char> &here = m_tables->here;
    qsizetype hereCount = 0;
    for (qsizetype i = 0; i < count; ++i) {
        here[size_t(i)] = objects.at(i) && !writesOnAnyThread(*objects.at(i)) ? 1 : 0;
        hereCount += here[size_t(i)] ? 1 : 0;
    }
    return hereCount;
}

std::vector<std::unique_ptr<VRArchiveWriter::Part>>
VRArchiveWriter::makeParts(qsizetype hereCount, qsizetype share, int workers) const
{
    // Room for about twice a part's share at a kilobyte per record; room never written costs
    // no memory, and the parts then rarely grow.
    std::vector<std::unique_ptr<Part>> parts;
    parts.push_back(std::make_unique<Part>(hereCount * 2048));
    for (int k = 0; k < workers + 1; ++k)
        parts.push_back(std::make_unique<Part>(share * 2048));
    for (auto &part : parts)
        part->writer.m_limit = m_limit;
    return parts;
}

bool VRArchiveWriter::writeParts(PartsWriting &writing, qsizetype hereCount, qsizetype share)
{
    const qsizetype count = writing.objects.size();
    const std::function<void(int)> job = [&](int k) { writeShare(writing, k + 2, share); };
    return partWorkers().run(job, [&] {
        writing.parts[0]->writer.m_tables->makeRoomForReferences(hereCount);
        for (qsizetype first = 0; first < count && !passedLimit(); first += kChunk)
            writeChunk(writing, 0, first, true);
        writeShare(writing, 1, share);
    }) == VRParkedWorkers::Outcome::Done;
}

void VRArchiveWriter::writeShare(PartsWriting &writing, int p, qsizetype share)
{
    writing.parts[size_t(p)]->writer.m_tables->makeRoomForReferences(share);
    for (;;) {
        const qsizetype first = writing.next.fetch_add(kChunk);
        if (first >= writing.objects.size() || passedLimit())
            return;
        writeChunk(writing, p, first, false);
    }
}

void VRArchiveWriter::writeChunk(PartsWriting &writing, int p, qsizetype first, bool hereOnly)
{
    Part &part = *writing.parts[size_t(p)];
    const std::vector<char> &here = m_tables->here;
    const qsizetype last = std::min(writing.objects.size(), first + kChunk);
    const qsizetype before = part.text.size();
    for (qsizetype i = first; i < last && !passedLimit(); ++i)
        if (writing.objects.at(i) && bool(here[size_t(i)]) == hereOnly)
            writeInPart(part, p, *writing.objects.at(i), m_tables->placed[size_t(i)]);
    countAgainstLimit(writing, part.text.text().sliced(before));
}

void VRArchiveWriter::writeInPart(Part &part, int p, const VRDrawableObject &object,
                                  Tables::Placed &slot)
{
    slot.part = p;
    slot.begin = part.text.size();
    part.writer.writeObject(part.text, object);
    slot.end = part.text.size();
    slot.references = part.writer.m_tables->references.size();
}

void VRArchiveWriter::countAgainstLimit(PartsWriting &writing, QByteArrayView written)
{
    if (!m_limit)
        return;
    const auto markers = std::count(written.begin(), written.end(), VRJsonStreamWriter::kMarker);
    const qint64 sure = written.size() - qint64(markers) * (VRJsonStreamWriter::kMarkerSize - 1);
    if (writing.wrote.fetch_add(sure, std::memory_order_relaxed) + sure > writing.left)
        m_limit->passed.store(true, std::memory_order_relaxed);
}

void VRArchiveWriter::joinParts(VRJsonStreamWriter &out, const VRObjectList &objects,
                                const std::vector<std::unique_ptr<Part>> &parts, qsizetype total,
                                qsizetype styles)
{
    // Joined in list order: each record's new references are decided as serial writing would
    // have decided them, then its text is copied with its markers replaced. A text held whole
    // gets room for the style records met on the way too, which a document's text takes at its
    // end: making room then would copy the whole text once more. (A text handed on as it is
    // written keeps to its room.)
    out.reserve(out.size() + total + total / 16 + styles + 1024);
    // The tables this thread fills as it joins get their room first.
    std::vector<Tables *> tablesOfParts;
    for (const auto &part : parts)
        tablesOfParts.push_back(part->writer.m_tables.get());
    VRParkedWorkers &pool = partWorkers();
    m_tables->makeRoomToJoin(tablesOfParts, pool);
    // While this thread joins the parts, the workers have the system put memory under the room
    // the joined text and its style records take, and under the room of the texts the parts'
    // references resolve to, a slice each in turn: met for the first time (in a first save, all
    // of it) each page cost this thread a fault and its zeroing, on the way of the save. Memory
    // already there costs them a look at its page tables.
    const std::vector<QByteArrayView> rooms = Tables::roomToJoinInto(
        out.freeRoom().first(std::min(out.freeRoom().size(), total + styles)), tablesOfParts);
    const int workers = pool.count();
    const std::function<void(int)> faultIn = [&](int k) { Tables::faultIn(rooms, k, workers); };
    const auto join = [&] { joinRecords(out, objects, parts); };
    if (pool.run(faultIn, join) == VRParkedWorkers::Outcome::NotRun)
        join();
}

void VRArchiveWriter::joinRecords(VRJsonStreamWriter &out, const VRObjectList &objects,
                                  const std::vector<std::unique_ptr<Part>> &parts)
{
    out.beginArray();
    for (qsizetype i = 0; i < objects.size() && !passedLimit(); ++i) {
        if (!objects.at(i))
            continue;
        const Tables::Placed &slot = m_tables->placed[size_t(i)];
        Part &part = *parts[size_t(slot.part)];
        Tables &partTables = *part.writer.m_tables;
        while (partTables.resolvedEnds.size() < slot.references) {
            resolve(part.writer, partTables.references[partTables.resolvedEnds.size()],
                    partTables.resolved);
            partTables.resolvedEnds.push_back(partTables.resolved.size());
        }
        out.rawValueResolvingMarkers(part.text.text().sliced(slot.begin, slot.end - slot.begin),
                                     [&part](quint32 index) { return part.resolvedText(index); });
        // The joining is a second pass over every record (its styles written on the way): it
        // shows the write is moving as the first did.
        WriteProgress::note();
    }
    out.end();
}

void VRArchiveWriter::keepParts(std::vector<std::unique_ptr<Part>> &parts)
{
    for (auto &part : parts) {
        const QJsonObject &images = part->writer.m_images;
        for (auto it = images.constBegin(); it != images.constEnd(); ++it)
            if (!m_images.contains(it.key()))
                m_images.insert(it.key(), it.value());
        // Its style records stay where they are until the table is written; its text goes.
        VRArchiveWriterMemory::giveBackText(std::move(part->text));
        m_parts.push_back(std::move(part));
    }
}

quint32 VRArchiveWriter::referenceTo(const void *target, bool style)
{
    Tables &tables = *m_tables;
    if (const qint64 *index = tables.referenceOf.find(VRHashIndex::hashOf(target)))
        return quint32(*index);
    const auto index = quint32(tables.references.size());
    Reference reference;
    reference.target = target;
    reference.style = style;
    Tables::appendInPlace(tables.references, reference);
    tables.referenceOf.insert(VRHashIndex::hashOf(target), index);
    return index;
}

const QString *VRArchiveWriter::keyOfStyle(const VRStyle *style) const
{
    const qint64 *entry = m_tables->styleAt.find(VRHashIndex::hashOf(style));
    return entry ? &m_tables->keys[size_t(*entry)] : nullptr;
}

quint32 VRArchiveWriter::keyHashOf(const QString &key)
{
    return quint32(qHash(key, 0));
}

bool VRArchiveWriter::isKeyWritten(const QString &key, quint32 hash) const
{
    const std::vector<QString> &keys = m_tables->keys;
    return m_tables->keyed.find(hash, [&](qint64 entry) { return keys[size_t(entry)] == key; })
           != nullptr;
}

void VRArchiveWriter::addWrittenStyle(const VRStyle *style, const QString &key, quint32 hash)
{
    Tables &tables = *m_tables;
    const auto entry = qint64(tables.keys.size());
    tables.keys.push_back(key);
    tables.styleAt.insert(VRHashIndex::hashOf(style), entry);
    tables.keyed.insert(hash, entry);
}

void VRArchiveWriter::resolve(const VRArchiveWriter &part, const Reference &reference,
                              QByteArray &text)
{
    if (!reference.style) {
        char digits[24];
        const qint64 uid = uidOf(static_cast<const VRDrawableObject *>(reference.target));
        text.append(digits, std::to_chars(digits, digits + sizeof digits, uid).ptr - digits);
        return;
    }
    const auto *style = static_cast<const VRStyle *>(reference.target);
    if (const QString *written = keyOfStyle(style)) {
        VRJsonStreamWriter::appendString(text, *written);
        return;
    }
    // The part hashed the style's key as it wrote the record.
    const QByteArrayView record = part.m_styles.text().sliced(
        reference.recordBegin, reference.recordEnd - reference.recordBegin);
    QString key = reference.byLook ? QString::fromLatin1(keyOfRecord(record)) : style->uniqueKey();
    quint32 hash = reference.keyHash;
    if (reference.byLook && shareRecord(style, key, hash, record)) {
        VRJsonStreamWriter::appendString(text, key);
        return;
    }
    if (isKeyWritten(key, hash)) {
        key = writeRenamedStyleRecord(*style);
        hash = keyHashOf(key);
    } else {
        m_tables->styleRecords.push_back(
            {&part.m_styles, reference.recordBegin, reference.recordEnd});
        m_styleBytes += reference.recordEnd - reference.recordBegin;
    }
    addWrittenStyle(style, key, hash);
    VRJsonStreamWriter::appendString(text, key);
}

bool VRArchiveWriter::keyedByLook(const VRStyle &style)
{
    return !style.isStyleSharable() && !style.isStyleRegistered() && !style.isLocked();
}

QString VRArchiveWriter::keyRecordByLook(VRJsonStreamWriter &styles, qsizetype begin)
{
    const QByteArrayView record = styles.text().sliced(begin);
    const QByteArrayView key = keyOfRecord(record);
    if (key.data() == nullptr)
        return QString();
    const qsizetype from = key.data() - record.data();
    QByteArray text;
    text.reserve(record.size() + 40);
    text.append(record.first(from)).append(record.sliced(from + key.size()));
    // The look: the record without its key.
    static const QUuid kLooks(QStringLiteral("{3d7a9c41-2b86-4e0f-8c15-a94e6b2f7d38}"));
    const QString made = QUuid::createUuidV5(kLooks, text).toString(QUuid::WithoutBraces).toUpper();
    const QByteArray madeText = made.toLatin1();
    if (key != QByteArrayView(madeText)) {
        text.insert(from, madeText);
        styles.truncate(begin);
        styles.rawValue(text);
    }
    return made;
}

qint64 VRArchiveWriter::entryOfKey(const QString &key, quint32 hash) const
{
    const std::vector<QString> &keys = m_tables->keys;
    const qint64 *entry =
        m_tables->keyed.find(hash, [&](qint64 e) { return keys[size_t(e)] == key; });
    return entry ? *entry : -1;
}

QByteArrayView VRArchiveWriter::recordOf(qint64 entry) const
{
    const StyleRecord &written = m_tables->styleRecords[size_t(entry)];
    return written.text->text().sliced(written.begin, written.end - written.begin);
}

bool VRArchiveWriter::shareRecord(const VRStyle *style, const QString &key, quint32 hash,
                                  QByteArrayView record)
{
    const qint64 entry = entryOfKey(key, hash);
    if (entry < 0 || recordOf(entry) != record)
        return false;
    m_tables->styleAt.insert(VRHashIndex::hashOf(style), entry);
    return true;
}

QString VRArchiveWriter::writeRenamedStyleRecord(const VRStyle &style)
{
    QJsonObject record = style.toJson(m_images);
    // A second style under a key already written (a pasted copy keeps its original's key) is
    // written under a key made from that key and a count, the first not written yet: the same
    // drawing is written as the same text every time.
    static const QUuid kRenamedStyles(QStringLiteral("{6f1c2f9e-58a4-4c1b-9a51-0d3e7b2c5a10}"));
    QString key;
    for (int n = 1; key.isEmpty() || isKeyWritten(key); ++n)
        key = QUuid::createUuidV5(kRenamedStyles,
                                  style.uniqueKey() + QLatin1Char('/') + QString::number(n))
                  .toString(QUuid::WithoutBraces)
                  .toUpper();
    record.insert(QStringLiteral("key"), key);
    VRJsonStreamWriter &styles = styleText();
    const qsizetype begin = styles.size();
    styles.value(QJsonValue(record));
    addOwnStyleRecord(begin);
    return key;
}

void VRArchiveWriter::addOwnStyleRecord(qsizetype begin)
{
    m_tables->styleRecords.push_back({&m_styles, begin, m_styles.size()});
    m_styleBytes += m_styles.size() - begin;
}

qint64 VRArchiveWriter::uidOf(const VRDrawableObject *object)
{
    if (m_partText) {
        // The record writes the number next: it is written as a marker, decided when joined.
        const quint32 index = referenceTo(object, false);
        const qint64 standIn = -1 - qint64(index);
        m_partText->markNextInteger(index, standIn);
        return standIn;
    }
    if (const qint64 *uid = m_tables->uids.find(VRHashIndex::hashOf(object)))
        return *uid;
    const qint64 uid = m_nextUid++;
    m_tables->uids.insert(VRHashIndex::hashOf(object), uid);
    return uid;
}

void VRArchiveWriter::writeStyleReference(VRJsonWriter &out, const VRStyleRef &style,
                                          bool objectsOwn)
{
    if (!style) {
        out.null();
        return;
    }
    if (m_partText) {
        writePartStyleReference(out, style, objectsOwn);
        return;
    }
    if (const QString *written = keyOfStyle(style.get())) {
        out.value(*written);
        return;
    }
    QString key = style->uniqueKey();
    if (key.isEmpty()) {
        out.null();
        return;
    }
    Q_ASSERT(!m_stylesTaken);
    if (objectsOwn && keyedByLook(*style)) {
        VRJsonStreamWriter &styles = styleText();
        const qsizetype begin = styles.size();
        style->writeRecord(styles, m_images);
        const QString made = keyRecordByLook(styles, begin);
        if (!made.isEmpty()) {
            const quint32 hash = keyHashOf(made);
            if (shareRecord(style.get(), made, hash, styles.text().sliced(begin))) {
                styles.truncate(begin);
                out.value(made);
                return;
            }
            if (!isKeyWritten(made, hash)) {
                addOwnStyleRecord(begin);
                addWrittenStyle(style.get(), made, hash);
                out.value(made);
                return;
            }
        }
        styles.truncate(begin);
        if (!made.isEmpty()) {
            // Another record has that key (a style made sharable after it was read): this one
            // is written under a new key, as the parts do.
            key = writeRenamedStyleRecord(*style);
            addWrittenStyle(style.get(), key);
            out.value(key);
            return;
        }
    }
    if (isKeyWritten(key)) {
        key = writeRenamedStyleRecord(*style);
    } else {
        VRJsonStreamWriter &styles = styleText();
        const qsizetype begin = styles.size();
        style->writeRecord(styles, m_images);
        addOwnStyleRecord(begin);
    }
    addWrittenStyle(style.get(), key);
    out.value(key);
}

void VRArchiveWriter::writePartStyleReference(VRJsonWriter &out, const VRStyleRef &style,
                                              bool objectsOwn)
{
    if (&out != m_partText) {
        m_partFailed = true; // a record written elsewhere: the list is written whole instead
        out.null();
        return;
    }
    if (const qint64 *index = m_tables->referenceOf.find(VRHashIndex::hashOf(style.get()))) {
        m_partText->marker(quint32(*index));
        return;
    }
    const QString key = style->uniqueKey();
    if (key.isEmpty()) {
        out.null();
        return;
    }
    // The record is written now; it joins the table if the style is new when the parts join.
    const qsizetype begin = m_styles.size();
    style->writeRecord(m_styles, m_images);
    const QString made =
        objectsOwn && keyedByLook(*style) ? keyRecordByLook(m_styles, begin) : QString();
    const quint32 index = referenceTo(style.get(), true);
    Reference &reference = m_tables->references[index];
    reference.recordBegin = begin;
    reference.recordEnd = m_styles.size();
    reference.byLook = !made.isEmpty();
    reference.keyHash = keyHashOf(made.isEmpty() ? key : made);
    m_partText->marker(index);
}

QByteArray VRArchiveWriter::takeStylesText()
{
    VRJsonStreamWriter table;
    table.reserve(stylesTableSize());
    writeStylesTable(table);
    return table.take();
}

qsizetype VRArchiveWriter::stylesTableSize() const
{
    return m_styleBytes + qsizetype(m_tables->styleRecords.size()) + 2;
}

void VRArchiveWriter::writeStylesTable(VRJsonStreamWriter &out)
{
    Q_ASSERT(!m_stylesTaken);
    m_stylesTaken = true;
    out.beginArray();
    for (const StyleRecord &record : m_tables->styleRecords) {
        out.rawValue(record.text->text().sliced(record.begin, record.end - record.begin));
        // A large table takes a while to copy: each record shows the write is moving.
        WriteProgress::note();
    }
    out.end();
}

QString VRArchiveWriter::imageReference(const QImage &image)
{
    // A style's pictures and the objects' share the one table, under the same keys.
    return VRStyleCoding::imageJson(image, m_images).toString();
}

QString VRArchiveWriter::keepImageData(const QString &key, const QString &encoded)
{
    if (!m_images.contains(key))
        m_images.insert(key, encoded);
    return key;
}

QString VRArchiveWriter::colour(const QColor &c)
{
    if (!c.isValid())
        return QString();
    const QColor rgb = c.toRgb();
    static const char hex[] = "0123456789ABCDEF";
    const int channels[4] = {rgb.red(), rgb.green(), rgb.blue(), rgb.alpha()};
    QString text(9, QLatin1Char('#'));
    QChar *p = text.data() + 1;
    for (const int channel : channels) {
        *p++ = QLatin1Char(hex[(channel >> 4) & 0xF]);
        *p++ = QLatin1Char(hex[channel & 0xF]);
    }
    return text;
}

void VRArchiveWriter::writeFont(VRJsonWriter &out, const QFont &f)
{
    out.beginObject();
    out.insert("bold", f.bold());
    out.insert("family", f.family());
    out.insert("italic", f.italic());
    out.insert("size", f.pointSizeF() > 0 ? f.pointSizeF() : double(f.pixelSize()));
    out.insert("underline", f.underline());
    out.end();
}

static void writeTagged(VRJsonWriter &out, const char *tag)
{
    out.beginObject();
    out.insert("$t", QLatin1String(tag));
    out.key(QLatin1String("v"));
}

void VRArchiveWriter::writeValue(VRJsonWriter &out, const QVariant &v, VRArchiveWriter *writer)
{
    if (!v.isValid() || v.isNull()) {
        out.null();
        return;
    }
    const QMetaType type = v.metaType();
    if (type == QMetaType::fromType<VRNull>()) {
        out.null();
        return;
    }
    switch (type.id()) {
    case QMetaType::Bool: out.value(v.toBool()); return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short: out.value(v.toLongLong()); return;
    case QMetaType::Double:
    case QMetaType::Float: out.value(v.toDouble()); return;
    case QMetaType::QString: out.value(v.toString()); return;
    case QMetaType::QByteArray:
        writeTagged(out, "data");
        out.value(QString::fromLatin1(v.toByteArray().toBase64()));
        out.end();
        return;
    case QMetaType::QDateTime:
        writeTagged(out, "date");
        out.value(v.toDateTime().toString(Qt::ISODateWithMs));
        out.end();
        return;
    case QMetaType::QColor:
        writeTagged(out, "colour");
        out.value(colour(v.value<QColor>()));
        out.end();
        return;
    case QMetaType::QSizeF:
    case QMetaType::QSize: {
        const QSizeF s = v.toSizeF();
        writeTagged(out, "size");
        out.numbers({s.width(), s.height()});
        out.end();
        return;
    }
    case QMetaType::QPointF:
    case QMetaType::QPoint: {
        const QPointF p = v.toPointF();
        writeTagged(out, "point");
        out.numbers({p.x(), p.y()});
        out.end();
        return;
    }
    case QMetaType::QRectF:
    case QMetaType::QRect: {
        const QRectF r = v.toRectF();
        writeTagged(out, "rect");
        out.numbers({r.x(), r.y(), r.width(), r.height()});
        out.end();
        return;
    }
    case QMetaType::QVariantMap: writeMap(out, v.toMap(), writer); return;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        out.beginArray();
        const QVariantList items = v.toList();
        for (const QVariant &item : items)
            writeValue(out, item, writer);
        out.end();
        return;
    }
    default: break;
    }
    if (type == QMetaType::fromType<VRStyleRef>()) {
        if (!writer) {
            out.null();
            return;
        }
        writeTagged(out, "style");
        writer->writeStyleReference(out, v.value<VRStyleRef>());
        out.end();
        return;
    }
    if (type == QMetaType::fromType<VRObjectRef>()) {
        const VRObjectRef object = v.value<VRObjectRef>();
        if (!writer || !object) {
            out.null();
            return;
        }
        writeTagged(out, "object");
        writer->writeObject(out, *object);
        out.end();
        return;
    }
    // Anything else has no stored form.
    out.null();
}

void VRArchiveWriter::writeMap(VRJsonWriter &out, const QVariantMap &m, VRArchiveWriter *writer)
{
    out.beginObject();
    for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
        if (it.key().startsWith(QLatin1Char('$')))
            out.key(QLatin1Char('$') + it.key());
        else
            out.key(it.key());
        writeValue(out, it.value(), writer);
    }
    out.end();
}
