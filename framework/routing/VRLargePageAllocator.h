#pragma once

#include "platform/ProcessMemory.h"

#include <cstddef>
#include <new>

// An allocator for the router's large tables: a block of several megabytes is asked for in large
// pages (2 MiB, where the system gives them). A search over a large drawing looks at a few
// places of tables of tens of megabytes, and in pages of 4 KiB nearly every place it looks at
// for the first time missed the processor's table of pages too.
template <typename T> class VRLargePageAllocator
{
public:
    using value_type = T;

    // Blocks smaller than this come from the heap as usual.
    static constexpr std::size_t kLargeBlock = std::size_t(4) << 20;
    static constexpr std::size_t kLargePage = LargePages::kSize;

    VRLargePageAllocator() = default;
    template <typename U> VRLargePageAllocator(const VRLargePageAllocator<U> &) {}

    T *allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLargeBlock)
            return static_cast<T *>(::operator new(bytes));
        void *memory = ::operator new(bytes, std::align_val_t(kLargePage));
        LargePages::adviseInside(memory, bytes);
        return static_cast<T *>(memory);
    }

    void deallocate(T *memory, std::size_t n)
    {
        if (n * sizeof(T) < kLargeBlock)
            ::operator delete(memory);
        else
            ::operator delete(memory, std::align_val_t(kLargePage));
    }

    template <typename U> bool operator==(const VRLargePageAllocator<U> &) const { return true; }
};
