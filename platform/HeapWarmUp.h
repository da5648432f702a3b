#pragma once

#include "platform/BesideThread.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

// Memory the process takes from the system for the first time costs a fault per page when it
// is first written, and on some machines (virtual ones above all) tens of microseconds each:
// reading a large document meets thousands of them on the thread that reads. A warm-up takes
// the memory that thread is about to ask for from the system ahead of it: it enlarges the heap
// of the calling thread by an estimate, and a thread beside it faults those pages in, a little
// ahead of the caller's progress (so the process holds no more memory than the caller is about
// to use).
class HeapWarmUp
{
public:
    // Begins warming `bytes` of the heap (no more than kMostBytes; nothing below kLeastBytes)
    // ahead of the calling thread's requests, the first kLeadBytes at once. The memory stays
    // the heap's; only the warming ends with the scope.
    explicit HeapWarmUp(std::size_t bytes);
    ~HeapWarmUp();
    HeapWarmUp(const HeapWarmUp &) = delete;
    HeapWarmUp &operator=(const HeapWarmUp &) = delete;

    static constexpr std::size_t kLeastBytes = std::size_t(4) << 20;
    static constexpr std::size_t kMostBytes = std::size_t(30) << 20;
    static constexpr std::size_t kLeadBytes = std::size_t(2) << 20;

    // The caller has come `fraction` (0 to 1) of its way: pages are warmed up to kLeadBytes
    // beyond as much of the estimate.
    void advance(double fraction);

    // False where the allocator is not the system's (under a sanitizer): nothing is warmed.
    static bool possible();

    // Faults in every page of [begin, begin + bytes) at once, on a few threads beside the
    // calling one, which takes its share (each large page the range holds by one thread alone,
    // a fault for each); returns when every page is in, what the memory holds unchanged.
    // For memory the caller is about to write whole for the first time (a window's picture):
    // written by one thread, its pages fault one after the other. With `largePagesIn`, the
    // whole large pages of the range are in already (faultInLargePagesHere()): only the pages
    // around them are faulted in.
    static void faultInNow(void *begin, std::size_t bytes, bool largePagesIn = false);

    // Faults in the whole large pages of [begin, begin + bytes) on the calling thread, one
    // request each, advised first where the system has them for the asking. For memory taken
    // right after this thread gave back as much (a document's window after its reading): the
    // system has the pages just given back at hand for the processor that gave them back, and
    // puts each in place in some 0.15 ms there, where on another processor it may take pages
    // not used for a while, which a virtual machine was seen to put in place in 2 to 4 ms each.
    static void faultInLargePagesHere(void *begin, std::size_t bytes);

    // Warms `bytes` of the calling thread's heap at once: its next requests, up to about as
    // much, find their memory in place. For a thread about to build in its own heap what it
    // frees again (a worker parsing part of a document), whose heap the system would otherwise
    // grow page by page under it.
    static void warmCallingThreadsHeap(std::size_t bytes);

    // The bytes warmed so far.
    std::size_t warmed() const { return m_warmed.load(std::memory_order_relaxed); }

private:
    std::size_t m_bytes = 0;
    bool m_holding = false;
    std::mutex m_mutex;
    std::condition_variable m_advanced;
    std::size_t m_allowed = 0; // guarded by m_mutex
    bool m_stop = false;       // guarded by m_mutex
    std::atomic<bool> m_ending{false};
    std::atomic<std::size_t> m_warmed{0};
    BesideThread m_thread;
};
