#include "platform/ThreadHeaps.h"

#include "platform/LargePages.h"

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
#include <latch>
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
    size_t endedHeaps = 0;  // heaps of ended threads whose free pages are to be dropped
    int helpersWaiting = 0; // helpers holding an ended heap until the quiet time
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

// Waits until no Hold is alive and the quiet time has passed.
void waitUntilQuiet()
{
    GiveBackGate &gate = ::gate();
    std::unique_lock lock(gate.mutex);
    for (;;) {
        if (gate.holds.load() > 0) {
            gate.changed.wait(lock);
            continue;
        }
        if (Clock::now() >= gate.quietFrom)
            return;
        gate.changed.wait_until(lock, gate.quietFrom);
    }
}

// For a helper holding an ended heap: waits until the quiet time has passed with no Hold alive
// (true), or until a Hold is alive (false); then the helper is to let its heap go, and calls
// letGo() once it has.
bool quietBeforeAnyHold()
{
    GiveBackGate &gate = ::gate();
    std::unique_lock lock(gate.mutex);
    ++gate.helpersWaiting;
    for (;;) {
        if (gate.holds.load() > 0)
            return false;
        if (Clock::now() >= gate.quietFrom) {
            --gate.helpersWaiting;
            return true;
        }
        gate.changed.wait_until(lock, gate.quietFrom);
    }
}

void letGo()
{
    GiveBackGate &gate = ::gate();
    std::lock_guard lock(gate.mutex);
    --gate.helpersWaiting;
    gate.changed.notify_all();
}

// glibc keeps the heap of each thread but the first in a region of its own, aligned to this
// size, whose part in use is mapped readable and writable from the region's start.
constexpr uintptr_t kThreadHeapRegion = uintptr_t(64) << 20;

