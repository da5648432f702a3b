#include "platform/ThreadHeaps.h"

#include "platform/ProcessMemory.h"

#ifdef __GLIBC__
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

#ifdef __GLIBC__
using Clock = std::chrono::steady_clock;

// When giving back may go on: the holds alive and the end of the quiet time, and the trim asked
// for and not yet begun. Never destroyed: helpers may still wait on it while the process ends.
struct GiveBackGate {
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<int> holds{0}; // changed under the mutex; read without it between pieces
    Clock::time_point quietFrom;
    bool trimAsked = false;
    size_t keptTop = 0;
    bool unheldAsked = false; // the heaps no thread holds are to be taken and dropped
    int helpersHolding = 0;   // helpers holding such a heap
    bool threadStarted = false;
};

GiveBackGate &gate()
{
    static auto *const gate = new GiveBackGate;
    return *gate;
}

// Moves the end of the quiet time to kQuietBeforeGivingBackMs from now. The gate's mutex is held.
void postponeLocked(GiveBackGate &gate)
{
    gate.quietFrom =
        std::max(gate.quietFrom,
                 Clock::now() + std::chrono::milliseconds(ThreadHeaps::kQuietBeforeGivingBackMs));
}

// glibc keeps the heap of each thread but the first in a region of its own, aligned to this
// size, whose part in use is mapped readable and writable from the region's start.
constexpr uintptr_t kThreadHeapRegion = uintptr_t(64) << 20;
// A block this large comes from the calling thread's heap: smaller ones may come from those it
// keeps for itself, freed there from any heap.
constexpr size_t kMarkBlock = 2048;

