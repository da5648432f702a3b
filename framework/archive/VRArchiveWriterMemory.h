#pragma once

#include "framework/archive/VRHashIndex.h"
#include "framework/archive/VRJsonStreamWriter.h"
#include "framework/base/VRTypes.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <memory>
#include <vector>

class VRParkedWorkers;

// The tables an archive writer fills as it writes, and the memory it writes into. A writer owns
// its tables; emptied, they are kept with their memory for the next write, as are the texts
// written into: the tables and texts of a large document are megabytes, and made afresh each
// save their memory was asked of the system and zeroed by it page by page again (most of the
// page faults of a save of a 100,000-object document), and grown entry by entry. Memory met for
// the first time is put in place before it is written into. What each piece buys was measured
// on machines where a page fault costs 38-58 us, by switching it off alone: saves of a
// 10,000-object document after opening it, each in a fresh process (the first save, then a
// later one), medians of 5-7 interleaved runs at load 15-44, against 308-356 ms for a first
// save and 180-225 ms for a later one with every piece in place.
class VRArchiveWriterMemory
{
public:
    // What a writer of one part of a long list refers to by a marker: an object, numbered when
    // the parts are joined, or a style, with the record the part wrote for it.
    struct Reference {
        const void *target = nullptr; // the object numbered, or the style
        bool style = false;
        quint32 keyHash = 0;       // a style's: the hash of its key
        qsizetype recordBegin = 0; // the style's record in the part's style text
        qsizetype recordEnd = 0;
        bool byLook = false; // the record is under a key made from its look
    };
    // A record of the style table, where it was written: in the writer's own style text, or in
    // that of a part of a list written in parts (which the writer keeps until it is done), so no
    // record is copied before it goes into the document's text.
    struct StyleRecord {
        const VRJsonStreamWriter *text = nullptr;
        qsizetype begin = 0;
        qsizetype end = 0;
    };
    // Where an object of a list written in parts was written.
    struct Placed {
        int part = -1;
        qsizetype begin = 0;
        qsizetype end = 0;
        size_t references = 0; // the part's references made up to the end of this record
    };

    VRHashIndex uids;          // an object's address: its uid
    VRHashIndex styleAt;       // a style's address: its entry in `keys`
    VRHashIndex keyed;         // a key's hash: its entry in `keys`
    std::vector<QString> keys; // the keys written, in order
    std::vector<StyleRecord> styleRecords;

    // A part's references, and where each is (its address: its index).
    std::vector<Reference> references;
    VRHashIndex referenceOf;
    // A part's references resolved, one after another: the end of each.
    QByteArray resolved;
    std::vector<qsizetype> resolvedEnds;

    // Where each object of a list written in parts was written.
    std::vector<Placed> placed;
    std::vector<char> here; // the objects written on the calling thread

    // Empties the tables, keeping their memory.
    void clear();
    qsizetype memory() const;

    // Tables kept from an earlier write where there are some. Those of the writers of parts are
    // kept apart from those of whole documents, each kind for its own kind: their sizes differ,
    // and one of a kind given to the other would grow.
    static std::unique_ptr<VRArchiveWriterMemory> borrow(bool part);
    static void giveBack(std::unique_ptr<VRArchiveWriterMemory> tables, bool part);
    // The memory of the tables kept for the next write, in bytes: what is kept in all is bound
    // by the size of the last document written (once, or 16 MiB for smaller documents).
    static qsizetype keptTablesRoom();

    // Texts are written into memory kept from earlier writes where there is some: a save then
    // neither asks the system for fresh memory nor fills it page by page. A borrowed writer is
    // empty: the kept one with the least room of at least `room` bytes, else the roomiest. One
    // given back is kept (up to a bound on what is kept in all) for the next. Without these and
    // the kept tables a later save took 397 ms against 225 (4,029 page faults against 542).
    static VRJsonStreamWriter borrowText(qsizetype room);
    static void giveBackText(VRJsonStreamWriter &&text);
    // What is kept in all is bounded by the size of the last document written (three times,
    // or 64 MiB for smaller documents), counting what was written into each text kept:
    // kept texts beyond the bound are freed, the largest first.
    static void keepRoomFor(qsizetype documentSize);
    // Raises the bounds on what is kept to those of a document of this size, letting go of
    // nothing: a list written in parts gives its texts and tables back before its document's
    // size is known, and the bound of the last document (or of none, in a first save) would
    // let go of what the next save of this one asks for again.
    static void allowRoomFor(qsizetype documentSize);
    // The memory of the texts kept (what was written into them), in bytes.
    static qsizetype keptRoom();

    // Room for `count` items in all, in place before they are written. Without it a first save
    // took 495 ms against 356, a later one 295 against 225.
    template <typename T> static void reserveInPlace(std::vector<T> &items, size_t count)
    {
        if (count <= items.capacity())
            return;
        items.reserve(count);
        VRJsonStreamWriter::faultIn(QByteArrayView(reinterpret_cast<const char *>(items.data()),
                                                   qsizetype(items.capacity() * sizeof(T))));
    }
    // One more item, the list doubling its room as it would, the new room in place at once.
    template <typename T> static void appendInPlace(std::vector<T> &items, const T &item)
    {
        if (items.size() == items.capacity())
            reserveInPlace(items, std::max<size_t>(64, 2 * items.capacity()));
        items.push_back(item);
    }

    // Slots for a list of `count` objects written in parts, in place.
    void placeObjects(size_t count);
    // Room in a part's index of references for the records of `objects` objects at once.
    // Without it and appendInPlace a first save of 100,000 objects took 1,947 ms of CPU against
    // 1,729, a later one 1,594 against 1,434 (medians of 6 interleaved runs at load 8-17).
    void makeRoomForReferences(qsizetype objects);
    // Room in these tables, and in those of the parts, for what joining the parts adds: the
    // indexes of uids and styles on the workers, one each, the rest on this thread. All of it
    // here, a first save took 372 ms against 308, a later one 200 against 180.
    void makeRoomToJoin(const std::vector<VRArchiveWriterMemory *> &parts, VRParkedWorkers &pool);
    // The room joining the parts writes into: `textRoom` (the joined text's), and the texts the
    // parts' references resolve to.
    static std::vector<QByteArrayView>
    roomToJoinInto(QByteArrayView textRoom, const std::vector<VRArchiveWriterMemory *> &parts);
    // Puts in place worker k's share of `rooms` (of `workers`), a slice each in turn, while
    // this thread joins the parts. Without it a first save took 471 ms against 308, a later one
    // 205 against 180.
    static void faultIn(const std::vector<QByteArrayView> &rooms, int k, int workers);

private:
    static void boundKeptRoom(qsizetype documentSize, bool letGo);
};
