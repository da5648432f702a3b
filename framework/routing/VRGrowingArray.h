#pragma once

#include "framework/base/VRLargePageAllocator.h"
#include "platform/ReservedSpace.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

// An array of plain items for a table that grows only at its end, as the router's pools do. A
// small one lies on the heap. Once large it lies in address space set aside for the most it may
// hold, memory put behind it as it grows: it never moves. (A vector moves to a block twice as
// large, copying what it holds, and gives the old block back: the pools of a large drawing asked
// the system for about twice the memory they ended with, each page new.) Where the system
// refuses the space, it goes on on the heap. Opening the 185 MB document with 50,800 routed
// connectors (BM_OpenPeakMemory 254000/1, fresh processes, load under 2) peaked at 2.90-2.94
// times the file with it, at 3.03-3.06 with the pools as vectors.
template <typename T> class VRGrowingArray
{
    static_assert(std::is_trivially_copyable_v<T>, "items are moved as bytes");

public:
    // Arrays smaller than this stay on the heap.
    static constexpr std::size_t kLargeBytes = VRLargePageAllocator<T>::kLargeBlock;
    // The address space an array sets aside once large (none of it memory until used).
    static constexpr std::size_t kMostBytes = std::size_t(16) << 30;

    explicit VRGrowingArray(std::size_t mostBytes = kMostBytes)
        : m_mostBytes(mostBytes)
    {
    }

    std::size_t size() const { return m_size; }
    T *data() { return m_data; }
    const T *data() const { return m_data; }
    T *begin() { return data(); }
    T &operator[](std::size_t k) { return data()[k]; }
    const T &operator[](std::size_t k) const { return data()[k]; }
    // Whether the items lie in the space set aside (for tests).
    bool inReservedSpace() const { return m_space.data() != nullptr; }

    // Items past the old size hold whatever they hold until written (on the heap: T()).
    void resize(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (m_space.data()) {
            if (!m_space.commit(bytes))
                moveToTheHeap(n);
            m_size = n;
            m_data = where();
            return;
        }
        if (bytes >= kLargeBytes && bytes <= m_mostBytes && !m_refused) {
            if (m_space.reserve(m_mostBytes) && m_space.commit(bytes)) {
                if (m_size != 0)
                    std::memcpy(m_space.data(), m_heap.data(), m_size * sizeof(T));
                std::vector<T, VRLargePageAllocator<T>>().swap(m_heap);
                m_size = n;
                m_data = where();
                return;
            }
            m_space.release();
            m_refused = true;
        }
        m_heap.resize(n);
        m_size = n;
        m_data = where();
    }

    // Empties the array, keeping its memory for what comes next.
    void clear()
    {
        m_size = 0;
        m_heap.clear();
        m_data = where();
    }

private:
    // Kept in m_data: the pools look items up on every step of a search.
    T *where() { return m_space.data() ? static_cast<T *>(m_space.data()) : m_heap.data(); }

    void moveToTheHeap(std::size_t n)
    {
        std::vector<T, VRLargePageAllocator<T>> heap(n);
        if (std::min(m_size, n) != 0)
            std::memcpy(heap.data(), m_space.data(), std::min(m_size, n) * sizeof(T));
        m_space.release();
        m_heap.swap(heap);
        m_refused = true;
    }

    std::size_t m_mostBytes;
    T *m_data = nullptr;
    std::size_t m_size = 0;
    std::vector<T, VRLargePageAllocator<T>> m_heap;
    ReservedSpace m_space;
    bool m_refused = false; // the system refused the space: the heap from then on
};
