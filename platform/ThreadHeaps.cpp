#include "platform/ThreadHeaps.h"

#include "platform/LargePages.h"

#ifdef __GLIBC__
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace {

#ifdef __GLIBC__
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
#endif

} // namespace

void ThreadHeaps::endGivingBack(size_t count, const std::function<void()> &endThreads)
{
#ifdef __GLIBC__
    struct Helpers {
        explicit Helpers(size_t count)
            : attached(ptrdiff_t(count))
        {
        }
        std::latch ended{1};
        std::latch attached;
    };
    std::shared_ptr<Helpers> helpers;
    try {
        helpers = std::make_shared<Helpers>(count);
    } catch (...) {
        endThreads();
        return;
    }
    for (size_t k = 0; k < count; ++k) {
        try {
            // Nothing is allocated before the threads have ended.
            std::thread([helpers] {
                helpers->ended.wait();
                void *volatile first = std::malloc(16); // takes a heap
                // None ends, leaving its heap to the next, before all have one.
                helpers->attached.arrive_and_wait();
                dropFreeHeap();
                std::free(first);
            }).detach();
        } catch (...) {
            helpers->attached.count_down(ptrdiff_t(count - k));
            break;
        }
    }
    endThreads();
    helpers->ended.count_down();
#else
    static_cast<void>(count);
    endThreads();
#endif
}

void ThreadHeaps::giveBackFreePagesSoon(size_t keptTop)
{
#ifdef __GLIBC__
    if (!ThreadHeaps::inUse())
        return;
    try {
        std::thread([keptTop] { malloc_trim(keptTop); }).detach();
    } catch (...) {
        // No thread: the pages stay with the process, as they would have.
    }
#else
    static_cast<void>(keptTop);
#endif
}
