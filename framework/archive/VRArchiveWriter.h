#pragma once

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

    // Texts are written into memory kept from earlier writes where there is some: a save then
    // neither asks the system for fresh memory nor fills it page by page. A borrowed writer is
    // empty: the kept one with the least room of at least `room` bytes, else the roomiest. One
    // given back is kept (up to a bound on what is kept in all) for the next.
    static VRJsonStreamWriter borrowText(qsizetype room);
    static void giveBackText(VRJsonStreamWriter &&text);
    // What is kept in all is bounded by the size of the last document written (three times,
    // or 64 MiB for smaller documents), counting what was written into each text kept:
    // kept texts beyond the bound are freed, the largest first.
    static void keepRoomFor(qsizetype documentSize);
    // The memory of the texts kept (what was written into them), in bytes.
    static qsizetype keptRoom();
    // The memory of the tables kept for the next write (uids, styles written, references), in
    // bytes. A writer fills its tables in memory an earlier write kept where there is some;
    // what is kept in all is bound by the size of the last document written (once, or 16 MiB
    // for smaller documents).
    static qsizetype keptTablesRoom();

private:
    class Part;
    struct Tables;
    // Tables of the writers of parts are kept apart from those of whole documents, each kind
    // for its own kind: their sizes differ, and one of a kind given to the other would grow.
    static std::unique_ptr<Tables> borrowTables(bool part);
    static void giveBackTables(std::unique_ptr<Tables> tables, bool part);
    // Raises the bounds on what is kept to those of a document of this size, letting go of
    // nothing: a list written in parts gives its texts and tables back before its document's
    // size is known, and the bound of the last document (or of none, in a first save) would
    // let go of what the next save of this one asks for again.
    static void allowRoomFor(qsizetype documentSize);
    static void boundKeptRoom(qsizetype documentSize, bool letGo);
    // A writer of one part: uids and style keys are decided when the parts are joined, so it
    // writes markers for them and keeps what each marker stands for.
    VRArchiveWriter(VRJsonStreamWriter *partText, qsizetype styleRoom);
    struct Reference {
        const void *target = nullptr; // the object numbered, or the style
        bool style = false;
        quint32 keyHash = 0;       // a style's: the hash of its key (keyHashOf)
        qsizetype recordBegin = 0; // the style's record in m_styles
        qsizetype recordEnd = 0;
        bool byLook = false; // the record is under a key made from its look
    };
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

    // The style table's records in order, each where it was written: in m_styles, or in the
    // style text of a part of a list written in parts (which the writer keeps until it is done),
    // so no record is copied before it goes into the document's text.
    struct StyleRecord {
        const VRJsonStreamWriter *text = nullptr;
        qsizetype begin = 0;
        qsizetype end = 0;
    };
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
    // Asks for the memory resolving `reference` will look at (the slots of the tables it looks
    // up, the style), some references ahead of resolving it.
    void prefetchResolving(const Reference &reference) const;
    VRJsonStreamWriter m_styles;
    bool m_stylesTaken = false;
    QJsonObject m_images;
    qint64 m_nextUid = 1;
    VRJsonStreamWriter *m_partText = nullptr;
    bool m_partFailed = false;
    VRWriteLimit *m_limit = nullptr;
};
