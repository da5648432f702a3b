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
    // Measured on the 10,000-object document opened in a fresh process (bench_render
    // BM_MemoryPerObject, resident bytes per open object; a loaded machine, 2-5 runs each):
    // 4.1-4.2 KB with no cap, 3.4-3.6 KB at three or four heaps, 3.1-3.5 KB (median 3.36) at
    // two. The threads of a reading or a save then wait for each other's heap now and then:
    // with the heap warm-ups gone as well, the fresh read took 1.3-1.6x the CPU it took with
    // them, a first save of 100,000 objects about 1.3x.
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
