#pragma once

#include "platform/ProcessMemory.h"

#include <cstddef>
#include <new>

// The allocator of the few large tables kept in large pages (2 MiB, where the system gives them):
// a block of at least one large page is asked for in them. A search over a large drawing looks
// at a few places of the router's tables of tens of megabytes, and in pages of 4 KiB nearly
// every place it looks at for the first time missed the processor's table of pages too; the
// indexes of a save of a large document are megabytes, and filled for the first time page by
// page each 4 KiB was a fault of its own.
template <typename T> class VRLargePageAllocator
{
public:
    using value_type = T;

    static constexpr std::size_t kLargePage = LargePages::kSize;
    // Blocks smaller than this come from the heap as usual.
    static constexpr std::size_t kLargeBlock = kLargePage;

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
