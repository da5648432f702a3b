/*
 * Reserves address space that takes no memory (PROT_NONE, MAP_NORESERVE), aligned to a 2 MiB
 * boundary, and commits it from its start, in whole large pages made writable and advised for
 * large pages. reserve() first drops any earlier reservation. commit() only grows. release()
 * unmaps everything and resets the fields, and the destructor calls it.
 */
#include "platform/ReservedSpace.h"

#include "platform/ProcessMemory.h"

#include <cstdint>

#include <sys/mman.h>

ReservedSpace::~ReservedSpace()
{
    release();
}

bool ReservedSpace::reserve(std::size_t bytes)
{
    release();
    constexpr std::size_t kPage = LargePages::kSize;
    if (bytes == 0 || bytes > SIZE_MAX - 2 * kPage)
        return false;
    // Rounded up to whole large pages: 3 MiB becomes 4 MiB.
    const std::size_t whole = (bytes + kPage - 1) & ~(kPage - 1);
    // One large page more, so that the space can start on a large page boundary.
    const std::size_t mappingBytes = whole + kPage;
    void *mapping = ::mmap(nullptr, mappingBytes, PROT_NONE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED)
        return false;
    m_mapping = mapping;
    m_mappingBytes = mappingBytes;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(mapping);
    // The begin address is rounded up inside the mapping; the extra page leaves room for the whole
    // space after it.
    m_begin = reinterpret_cast<char *>((at + kPage - 1) & ~std::uintptr_t(kPage - 1));
    m_reserved = whole;
    m_committed = 0;
    return true;
}

bool ReservedSpace::commit(std::size_t bytes)
{
    if (bytes <= m_committed)
        return true;
    if (bytes > m_reserved)
        return false;
    constexpr std::size_t kPage = LargePages::kSize;
    // Commits in 2 MiB steps: asking for 1 byte makes 2 MiB writable, and later calls up to 2 MiB
    // return at once.
    const std::size_t upTo = (bytes + kPage - 1) & ~(kPage - 1);
    char *from = m_begin + m_committed;
    const std::size_t more = upTo - m_committed;
    if (::mprotect(from, more, PROT_READ | PROT_WRITE) != 0)
        return false;
    LargePages::adviseInside(from, more);
    m_committed = upTo;
    return true;
}

void ReservedSpace::release()
{
    if (m_mapping)
        ::munmap(m_mapping, m_mappingBytes);
    m_mapping = nullptr;
    m_mappingBytes = 0;
    m_begin = nullptr;
    m_reserved = 0;
    m_committed = 0;
}
