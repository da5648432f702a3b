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
    const std::size_t whole = (bytes + kPage - 1) & ~(kPage - 1);
    // One large page more, so that the block can start on a large page boundary.
    const std::size_t mappingBytes = whole + kPage;
    void *mapping = ::mmap(nullptr, mappingBytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED)
        return false;
    m_mapping = mapping;
    m_mappingBytes = mappingBytes;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(mapping);
    m_begin = reinterpret_cast<char *>((at + kPage - 1) & ~std::uintptr_t(kPage - 1));
    LargePages::adviseInside(m_begin, whole);
    return true;
}

void ReservedSpace::release()
{
    if (m_mapping)
        ::munmap(m_mapping, m_mappingBytes);
    m_mapping = nullptr;
    m_mappingBytes = 0;
    m_begin = nullptr;
}