// Calls found(from, to, writable) for each line of /proc/self/maps, until it returns false.
// (Read with plain system calls: the process may be ending while helpers run.)
template <typename Found> void forEachMapping(Found found)
{
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return;
    char buffer[4096];
    char line[64]; // the start of a line: "from-to" in hexadecimal
    size_t length = 0;
    ssize_t got = 0;
    bool more = true;
    while (more && (got = ::read(maps, buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < got && more; ++i) {
            if (buffer[i] != '\n') {
                if (length + 1 < sizeof line)
                    line[length++] = buffer[i];
                continue;
            }
            line[length] = '\0';
            length = 0;
            char *dash = nullptr;
            const unsigned long long from = std::strtoull(line, &dash, 16);
            if (dash == line || *dash != '-')
                continue;
            char *rest = nullptr;
            const unsigned long long to = std::strtoull(dash + 1, &rest, 16);
            const bool writable = rest[0] == ' ' && rest[1] != '\0' && rest[2] == 'w';
            if (to > from)
                more = found(uintptr_t(from), uintptr_t(to), writable);
        }
    }
    ::close(maps);
}

// Where the writable part of the thread heap holding `block` ends; 0 when none is found. (It
// may be cut in several mappings, where some of its pages were advised to be large ones.)
uintptr_t threadHeapEnd(const void *block)
{
    const uintptr_t region = uintptr_t(block) & ~(kThreadHeapRegion - 1);
    uintptr_t end = 0;
    forEachMapping([&](uintptr_t from, uintptr_t to, bool writable) {
        if (from == region && writable)
            end = to;
        else if (end != 0 && from == end && writable && to <= region + kThreadHeapRegion)
            end = to;
        else if (end != 0)
            return false;
        return true;
    });
    return end;
}

// The starts of the mappings that start where a thread heap would: the thread heaps there are,
// and perhaps a mapping or two that is no heap.
std::vector<uintptr_t> threadHeapRegions()
{
    std::vector<uintptr_t> regions;
    try {
        regions.reserve(256);
    } catch (...) {
        return regions;
    }
    forEachMapping([&](uintptr_t from, uintptr_t, bool writable) {
        if (writable && (from & (kThreadHeapRegion - 1)) == 0
            && regions.size() < regions.capacity())
            regions.push_back(from);
        return true;
    });
    std::sort(regions.begin(), regions.end());
    return regions;
}

// Gives back to the system the free pages of the calling thread's heap: its free space is
// taken in blocks small enough to come from the heap itself (glibc maps blocks of 128 KB or
// more apart at most), first large ones, then smaller ones for the gaps between blocks still
// in use, their pages are dropped, and they are freed again. Work that holds the giving back (a
// save) meets no dropping beside it: the dropping stops when a Hold is alive (false).
bool dropFreeHeap()
{
    void *mark = std::malloc(kMarkBlock);
    if (!mark)
        return true;
    bool whole = true;
    const uintptr_t region = uintptr_t(mark) & ~(kThreadHeapRegion - 1);
    const uintptr_t end = threadHeapEnd(mark);
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    std::vector<void *> blocks;
    if (end > region && end - region <= kThreadHeapRegion && page > 0) {
        // Each dropping interrupts every core the process runs on: the largest blocks first.
        // (Blocks of 128 KB or more may come from mappings of their own, and are passed over.)
        constexpr size_t kSizes[] = {1 << 20, 120 * 1024, 32 * 1024, 8 * 1024};
        blocks.reserve((end - region) / kSizes[std::size(kSizes) - 1] + std::size(kSizes));
        for (const size_t size : kSizes) {
            // Free space is taken from the smallest free block that holds `size`, and from the
            // heap's top last: a block past the heap's pages means none is left of this size
            // (freed at once, it is the top again).
            while (whole && blocks.size() < blocks.capacity()) {
                if (gate().holds.load(std::memory_order_relaxed) > 0) {
                    whole = false;
                    break;
                }
                void *block = std::malloc(size);
                if (!block)
                    break;
                const uintptr_t at = uintptr_t(block);
                if (at < region || at + size > end) {
                    std::free(block);
                    break;
                }
                blocks.push_back(block);
                const LargePages::Range pages = LargePages::wholePagesInside(at, size, page);
                if (!pages.empty())
                    madvise(reinterpret_cast<void *>(pages.begin), pages.bytes(), MADV_DONTNEED);
            }
        }
    }
    for (void *block : blocks)
        std::free(block);
    std::free(mark);
    return whole;
}

bool askToGiveBack(bool unheld, bool trim, size_t keptTop);

// The helpers of one taking of the heaps no thread holds. glibc hands a thread the heap of an
// ended thread when it first allocates, while there is one no thread holds, and a new heap once
// there is none: helpers are started a few at once, each keeping the heap it took, until one
// takes a heap that was not there before.
struct UnheldHeaps {
    std::mutex mutex;
    std::condition_variable changed;
    int attached = 0;              // helpers that have taken a heap
    bool newHeap = false;          // one of them took a new one
    bool go = false;               // all have taken theirs
    std::vector<uintptr_t> before; // the heap regions there were before the helpers
};

// Waits until the quiet time has passed with no Hold alive (true), or until a Hold is alive
// (false).
bool quietBeforeAnyHold()
{
    GiveBackGate &gate = ::gate();
    std::unique_lock lock(gate.mutex);
    for (;;) {
        if (gate.holds.load() > 0)
            return false;
        if (Clock::now() >= gate.quietFrom)
            return true;
        gate.changed.wait_until(lock, gate.quietFrom);
    }
}

void unheldHeapHelper(const std::shared_ptr<UnheldHeaps> &heaps)
{
    void *volatile first = std::malloc(kMarkBlock); // takes a heap, if the thread has none yet
    const uintptr_t region = uintptr_t(static_cast<void *>(first)) & ~(kThreadHeapRegion - 1);
    {
        std::unique_lock lock(heaps->mutex);
        ++heaps->attached;
        heaps->newHeap = heaps->newHeap || !first
                         || !std::binary_search(heaps->before.begin(), heaps->before.end(), region);
        heaps->changed.notify_all();
        heaps->changed.wait(lock, [&heaps] { return heaps->go; });
    }
    // Work that holds the giving back (a save) comes first: the heap goes to one of the threads
    // it starts, its pages still in memory, as this thread ends; what is left is taken again
    // once no Hold is alive.
    if (first && !(quietBeforeAnyHold() && dropFreeHeap()))
        askToGiveBack(true, false, 0);
    std::free(first);
    GiveBackGate &gate = ::gate();
    std::lock_guard lock(gate.mutex);
    --gate.helpersHolding;
    gate.changed.notify_all();
}

// Takes every heap no thread holds (those of ended threads) on helpers, one each, and returns
// once they have: threads started next take other heaps. The helpers drop the free pages of
// their heaps once the process is quiet, and end. While the helpers of an earlier taking still
// hold theirs, none are started: the giving-back thread takes the heaps once those have ended.
// (Readings back to back would otherwise start a round of helpers each, all waiting for the
// same quiet time: hundreds of threads, whose starting and ending the next reading's threads
// queue behind.)
void takeUnheldHeaps()
{
    {
        GiveBackGate &gate = ::gate();
        std::unique_lock lock(gate.mutex);
        if (gate.helpersHolding > 0) {
            lock.unlock();
            askToGiveBack(true, false, 0);
            return;
        }
    }
    // A bound above the heaps glibc makes (eight for each processor).
    constexpr int kMostHeaps = 1024;
    // Started at once, as many as the threads of a reading leave, mostly: waiting for each in
    // turn would keep the caller some milliseconds. Those beyond the heaps left take new heaps,
    // given back with the rest.
    constexpr int kBatch = 8;
    std::shared_ptr<UnheldHeaps> heaps;
    try {
        heaps = std::make_shared<UnheldHeaps>();
        heaps->before = threadHeapRegions();
    } catch (...) {
        return;
    }
    // Each helper takes a heap of its own, one there was or a new one: never more helpers than
    // there were heaps, even where glibc, at its limit of heaps, shares old ones instead of
    // making new ones.
    const int most = std::min(kMostHeaps, int(heaps->before.size()) + 1);
    std::unique_lock lock(heaps->mutex);
    int started = 0;
    bool failed = false;
    while (!failed && started < most && !heaps->newHeap && gate().holds.load() == 0) {
        for (int k = 0; k < kBatch && started < most; ++k) {
            {
                GiveBackGate &gate = ::gate();
                std::lock_guard gateLock(gate.mutex);
                ++gate.helpersHolding;
            }
            try {
                std::thread([heaps] { unheldHeapHelper(heaps); }).detach();
            } catch (...) {
                GiveBackGate &gate = ::gate();
                std::lock_guard gateLock(gate.mutex);
                --gate.helpersHolding;
                failed = true;
                break;
            }
            ++started;
        }
        heaps->changed.wait(lock, [&heaps, started] { return heaps->attached >= started; });
    }
    heaps->go = true;
    heaps->changed.notify_all();
}

// The thread that gives back what was asked for, once the process is quiet. It lives as long as
// the process, waiting on the gate, so that a crash report can always stop it and read it.
void giveBackWhenQuiet()
{
    pthread_setname_np(pthread_self(), "heap give-back");
    GiveBackGate &gate = ::gate();
    std::unique_lock lock(gate.mutex);
    for (;;) {
        // Heaps a Hold kept from being given back, or left while earlier helpers held theirs,
        // are taken once no Hold is alive and those helpers have ended.
        if (gate.unheldAsked && gate.holds.load() == 0 && gate.helpersHolding == 0) {
            gate.unheldAsked = false;
            lock.unlock();
            takeUnheldHeaps();
            lock.lock();
            continue;
        }
        if (!gate.trimAsked || gate.holds.load() > 0) {
            gate.changed.wait(lock);
            continue;
        }
        if (Clock::now() < gate.quietFrom) {
            gate.changed.wait_until(lock, gate.quietFrom);
            continue;
        }
        gate.trimAsked = false;
        const size_t keptTop = gate.keptTop;
        lock.unlock();
        malloc_trim(keptTop);
        lock.lock();
    }
}

// Asks the giving-back thread, started on the first request, for more: with `unheld`, the free
// pages of the heaps no thread holds; with `trim`, a trim keeping `keptTop`. False when no
// thread could be started.
bool askToGiveBack(bool unheld, bool trim, size_t keptTop)
{
    GiveBackGate &gate = ::gate();
    std::lock_guard lock(gate.mutex);
    if (!gate.threadStarted) {
        try {
            std::thread(giveBackWhenQuiet).detach();
        } catch (...) {
            return false;
        }
        gate.threadStarted = true;
    }
    gate.unheldAsked = gate.unheldAsked || unheld;
    if (trim) {
        gate.trimAsked = true;
        gate.keptTop = keptTop;
    }
    postponeLocked(gate);
    gate.changed.notify_all();
    return true;
}
#endif

} // namespace

