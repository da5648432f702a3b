#pragma once

#include <cstddef>

// A large block of memory mapped for it alone, starting on a large page boundary and asked for
// in large pages (2 MiB) where the system gives them, for a large file's text: none of it is
// memory until written, and whole pages of it can be given back to the system
// (ProcessMemory::giveBack) as they are done with. Nothing is asked of the system until
// reserve().
class ReservedSpace
{
public:
    ReservedSpace() = default;
    ~ReservedSpace();
    ReservedSpace(const ReservedSpace &) = delete;
    ReservedSpace &operator=(const ReservedSpace &) = delete;

    // Maps at least `bytes` (whole large pages), giving back any mapped before; false when the
    // system refuses.
    bool reserve(std::size_t bytes);
    void release();

    void *data() const { return m_begin; }

private:
    void *m_mapping = nullptr;
    std::size_t m_mappingBytes = 0;
    char *m_begin = nullptr;
};
