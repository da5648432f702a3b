#include "platform/ProcessMemory.h"

#include <cstdio>
#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/mman.h>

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
