#include "framework/archive/VRArchiveWriterMemory.h"

#include "framework/base/VRParkedWorkers.h"

#include <functional>
#include <iterator>
#include <mutex>

namespace {

// Texts kept for the next write: at most this many, with at most this much memory in all, or
// (after a larger document) three times the last document's text. What a text costs is what
// has been written into it, not its room: room never written takes no memory. A save of a
// large document writes its text and the parts it is written in with their style records,
// together about two and a half times its text: a bound below that would have every save ask
// for some of it afresh and the system zero it page by page, so that a save grew faster than
// the document.
constexpr size_t kSpareTexts = 16;
constexpr qsizetype kSpareRoom = qsizetype(64) * 1024 * 1024;

struct SpareTexts {
    std::mutex mutex;
    std::vector<VRJsonStreamWriter> texts;
    qsizetype room = 0;
    qsizetype bound = kSpareRoom;
};

SpareTexts &spareTexts()
{
    // Never destroyed: writes on other threads may give texts back while the process ends.
    static auto *spare = new SpareTexts;
    return *spare;
}

// Tables kept for the next write: at most this many of each kind (a save fills one for itself
// and one for each part of its long lists: up to nine with seven part writers), with at most
// half this much memory for each kind, or (after a larger document) half the last document's
// text. A save of a 100,000-object document (111 MiB of text) fills 25 MiB of tables for itself
// and 43 MiB for its parts.
constexpr size_t kSpareTables = 10;
constexpr qsizetype kSpareTablesRoom = qsizetype(16) * 1024 * 1024;

struct SpareTables {
    std::mutex mutex;
    std::vector<std::unique_ptr<VRArchiveWriterMemory>> tables;
    qsizetype room = 0;
    qsizetype bound = kSpareTablesRoom / 2;
};

// Those of whole documents' writers, and those of parts' writers.
SpareTables &spareTables(bool part)
{
    // Never destroyed, as the texts.
    static auto *spare = new SpareTables[2];
    return spare[part ? 1 : 0];
}

} // namespace

void VRArchiveWriterMemory::clear()
{
    uids.clear();
    styleAt.clear();
    keyed.clear();
    keys.clear();
    styleRecords.clear();
    references.clear();
    referenceOf.clear();
    resolved.resize(0); // keeps its room, unlike clear()
    resolvedEnds.clear();
    placed.clear();
    here.clear();
}

qsizetype VRArchiveWriterMemory::memory() const
{
    return uids.memory() + styleAt.memory() + keyed.memory() + referenceOf.memory()
           + qsizetype(keys.capacity() * sizeof(QString)
                       + styleRecords.capacity() * sizeof(StyleRecord)
                       + references.capacity() * sizeof(Reference)
                       + resolvedEnds.capacity() * sizeof(qsizetype)
                       + placed.capacity() * sizeof(Placed) + here.capacity())
           + resolved.capacity();
}

std::unique_ptr<VRArchiveWriterMemory> VRArchiveWriterMemory::borrow(bool part)
{
    SpareTables &spare = spareTables(part);
    std::lock_guard lock(spare.mutex);
    if (spare.tables.empty())
        return std::make_unique<VRArchiveWriterMemory>();
    // The roomiest: a save's first writer fills the largest tables.
    const auto chosen =
        std::max_element(spare.tables.begin(), spare.tables.end(),
                         [](const auto &a, const auto &b) { return a->memory() < b->memory(); });
    std::unique_ptr<VRArchiveWriterMemory> tables = std::move(*chosen);
    spare.tables.erase(chosen);
    spare.room -= tables->memory();
    return tables;
}

void VRArchiveWriterMemory::giveBack(std::unique_ptr<VRArchiveWriterMemory> tables, bool part)
{
    if (!tables)
        return;
    tables->clear();
    const qsizetype memory = tables->memory();
    if (memory == 0)
        return;
    SpareTables &spare = spareTables(part);
    std::unique_lock lock(spare.mutex);
    if (spare.tables.size() >= kSpareTables) {
        // Full: the smallest kept make way for larger ones.
        const auto smallest = std::min_element(
            spare.tables.begin(), spare.tables.end(),
            [](const auto &a, const auto &b) { return a->memory() < b->memory(); });
        if ((*smallest)->memory() >= memory
            || spare.room - (*smallest)->memory() + memory > spare.bound) {
            lock.unlock();
            return; // freed here, outside the lock
        }
        spare.room += memory - (*smallest)->memory();
        std::swap(*smallest, tables);
        lock.unlock();
        return; // the smallest is freed here, outside the lock
    }
    if (spare.room + memory > spare.bound) {
        lock.unlock();
        return; // freed here, outside the lock
    }
    spare.room += memory;
    spare.tables.push_back(std::move(tables));
}

