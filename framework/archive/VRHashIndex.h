#pragma once

#include <QtGlobal>

#include <limits>

// Finds numbers by a 64-bit hash, in one block of memory (open addressing, probed in order).
// An address is its own hash and finds its number alone; other keys (texts) have the caller
// tell an equal key from one whose hash only collides. Emptied, the index keeps its memory:
// filled again to the same size it asks for none and touches no page it has not touched
// before, which is what a write of a large document needs of the tables it fills each time.
class VRHashIndex
{
public:
    VRHashIndex() = default;
    ~VRHashIndex();
    VRHashIndex(const VRHashIndex &) = delete;
    VRHashIndex &operator=(const VRHashIndex &) = delete;

    // Room for `count` numbers in all without growing.
    void reserve(qsizetype count);
    // The number under `hash` that `same` accepts, else null.
    template <typename Same> const qint64 *find(quint64 hash, Same same) const;
    const qint64 *find(quint64 hash) const
    {
        return find(hash, [](qint64) { return true; });
    }
    // Puts `value` under `hash`; the caller knows its key is not in the index yet.
    void insert(quint64 hash, qint64 value);
    // Empties the index, keeping its memory.
    void clear();
    qsizetype size() const { return m_count; }
    // The memory the index holds, in bytes.
    qsizetype memory() const { return qsizetype(m_slotCount * sizeof(Slot)); }

    static quint64 hashOf(const void *address) { return quint64(quintptr(address)); }

private:
    struct Slot {
        quint64 hash = 0;
        qint64 value = kEmpty;
    };
    static constexpr qint64 kEmpty = std::numeric_limits<qint64>::min();

    // Where a hash's probe starts: the high bits of its product with a constant of
    // well-mixed bits, so addresses (their low bits alike) spread as well as hashes do.
    size_t home(quint64 hash) const { return size_t((hash * 0x9E3779B97F4A7C15ULL) >> m_shift); }
    void rebuild(size_t slotCount);

    Slot *m_slots = nullptr; // m_slotCount of them, a power of two, or none
    size_t m_slotCount = 0;
    int m_shift = 63;
    qsizetype m_count = 0;
};

template <typename Same> const qint64 *VRHashIndex::find(quint64 hash, Same same) const
{
    if (m_count == 0)
        return nullptr;
    const size_t mask = m_slotCount - 1;
    for (size_t i = home(hash);; i = (i + 1) & mask) {
        const Slot &slot = m_slots[i];
        if (slot.value == kEmpty)
            return nullptr;
        if (slot.hash == hash && same(slot.value))
            return &slot.value;
    }
}
