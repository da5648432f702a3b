#include "platform/HeapWarmUp.h"

#include "platform/ProcessMemory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr std::uintptr_t kPage = 4096;

// Faults in the pages of [first, end), `first` on a page boundary, keeping what they hold
// (`from` on, no lower, is written to). The system is first asked to put memory under them all
// at once (one call where a fault a page cost tens of microseconds apiece on some virtual
// machines); each page is then written once all the same, by an atomic operation that leaves
// what it holds (the thread that asked for the memory may be writing there already): a virtual
// machine may map a page for the processor only when it is first touched, whatever the system
// made of it, and a page the system did not make is faulted in there.
void faultIn(std::uintptr_t first, std::uintptr_t end, std::uintptr_t from)
{
    if (end <= first)
        return;
    ProcessMemory::faultIn(reinterpret_cast<void *>(first), end - first);
    for (std::uintptr_t at = first; at < end; at += kPage) {
        auto *byte = reinterpret_cast<unsigned char *>(std::max(at, from));
        __atomic_fetch_or(byte, 0, __ATOMIC_RELAXED);
    }
}

} // namespace

void HeapWarmUp::faultInLargePagesHere(void *begin, std::size_t bytes)
{
    if (!begin || bytes == 0 || !LargePages::given())
        return;
    LargePages::adviseInside(begin, bytes);
    const auto from = reinterpret_cast<std::uintptr_t>(begin);
    const LargePages::Range large = LargePages::wholePagesInside(from, bytes);
    for (std::uintptr_t at = large.begin; at < large.end; at += LargePages::kSize)
        faultIn(at, at + LargePages::kSize, from);
}

void HeapWarmUp::faultInNow(void *begin, std::size_t bytes, bool largePagesIn)
{
    // Pages are handed out a stretch at a time, to whichever thread asks next: a helper that
    // gets no processor soon leaves its share to the others.
    constexpr std::uintptr_t kHelpersStretch = 64 * kPage;
    constexpr unsigned kMostHelpers = 3;
    const auto from = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t first = from & ~(kPage - 1);
    const std::uintptr_t end = from + bytes;
    if (!begin || bytes == 0)
        return;
    // In pages of 2 MB where the system has them for the asking (private memory: a picture in
    // the heap; a picture the window system shares stays in small pages): a fault each.
    LargePages::adviseInside(begin, bytes);
    // Each is put in place whole by one thread, by one request: threads faulting stretches of
    // one large page at once each have the system clear a large page for it, and all but one are
    // thrown away (several times slower on a virtual machine than one thread alone). Different
    // large pages go to different threads, as do the stretches of small pages before and after
    // them (all the pages where there are none).
    const LargePages::Range large =
        LargePages::given() ? LargePages::wholePagesInside(from, bytes) : LargePages::Range{};
    const std::uintptr_t headEnd = large.empty() ? end : large.begin;
    const std::uintptr_t tailBegin = large.empty() ? end : large.end;
    const auto stretchesIn = [](std::uintptr_t b, std::uintptr_t e) {
        return e > b ? (e - b + kHelpersStretch - 1) / kHelpersStretch : std::uintptr_t(0);
    };
    const std::uintptr_t largePages = largePagesIn ? 0 : large.bytes() / LargePages::kSize;
    const std::uintptr_t headStretches = stretchesIn(first, headEnd);
    const std::uintptr_t tailStretches = stretchesIn(tailBegin, end);
    // Large pages first: each is the longest piece of work.
    const std::uintptr_t pieces = largePages + headStretches + tailStretches;
    std::atomic<std::uintptr_t> next{0};
    const auto work = [&] {
        for (std::uintptr_t k = next.fetch_add(1, std::memory_order_relaxed); k < pieces;
             k = next.fetch_add(1, std::memory_order_relaxed)) {
            if (k < largePages) {
                const std::uintptr_t at = large.begin + k * LargePages::kSize;
                faultIn(at, at + LargePages::kSize, from);
            } else if (k < largePages + headStretches) {
                const std::uintptr_t at = first + (k - largePages) * kHelpersStretch;
                faultIn(at, std::min(headEnd, at + kHelpersStretch), from);
            } else {
                const std::uintptr_t at =
                    tailBegin + (k - largePages - headStretches) * kHelpersStretch;
                faultIn(at, std::min(end, at + kHelpersStretch), from);
            }
        }
    };
    const unsigned processors = std::max(1U, std::thread::hardware_concurrency());
    // A large page counts as the stretches of small pages it holds.
    constexpr std::uintptr_t kStretchesInALargePage = LargePages::kSize / kHelpersStretch;
    const auto helpers = std::uintptr_t(std::min(
        {kMostHelpers, processors - 1,
         unsigned((largePages * kStretchesInALargePage + headStretches + tailStretches) / 4)}));
    std::vector<BesideThread> threads;
    threads.reserve(helpers);
    for (std::uintptr_t k = 0; k < helpers; ++k) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error &) {
            break; // the threads there are do it
        }
    }
    work();
    for (BesideThread &thread : threads)
        thread.join();
}
