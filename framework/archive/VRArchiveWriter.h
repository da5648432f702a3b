#pragma once

#include "framework/archive/VRArchiveWriterMemory.h"
#include "framework/archive/VRJsonStreamWriter.h"
#include "framework/base/VRTypes.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QVariant>

#include <atomic>
#include <memory>
#include <vector>

class VRJsonWriter;

// A bound on a document's text being written, shared by the writers of its parts: once the text
// is sure to pass `bytes` (`passed` is set, by whoever hands the text on, by the parts as they
// write, or by the writer of `text` itself), no more records are written and the text is not the
// one meant: a write that is refused for its size stops there, rather than run to its end to
// learn it.
struct VRWriteLimit {
    qint64 bytes = 0;
    std::atomic<bool> passed{false};
    const VRJsonStreamWriter *text = nullptr; // the document's text, when written on this thread
};

// Writes object records of the native format as they are visited: it numbers objects (uids)
// so references survive, and collects every style and image once for the file's shared
// tables. Style records are written into the style table's text as they are first met.
class VRArchiveWriter
{
public:
    VRArchiveWriter();
    ~VRArchiveWriter();
    VRArchiveWriter(const VRArchiveWriter &) = delete;
    VRArchiveWriter &operator=(const VRArchiveWriter &) = delete;

    // Writes no more records once `limit` is passed (null: no limit).
    void setLimit(VRWriteLimit *limit) { m_limit = limit; }
    bool passedLimit() const { return m_limit && m_limit->passed.load(std::memory_order_relaxed); }

    // The full record of an object as the next value (its class writes its own fields).
    void writeObject(VRJsonWriter &out, const VRDrawableObject &object);
    // An array of object records as the next value; null entries are left out.
    void writeObjects(VRJsonWriter &out, const VRObjectList &objects);
    // The same array, the text the same byte for byte; a long list is written in parts on
    // worker threads, each part into its own text, and the parts are joined in order.
    void writeObjectsInParts(VRJsonStreamWriter &out, const VRObjectList &objects);
    // From this many objects on, writeObjectsInParts uses worker threads.
    static constexpr qsizetype kPartsThreshold = 512;
    // The uid of an object, given on first use.
    qint64 uidOf(const VRDrawableObject *object);
    // The style's key as the next value (null without a style); the style's record joins the
    // table. Two style objects carrying the same key (copies read back from the pasteboard
    // keep theirs) are two records: the second is written under a new key, so neither look is
    // lost. An object's own style that is neither sharable, registered nor locked is written
    // under a key made from its look (keyedByLook): objects whose styles look alike name one
    // record, as a reader gives each object but the first that names it a copy of its own.
    // The key is the same for the same look in every write, so a document read and written
    // again is written as it was.
    void writeStyleReference(VRJsonWriter &out, const VRStyleRef &style, bool objectsOwn = false);
    static bool keyedByLook(const VRStyle &style);
    // The sha1 of the image; its PNG joins the image table.
    QString imageReference(const QImage &image);
    // Puts encoded picture data into the image table as it was read, under its key.
    QString keepImageData(const QString &key, const QString &encoded);

    // The style table as JSON text (an array); call once, after every object is written.
    QByteArray takeStylesText();
    // The same table written as the next value of `out`, straight from where its records were
    // written; call once, instead.
    void writeStylesTable(VRJsonStreamWriter &out);
    // The bytes writeStylesTable adds to a text.
    qsizetype stylesTableSize() const;
    QJsonObject &imagesTable() { return m_images; }

    // A value of the native format (tagged colours, sizes, styles, objects ...).
    static void writeValue(VRJsonWriter &out, const QVariant &value,
                           VRArchiveWriter *writer = nullptr);
    static void writeMap(VRJsonWriter &out, const QVariantMap &map,
                         VRArchiveWriter *writer = nullptr);
    static QString colour(const QColor &colour);
    static void writeFont(VRJsonWriter &out, const QFont &font);

private:
    class Part;
    struct PartsWriting;
    // The writer's tables, kept from one write to the next.
    using Tables = VRArchiveWriterMemory;
    using Reference = VRArchiveWriterMemory::Reference;
    using StyleRecord = VRArchiveWriterMemory::StyleRecord;
    // A writer of one part: uids and style keys are decided when the parts are joined, so it
    // writes markers for them and keeps what each marker stands for.
    VRArchiveWriter(VRJsonStreamWriter *partText, qsizetype styleRoom);

