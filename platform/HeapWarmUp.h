#pragma once

#include "platform/BesideThread.h"

#include <atomic>
#include <cstddef>

// Memory the process takes from the system for the first time costs a fault per page when it
// is first written, and on some machines (virtual ones above all) tens of microseconds each.
// Reading a large document meets thousands of them on the thread that reads, and the first
// frame of a new window one for each page of the window's picture. A warm-up takes the memory
// about to be asked for from the system ahead of the thread that will use it: it enlarges the
// heap of the calling thread by an estimate, and a thread beside it faults those pages in while
// the caller works. Large pictures (a window's) are taken from the heap as well, so what a
// warm-up leaves over serves the first frame.
class HeapWarmUp
{
public:
    // Begins warming `bytes` of the heap (no more than kMostBytes; nothing below kLeastBytes)
    // ahead of the calling thread's requests. The memory stays the heap's; only the warming
    // ends with the scope.
    explicit HeapWarmUp(std::size_t bytes);
    ~HeapWarmUp();
    HeapWarmUp(const HeapWarmUp &) = delete;
    HeapWarmUp &operator=(const HeapWarmUp &) = delete;

    static constexpr std::size_t kLeastBytes = std::size_t(4) << 20;
    static constexpr std::size_t kMostBytes = std::size_t(30) << 20;

    // False where the allocator is not the system's (under a sanitizer): nothing is warmed.
    static bool possible();

    // The bytes warmed so far.
    std::size_t warmed() const { return m_warmed.load(std::memory_order_relaxed); }

private:
    bool m_holding = false;
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_warmed{0};
    BesideThread m_thread;
};
