#include "framework/archive/VRHashIndex.h"

#include "framework/archive/VRJsonStreamWriter.h"
#include "framework/base/VRLargePageAllocator.h"

#include <algorithm>
#include <bit>
#include <memory>

VRHashIndex::~VRHashIndex()
{
    VRLargePageAllocator<Slot>().deallocate(m_slots, m_slotCount);
}

void VRHashIndex::reserve(qsizetype count)
{
    // At most two thirds full: probes stay short.
    const size_t wanted = std::bit_ceil(size_t(std::max<qsizetype>(count, 8)) * 3 / 2);
    if (wanted > m_slotCount)
        rebuild(wanted);
}

void VRHashIndex::insert(quint64 hash, qint64 value)
{
    Q_ASSERT(value != kEmpty);
    if (size_t(m_count + 1) * 3 > m_slotCount * 2)
        reserve(std::max<qsizetype>(m_count + 1, qsizetype(m_slotCount)));
    const size_t mask = m_slotCount - 1;
    size_t i = home(hash);
    while (m_slots[i].value != kEmpty)
        i = (i + 1) & mask;
    m_slots[i] = {hash, value};
    ++m_count;
}

void VRHashIndex::clear()
{
    if (m_count == 0)
        return;
    std::fill(m_slots, m_slots + m_slotCount, Slot());
    m_count = 0;
}

void VRHashIndex::rebuild(size_t slotCount)
{
    Slot *const old = m_slots;
    const size_t oldCount = m_slotCount;
    m_slots = VRLargePageAllocator<Slot>().allocate(slotCount);
    // Every slot is written next: the memory is put in place in one call, where met page by
    // page each page was a fault of its own.
    VRJsonStreamWriter::faultIn(QByteArrayView(reinterpret_cast<const char *>(m_slots),
                                               qsizetype(slotCount * sizeof(Slot))));
    std::uninitialized_fill(m_slots, m_slots + slotCount, Slot());
    m_slotCount = slotCount;
    m_shift = 64 - std::countr_zero(slotCount);
    m_count = 0;
    for (size_t i = 0; i < oldCount; ++i)
        if (old[i].value != kEmpty)
            insert(old[i].hash, old[i].value);
    VRLargePageAllocator<Slot>().deallocate(old, oldCount);
}