    // The steps of writeObjectsInParts. Marks the objects that must be written on this thread
    // (placeObjects' `here`), and answers how many there are.
    qsizetype markObjectsWrittenHere(const VRObjectList &objects);
    // Part 0 holds the objects that must be written on this thread, part 1 this thread's share
    // of the rest, the others the workers' shares. Each part holds its objects in list order.
    std::vector<std::unique_ptr<Part>> makeParts(qsizetype hereCount, qsizetype share,
                                                 int workers) const;
    // Writes every object into its part, on this thread and the workers, the workers and this
    // thread's share taking the objects a chunk at a time; false when another job has the
    // workers (nothing written) or a part's writing failed on one.
    bool writeParts(PartsWriting &writing, qsizetype hereCount, qsizetype share);
    // Writes chunks of the objects not kept to this thread into part p until none is left.
    void writeShare(PartsWriting &writing, int p, qsizetype share);
    // Writes the objects of the chunk from `first` on (those kept to this thread, or the others)
    // into part p, counting them against the limit.
    void writeChunk(PartsWriting &writing, int p, qsizetype first, bool hereOnly);
    void writeInPart(Part &part, int p, const VRDrawableObject &object, Tables::Placed &slot);
    // Under a limit, the parts count what they wrote, a chunk at a time, against what is left of
    // it: what the joined text takes at least, their texts with each marker as one byte (the
    // shortest a uid is).
    void countAgainstLimit(PartsWriting &writing, QByteArrayView written);
    // Joins the parts' texts in list order as the next value of `out`: `total` bytes of them,
    // with `styles` bytes of style records.
    void joinParts(VRJsonStreamWriter &out, const VRObjectList &objects,
                   const std::vector<std::unique_ptr<Part>> &parts, qsizetype total,
                   qsizetype styles);
    void joinRecords(VRJsonStreamWriter &out, const VRObjectList &objects,
                     const std::vector<std::unique_ptr<Part>> &parts);
    // The parts' images join the writer's, and the parts are kept, with their style records,
    // until the style table is written; their texts are given back.
    void keepParts(std::vector<std::unique_ptr<Part>> &parts);

    quint32 referenceTo(const void *target, bool style);
    // What a part's reference is in the joined text: a uid, or a style's key (its record then
    // joins the style table).
    void resolve(const VRArchiveWriter &part, const Reference &reference, QByteArray &text);
    void writePartStyleReference(VRJsonWriter &out, const VRStyleRef &style, bool objectsOwn);
    // Puts the key made from the look of the style record written into `styles` from `begin` on
    // into the record, and answers it (empty for a record without a key).
    static QString keyRecordByLook(VRJsonStreamWriter &styles, qsizetype begin);
    // The entry of the table under `key`, or -1; and the record written for an entry.
    qint64 entryOfKey(const QString &key, quint32 hash) const;
    QByteArrayView recordOf(qint64 entry) const;
    // The style of a record under a key made from its look shares the entry of a record that
    // is the same, byte for byte; true if there is one.
    bool shareRecord(const VRStyle *style, const QString &key, quint32 hash, QByteArrayView record);
    // A second style under a key already in the table is written under a new key, returned.
    QString writeRenamedStyleRecord(const VRStyle &style);
    // The style record just written into m_styles from `begin` on joins the table.
    void addOwnStyleRecord(qsizetype begin);
    // m_styles, borrowed when the first record is written into it: a writer of a document
    // whose long lists are written in parts may write none there.
    VRJsonStreamWriter &styleText();

    qsizetype m_styleBytes = 0;
    std::vector<std::unique_ptr<Part>> m_parts;

    // The uids given, the styles written with their keys, a part's references and the style
    // records: filled in memory kept from one write to the next.
    std::unique_ptr<Tables> m_tables;
    // The key a style was written under, or null.
    const QString *keyOfStyle(const VRStyle *style) const;
    // What the index of keys written files a key under.
    static quint32 keyHashOf(const QString &key);
    bool isKeyWritten(const QString &key, quint32 hash) const;
    bool isKeyWritten(const QString &key) const { return isKeyWritten(key, keyHashOf(key)); }
    void addWrittenStyle(const VRStyle *style, const QString &key, quint32 hash);
    void addWrittenStyle(const VRStyle *style, const QString &key)
    {
        addWrittenStyle(style, key, keyHashOf(key));
    }
    VRJsonStreamWriter m_styles;
    bool m_stylesTaken = false;
    QJsonObject m_images;
    qint64 m_nextUid = 1;
    VRJsonStreamWriter *m_partText = nullptr;
    bool m_partFailed = false;
    VRWriteLimit *m_limit = nullptr;
};
