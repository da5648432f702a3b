#pragma once

#include <cstddef>
#include <cstdint>

// The process's memory: the one place that speaks to the C library's allocator and to the
// system's paging. What is glibc's or Linux's alone is guarded here, and nowhere else.
class ProcessMemory
{
public:
    // Sets how the process keeps its memory: once, first thing in main(), before any thread
    // starts. glibc gives each new thread a heap (an arena) of its own, up to eight for each
    // core, and keeps an ended thread's heap, with the free pages it ever used, for the next:
    // the threads that read a large document (parsers and decoders beside the reader) leave
    // their heaps partly free among the objects they made, and the process holds it all. Capped
    // at kArenas, threads share heaps, and what one frees another reuses (its measured effect
    // is in ProcessMemory.cpp). Nothing changes where the allocator is not glibc's.
    static void setPolicy();
    // Gives back to the system the memory the heaps hold free inside them, for when the
    // application is idle: once its launch is complete, once a document is open and once one is
    // closed. The main heap's stretch in large pages stays reserved.
    static void settle();
    // How many heaps the process's threads share at most under the policy.
    static constexpr int kArenas = 6;

    // Puts memory under the whole pages inside [begin, begin + bytes) at once, as the system
    // would one fault a page as they are first written, keeping what they hold: for a large
    // buffer about to be filled whole. A system without the request leaves them to fault.
    static void faultIn(void *begin, std::size_t bytes);
    // Gives the pages in [begin, begin + bytes) (whole pages, mapped privately) back to the
    // system: they then read as zeros. False where the system refused, and nothing was given.
    static bool giveBack(void *begin, std::size_t bytes);
};

// Memory asked of the system in large pages (2 MiB, where the system gives them for the asking):
// a large block filled for the first time then meets a fault for each 512 small pages, and the
// processor looks up one translation where it looked up 512. Only whole large pages can be had
// so: the part of a block before its first large page boundary and after its last stays in small
// pages.
class LargePages
{
public:
    static constexpr std::size_t kSize = std::size_t(2) << 20;

    // The whole pages of `pageSize` bytes (a power of two) inside [begin, begin + bytes): the
    // start rounded up to a page boundary, the end rounded down. Empty (end == begin) where not
    // one whole page fits.
    struct Range {
        std::uintptr_t begin = 0;
        std::uintptr_t end = 0;
        constexpr bool empty() const { return end <= begin; }
        constexpr std::size_t bytes() const { return empty() ? 0 : std::size_t(end - begin); }
        bool operator==(const Range &) const = default;
    };
    static constexpr Range wholePagesInside(std::uintptr_t begin, std::size_t bytes,
                                            std::uintptr_t pageSize = kSize)
    {
        const std::uintptr_t first = (begin + pageSize - 1) & ~(pageSize - 1);
        const std::uintptr_t end = (begin + bytes) & ~(pageSize - 1);
        return end > first ? Range{first, end} : Range{first, first};
    }

    // Asks for the whole large pages inside [begin, begin + bytes) to be given in large pages when
    // they are first touched; a range that holds none is left as it is.
    static void adviseInside(void *begin, std::size_t bytes);

    // Whether the system gives large pages to memory advised so (or to all memory): false where
    // they are turned off, and advised memory comes in small pages all the same.
    static bool given();
};
