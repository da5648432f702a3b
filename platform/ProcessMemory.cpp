#include "platform/ProcessMemory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>

namespace {
// Blocks up to this size come from the heaps; larger ones from pages mapped for each.
constexpr std::size_t kHeapBlocksUpTo = std::size_t(32) << 20;
// The stretch the main heap grows by at start; past its first kSmallPagedHeap, which a launch
// fills, it is given in large pages.
constexpr std::size_t kStretch = std::size_t(64) << 20;
constexpr std::size_t kSmallPagedHeap = std::size_t(8) << 20;

// The main heap grows by kStretch at once, and the part of the stretch past its first
// kSmallPagedHeap (a document's objects, its window's backing store) is given in large pages
// as it is first touched: a large block filled there meets a fault for each 512 pages. What a
// launch alone takes stays in small pages: there a large page would mostly hold memory never
// used. The stretch is only reserved: it takes no memory before it is touched. A small block
// kept at its end holds it inside the heap: a heap gives back only what is free at its top, by
// shrinking, and the stretch with its large pages would go; free inside the heap, its pages are
// given back one by one (settle()) and it stays.
void reserveStretchInLargePages()
{
    constexpr std::size_t kAsked = std::size_t(1) << 20;
    mallopt(M_TOP_PAD, int(kStretch));
    // A block a free stretch inside the heap can hold leaves the heap as it is: such blocks are
    // held until one makes it grow.
    std::vector<void *> held;
    char *grown = nullptr;
    while (!grown && held.size() < 64) {
        const void *end = sbrk(0);
        char *block = static_cast<char *>(std::malloc(kAsked));
        if (!block)
            break;
        if (sbrk(0) != end)
            grown = block;
        else
            held.push_back(block);
    }
    mallopt(M_TOP_PAD, 128 * 1024);
    if (grown) {
        // The heap's free top taken, in blocks it gives, but for a page for the end block.
        constexpr std::size_t kEndRoom = 4096;
        char *last = grown;
        for (std::size_t top = mallinfo2().keepcost; top > 2 * kEndRoom;
             top = mallinfo2().keepcost) {
            char *block = static_cast<char *>(
                std::malloc(std::min(top - kEndRoom, kHeapBlocksUpTo - kEndRoom)));
            if (!block)
                break;
            held.push_back(block);
            last = std::max(last, block);
        }
        // Kept to the end. A block a free stretch inside the heap can hold is held as above.
        char *end = nullptr;
        while (!end && held.size() < 256) {
            char *block = static_cast<char *>(std::malloc(64));
            if (!block)
                break;
            if (block > last)
                end = block;
            else
                held.push_back(block);
        }
        // Past the first block: the allocator wrote the size of its free top there before the
        // advice, and a large page already touched in part stays in small pages.
        char *const from = grown + kSmallPagedHeap;
        if (end > from)
            LargePages::adviseInside(from, std::size_t(end - from));
    }
    std::free(grown);
    for (void *block : held)
        std::free(block);
}
} // namespace
#endif

void ProcessMemory::setPolicy()
{
#ifdef __GLIBC__
    // Measured in fresh processes on a quiet machine (load under 2.5, 2-3 runs each), with no
    // cap, six heaps and two:
    // - resident bytes per open object of the 10,000-object document (bench_render
    //   BM_MemoryPerObject): 3.9 KB, 3.43-3.53 KB, 3.21-3.23 KB;
    // - its fresh read (bench_document BM_FreshOpenAndFirstFrame): 198 ms, 205-244 ms
    //   (0.74-0.82 s of CPU), 459-561 ms (1.5-1.7 s of CPU: the reading threads wait for the
    //   heaps they share);
    // - the highest memory of opening the 185 MB document with 50,800 routed connectors
    //   (BM_OpenPeakMemory 254000/1): 2.99x the file at six heaps, 2.95x at two.
    mallopt(M_ARENA_MAX, kArenas);
    // Blocks up to kHeapBlocksUpTo (a window's backing store among them) come from the heaps,
    // not from pages mapped for each, and the main heap's stretch is in large pages: the first
    // frame of a document just read is painted into memory met a large page at a time.
    // Measured against six heaps alone (fresh processes, interleaved, load 0.5-2, 3 runs
    // each), on the 10,000-object document: its first frame met 5 faults instead of 2,035 and
    // took 1.66-1.76 times a later one instead of 5.96-6.17; its read met 4,198 faults instead
    // of 7,149 (175-201 ms against 213-220). Large pages take memory a whole one at a time:
    // without settle() resident bytes per open object rose by 2-6 % (load 3-11); with it once
    // a document is open, 2,955-3,165 against 3,278-3,558.
    mallopt(M_MMAP_THRESHOLD, int(kHeapBlocksUpTo));
    reserveStretchInLargePages();
#endif
}

void ProcessMemory::settle()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void ProcessMemory::faultIn(void *begin, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    // Whole pages only: the page the buffer ends in may hold bytes another thread is writing.
    const LargePages::Range pages =
        LargePages::wholePagesInside(reinterpret_cast<std::uintptr_t>(begin), bytes, 4096);
    // A system without it (EINVAL) faults the pages in as they are written.
    if (!pages.empty())
        ::madvise(reinterpret_cast<void *>(pages.begin), pages.bytes(), MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)bytes;
#endif
}

bool ProcessMemory::giveBack(void *begin, std::size_t bytes)
{
    return ::madvise(begin, bytes, MADV_DONTNEED) == 0;
}

void LargePages::adviseInside(void *begin, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const Range pages = wholePagesInside(reinterpret_cast<std::uintptr_t>(begin), bytes);
    if (!pages.empty())
        ::madvise(reinterpret_cast<void *>(pages.begin), pages.bytes(), MADV_HUGEPAGE);
#else
    (void)begin;
    (void)bytes;
#endif
}

bool LargePages::given()
{
    // "always [madvise] never": the setting in effect is the one in brackets.
    static const bool given = [] {
#ifdef MADV_HUGEPAGE
        std::FILE *setting = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
        if (!setting)
            return false;
        char text[128] = {};
        const std::size_t read = std::fread(text, 1, sizeof text - 1, setting);
        std::fclose(setting);
        text[read] = 0;
        return std::strstr(text, "[always]") != nullptr
               || std::strstr(text, "[madvise]") != nullptr;
#else
        return false;
#endif
    }();
    return given;
}