qsizetype VRArchiveWriterMemory::keptTablesRoom()
{
    qsizetype room = 0;
    for (const bool part : {false, true}) {
        SpareTables &spare = spareTables(part);
        std::lock_guard lock(spare.mutex);
        room += spare.room;
    }
    return room;
}

VRJsonStreamWriter VRArchiveWriterMemory::borrowText(qsizetype room)
{
    SpareTexts &spare = spareTexts();
    std::lock_guard lock(spare.mutex);
    if (spare.texts.empty())
        return {};
    // The smallest with the room asked for, else the roomiest.
    auto chosen = spare.texts.end();
    for (auto it = spare.texts.begin(); it != spare.texts.end(); ++it) {
        const bool fits = it->capacity() >= room;
        if (chosen == spare.texts.end()
            || (fits ? chosen->capacity() < room || it->capacity() < chosen->capacity()
                     : chosen->capacity() < room && it->capacity() > chosen->capacity()))
            chosen = it;
    }
    VRJsonStreamWriter text = std::move(*chosen);
    spare.texts.erase(chosen);
    spare.room -= text.used();
    return text;
}

void VRArchiveWriterMemory::giveBackText(VRJsonStreamWriter &&text)
{
    VRJsonStreamWriter kept = std::move(text);
    if (kept.capacity() == 0)
        return;
    kept.clear();
    SpareTexts &spare = spareTexts();
    std::unique_lock lock(spare.mutex);
    if (spare.texts.size() >= kSpareTexts) {
        // Full: the smallest kept text makes way for a larger one. Texts of a smaller document
        // written earlier would otherwise hold every place, and each save of a large one ask
        // afresh for all it writes.
        const auto smallest =
            std::min_element(spare.texts.begin(), spare.texts.end(),
                             [](const VRJsonStreamWriter &a, const VRJsonStreamWriter &b) {
                                 return a.used() < b.used();
                             });
        if (smallest->used() >= kept.used()
            || spare.room - smallest->used() + kept.used() > spare.bound) {
            lock.unlock();
            return; // freed here, outside the lock
        }
        spare.room -= smallest->used();
        std::swap(*smallest, kept);
        spare.room += smallest->used();
        lock.unlock();
        return; // the smallest is freed here, outside the lock
    }
    if (spare.room + kept.used() > spare.bound) {
        lock.unlock();
        return; // freed here, outside the lock
    }
    spare.room += kept.used();
    spare.texts.push_back(std::move(kept));
}

void VRArchiveWriterMemory::keepRoomFor(qsizetype documentSize)
{
    boundKeptRoom(documentSize, true);
}

void VRArchiveWriterMemory::allowRoomFor(qsizetype documentSize)
{
    boundKeptRoom(documentSize, false);
}

void VRArchiveWriterMemory::boundKeptRoom(qsizetype documentSize, bool letGo)
{
    std::vector<VRJsonStreamWriter> dropped;
    SpareTexts &spare = spareTexts();
    {
        std::lock_guard lock(spare.mutex);
        const qsizetype bound = std::max(kSpareRoom, 3 * documentSize);
        spare.bound = letGo ? bound : std::max(spare.bound, bound);
        // The largest go first.
        std::sort(spare.texts.begin(), spare.texts.end(),
                  [](const VRJsonStreamWriter &a, const VRJsonStreamWriter &b) {
                      return a.used() < b.used();
                  });
        while (spare.room > spare.bound) {
            spare.room -= spare.texts.back().used();
            dropped.push_back(std::move(spare.texts.back()));
            spare.texts.pop_back();
        }
    }
    // The tables of either kind, each within half the bound.
    std::vector<std::unique_ptr<VRArchiveWriterMemory>> droppedTables;
    for (const bool part : {false, true}) {
        SpareTables &kept = spareTables(part);
        std::lock_guard lock(kept.mutex);
        const qsizetype bound = std::max(kSpareTablesRoom, documentSize) / 2;
        kept.bound = letGo ? bound : std::max(kept.bound, bound);
        std::sort(kept.tables.begin(), kept.tables.end(),
                  [](const auto &a, const auto &b) { return a->memory() < b->memory(); });
        while (kept.room > kept.bound) {
            kept.room -= kept.tables.back()->memory();
            droppedTables.push_back(std::move(kept.tables.back()));
            kept.tables.pop_back();
        }
    }
    // Freed here, outside the locks.
}