// Where the readable part of the thread heap holding `block` ends; 0 when none is found. (Read
// with plain system calls: the process may be ending while helpers run.)
uintptr_t threadHeapEnd(const void *block)
{
    const uintptr_t region = uintptr_t(block) & ~(kThreadHeapRegion - 1);
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return 0;
    uintptr_t end = 0;
    char buffer[4096];
    char line[64]; // the start of a line: "from-to" in hexadecimal
    size_t length = 0;
    ssize_t got = 0;
    while (end == 0 && (got = ::read(maps, buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < got && end == 0; ++i) {
            if (buffer[i] != '\n') {
                if (length + 1 < sizeof line)
                    line[length++] = buffer[i];
                continue;
            }
            line[length] = '\0';
            length = 0;
            char *dash = nullptr;
            const unsigned long long from = std::strtoull(line, &dash, 16);
            if (dash == line || *dash != '-' || from != region)
                continue;
            const unsigned long long to = std::strtoull(dash + 1, nullptr, 16);
            if (to > from)
                end = uintptr_t(to);
        }
    }
    ::close(maps);
    return end;
}

// Gives back to the system the free pages of the calling thread's heap: its free space is
// taken in blocks small enough to come from the heap itself (glibc maps blocks of 128 KB or
// more apart at most), first large ones, then smaller ones for the gaps between blocks still
// in use, their pages are dropped, and they are freed again. Meant for a heap whose memory is
// all but free.
void dropFreeHeap()
{
    void *mark = std::malloc(16);
    if (!mark)
        return;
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
            while (blocks.size() < blocks.capacity()) {
                // Work that holds the giving back (a save) meets no dropping beside it.
                if (gate().holds.load(std::memory_order_relaxed) > 0)
                    waitUntilQuiet();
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
}

// Helpers that take one heap each, as an ended thread's heap goes to the next thread that
// allocates: each waits for `start` (nothing is allocated before), takes a heap, and waits until
// all have one (none ends, leaving its heap to the next, before); then it does its work with the
// heap and ends, and counts `finished` down.
struct HeapHelpers {
    explicit HeapHelpers(size_t count)
        : attached(ptrdiff_t(count))
        , finished(ptrdiff_t(count))
    {
    }
    std::latch start{1};
    std::latch attached;
    std::latch finished;
};

// Starts `count` helpers that run `work` once `start` is counted down; null when none could be.
std::shared_ptr<HeapHelpers> startHeapHelpers(size_t count, void (*work)())
{
    std::shared_ptr<HeapHelpers> helpers;
    try {
        helpers = std::make_shared<HeapHelpers>(count);
    } catch (...) {
        return nullptr;
    }
    for (size_t k = 0; k < count; ++k) {
        try {
            std::thread([helpers, work] {
                helpers->start.wait();
                void *volatile first = std::malloc(16); // takes a heap
                helpers->attached.arrive_and_wait();
                work();
                std::free(first);
                helpers->finished.count_down();
            }).detach();
        } catch (...) {
            helpers->attached.count_down(ptrdiff_t(count - k));
            helpers->finished.count_down(ptrdiff_t(count - k));
            break;
        }
    }
    return helpers;
}

// Drops the free pages of `count` heaps left by ended threads, and waits until it is done. Heaps
// that other threads have taken meanwhile stay with them, for their next blocks.
void dropEndedHeaps(size_t count)
{
    if (const std::shared_ptr<HeapHelpers> helpers = startHeapHelpers(count, dropFreeHeap)) {
        helpers->start.count_down();
        helpers->finished.wait();
    }
}

// The thread that gives back what was asked for, once the process is quiet. It lives as long as
// the process, waiting on the gate, so that a crash report can always stop it and read it.
void giveBackWhenQuiet()
{
    pthread_setname_np(pthread_self(), "heap give-back");
    GiveBackGate &gate = ::gate();
    std::unique_lock lock(gate.mutex);
    for (;;) {
        if ((!gate.trimAsked && gate.endedHeaps == 0) || gate.holds.load() > 0) {
            gate.changed.wait(lock);
            continue;
        }
        if (Clock::now() < gate.quietFrom) {
            gate.changed.wait_until(lock, gate.quietFrom);
            continue;
        }
        const size_t endedHeaps = std::exchange(gate.endedHeaps, 0);
        const bool trim = std::exchange(gate.trimAsked, false);
        const size_t keptTop = gate.keptTop;
        lock.unlock();
        if (endedHeaps > 0)
            dropEndedHeaps(endedHeaps);
        if (trim)
            malloc_trim(keptTop);
        lock.lock();
    }
}

// Asks the giving-back thread, started on the first request, for more: `endedHeaps` heaps to
// drop and, with `trim`, a trim keeping `keptTop`. False when no thread could be started.
bool askToGiveBack(size_t endedHeaps, bool trim, size_t keptTop)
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
    gate.endedHeaps += endedHeaps;
    if (trim) {
        gate.trimAsked = true;
        gate.keptTop = keptTop;
    }
    postponeLocked(gate);
    gate.changed.notify_all();
    return true;
}

// For a helper holding a heap an ending thread left: drops its free pages once the process is
// quiet, or lets it go if work that holds comes first (a save right after a reading, starting its
// threads: the heap goes to one of them, its pages still in memory). What no thread has taken by
// the time the process is quiet is dropped then.
void dropOnceQuietOrLetGo()
{
    if (quietBeforeAnyHold()) {
        dropFreeHeap();
        return;
    }
    askToGiveBack(1, false, 0);
    letGo();
}
#endif

} // namespace

void ThreadHeaps::endGivingBack(size_t count, const std::function<void()> &endThreads)
{
#ifdef __GLIBC__
    if (!ThreadHeaps::inUse() || count == 0) {
        endThreads();
        return;
    }
    {
        GiveBackGate &gate = ::gate();
        std::lock_guard lock(gate.mutex);
        postponeLocked(gate);
    }
    // The helpers take the heaps as the threads end.
    const std::shared_ptr<HeapHelpers> helpers = startHeapHelpers(count, dropOnceQuietOrLetGo);
    endThreads();
    if (helpers)
        helpers->start.count_down();
#else
    static_cast<void>(count);
    endThreads();
#endif
}

void ThreadHeaps::giveBackFreePagesSoon(size_t keptTop)
{
#ifdef __GLIBC__
    if (ThreadHeaps::inUse())
        askToGiveBack(0, true, keptTop);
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
                          [&gate] { return gate.helpersWaiting == 0; });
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
