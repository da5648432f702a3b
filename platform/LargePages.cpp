/*
 * Asks the system to back each whole 2 MiB page inside a range with large pages; elsewhere it does
 * nothing.
 */
#include "platform/LargePages.h"

#include <sys/mman.h>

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