void ThreadHeaps::endGivingBack(const std::function<void()> &endThreads)
{
    endThreads();
#ifdef __GLIBC__
    if (!ThreadHeaps::inUse())
        return;
    {
        GiveBackGate &gate = ::gate();
        std::lock_guard lock(gate.mutex);
        postponeLocked(gate);
    }
    // Here, before this thread starts others that would take the heaps, pages and all.
    takeUnheldHeaps();
#endif
}

void ThreadHeaps::giveBackFreePagesSoon(size_t keptTop)
{
#ifdef __GLIBC__
    if (ThreadHeaps::inUse())
        askToGiveBack(false, true, keptTop);
#else
    static_cast<void>(keptTop);
#endif
}

ThreadHeaps::Hold::Hold()
{
#ifdef __GLIBC__
    GiveBackGate &gate = ::gate();
    std::unique_lock lock(gate.mutex);
    gate.holds.fetch_add(1);
    gate.changed.notify_all();
    // Helpers waiting with an ended heap let it go for the threads the held work starts. (Their
    // threads end microseconds later, when glibc hands the heap on.) Not waited for long: a
    // helper kept from running under load only costs the work fresh memory.
    gate.changed.wait_for(lock, std::chrono::milliseconds(20),
                          [&gate] { return gate.helpersHolding == 0; });
#endif
}

ThreadHeaps::Hold::~Hold()
{
#ifdef __GLIBC__
    GiveBackGate &gate = ::gate();
    std::lock_guard lock(gate.mutex);
    if (gate.holds.fetch_sub(1) == 1)
        postponeLocked(gate);
    gate.changed.notify_all();
#endif
}
