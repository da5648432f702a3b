#pragma once

#include <cstddef>

// Address space set aside for a table that grows only at its end: memory is put behind it a
// stretch at a time as the table grows, in large pages (2 MiB) where the system gives them, so
// what it holds never moves. Nothing is asked of the system until reserve().
class ReservedSpace
{
public:
    ReservedSpace() = default;
    ~ReservedSpace();
    ReservedSpace(const ReservedSpace &) = delete;
    ReservedSpace &operator=(const ReservedSpace &) = delete;

    // Sets aside `bytes` of address space (the start on a large page boundary), giving back any
    // set aside before; false when the system refuses.
    bool reserve(std::size_t bytes);
    // Makes at least the first `bytes` usable, in whole large pages; false when they do not fit
    // the space set aside or the system refuses. Memory made usable stays so until release().
    bool commit(std::size_t bytes);
    void release();

    void *data() const { return m_begin; }
    std::size_t reserved() const { return m_reserved; }
    std::size_t committed() const { return m_committed; }

private:
    void *m_mapping = nullptr;
    std::size_t m_mappingBytes = 0;
    char *m_begin = nullptr;
    std::size_t m_reserved = 0;
    std::size_t m_committed = 0;
};
