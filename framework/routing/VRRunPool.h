#pragma once

#include "framework/routing/VRGrowingArray.h"

#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <vector>

#include <QtGlobal>

// Many short lists kept in one pool, for the router's tables of cells and buckets. Each list
// is a run of the pool that its owner knows by `first`, `size` and `capacity` (0 for an owner
// that never held anything). A run that fills grows in place when it is the pool's last, else
// moves to a run of twice the room, and the run it leaves is kept for the next owner that needs
// that much. (A list of its own for every cell made the tables of a large drawing a heap of
// small blocks, growing one by one.) A large pool grows where it lies, in large pages.
template <typename T> class VRRunPool
{
public:
    template <typename Owner> std::span<const T> itemsOf(const Owner &owner) const
    {
        return {m_items.data() + owner.first, owner.size};
    }

    // Adds the item at the end of the owner's run, moving the run when it is full.
    template <typename Owner> void append(Owner &owner, const T &item)
    {
        if (owner.capacity == 0) {
            constexpr quint32 kFirstRoom = 2;
            owner.first = takeRun(kFirstRoom);
            owner.capacity = kFirstRoom;
        } else if (owner.size == owner.capacity) {
            if (size_t(owner.first) + owner.capacity == m_items.size()) {
                m_items.resize(m_items.size() + owner.capacity); // the last run grows in place
            } else {
                const quint32 to = takeRun(2 * owner.capacity);
                std::copy_n(m_items.begin() + owner.first, owner.size, m_items.begin() + to);
                m_freeRuns[size_t(std::countr_zero(owner.capacity))].push_back(owner.first);
                owner.first = to;
            }
            owner.capacity *= 2;
        }
        m_items[size_t(owner.first) + owner.size++] = item;
    }

    // Removes the owner's items that `drop` holds for, keeping the others in order; how many
    // went.
    template <typename Owner, typename Drop> size_t removeIf(Owner &owner, Drop drop)
    {
        const auto first = m_items.begin() + owner.first, last = first + owner.size;
        const auto kept = std::remove_if(first, last, drop);
        owner.size = quint32(kept - first);
        return size_t(last - kept);
    }

    void clear()
    {
        m_items.clear();
        for (std::vector<quint32> &runs : m_freeRuns)
            runs.clear();
    }

private:
    // The start of a run with room for `capacity` (a power of two) items.
    quint32 takeRun(quint32 capacity)
    {
        std::vector<quint32> &left = m_freeRuns[size_t(std::countr_zero(capacity))];
        if (!left.empty()) {
            const quint32 first = left.back();
            left.pop_back();
            return first;
        }
        const size_t first = m_items.size();
        m_items.resize(first + capacity);
        return quint32(first);
    }

    VRGrowingArray<T> m_items;
    // The runs left behind, by the power of two of their room.
    std::array<std::vector<quint32>, 32> m_freeRuns;
};