qsizetype VRArchiveWriterMemory::keptRoom()
{
    SpareTexts &spare = spareTexts();
    std::lock_guard lock(spare.mutex);
    return spare.room;
}

void VRArchiveWriterMemory::placeObjects(size_t count)
{
    // Memory met for the first time is put in place by the system a stretch at a time, in one
    // call each, where filling it page by page met a fault on each page: a first save of a
    // 10,000-object document met about 4,000, where a later one, writing into memory kept from
    // the one before, meets about 400.
    reserveInPlace(placed, count);
    reserveInPlace(here, count);
    placed.assign(count, Placed());
    here.assign(count, 0);
}

void VRArchiveWriterMemory::makeRoomForReferences(qsizetype objects)
{
    // A record makes a few references (its own uid, its style, the objects it holds or ends
    // at: about three in all): a part's index of them gets room for its share at once, on the
    // thread that writes it. Grown reference by reference in a first save (tables kept from an
    // earlier one have the room), it was made afresh again and again. The room is what growing
    // would come to for a part of its share, no more: what tables hold is kept for the next
    // save within a bound. (The list of the references grows to what it needs: given room for
    // the share at once, parts written with fewer held more than they needed.)
    if (objects > 0)
        referenceOf.reserve(objects * 3);
}

void VRArchiveWriterMemory::makeRoomToJoin(const std::vector<VRArchiveWriterMemory *> &parts,
                                           VRParkedWorkers &pool)
{
    // In a first save each table is memory met for the first time, filled page by page as it is
    // made, and made one after another on the joining thread they held up the joining.
    qsizetype referencesMade = 0, styleReferences = 0;
    for (const VRArchiveWriterMemory *part : parts) {
        referencesMade += qsizetype(part->references.size());
        for (const Reference &reference : part->references)
            styleReferences += reference.style ? 1 : 0;
    }
    const std::function<void()> makeIndexRoom[] = {
        [&] { uids.reserve(uids.size() + referencesMade - styleReferences); },
        [&] { styleAt.reserve(styleAt.size() + styleReferences); },
        [&] { keyed.reserve(keyed.size() + styleReferences); },
    };
    const int workers = pool.count();
    const std::function<void(int)> makeIndexRoomOn = [&](int k) {
        for (size_t t = size_t(k); t < std::size(makeIndexRoom); t += size_t(workers))
            makeIndexRoom[t]();
    };
    const auto makeRoomHere = [&] {
        for (VRArchiveWriterMemory *part : parts) {
            // A style's key takes 40 bytes; spelling it asks for room for six times as many.
            part->resolved.reserve(qsizetype(part->references.size()) * 40 + 256);
            reserveInPlace(part->resolvedEnds, part->references.size());
        }
        reserveInPlace(styleRecords, styleRecords.size() + size_t(styleReferences));
        reserveInPlace(keys, keys.size() + size_t(styleReferences));
    };
    if (pool.run(makeIndexRoomOn, makeRoomHere) != VRParkedWorkers::Outcome::Done) {
        makeRoomHere();
        for (const auto &make : makeIndexRoom)
            make();
    }
}

std::vector<QByteArrayView>
VRArchiveWriterMemory::roomToJoinInto(QByteArrayView textRoom,
                                      const std::vector<VRArchiveWriterMemory *> &parts)
{
    std::vector<QByteArrayView> rooms{textRoom};
    for (const VRArchiveWriterMemory *part : parts)
        rooms.emplace_back(part->resolved.constData(), part->resolved.capacity());
    return rooms;
}

void VRArchiveWriterMemory::faultIn(const std::vector<QByteArrayView> &rooms, int k, int workers)
{
    constexpr qsizetype kSlice = qsizetype(2) << 20;
    qsizetype slice = 0;
    for (const QByteArrayView room : rooms) {
        for (qsizetype at = 0; at < room.size(); at += kSlice, ++slice)
            if (slice % workers == k)
                VRJsonStreamWriter::faultIn(room.sliced(at, std::min(kSlice, room.size() - at)));
    }
}
