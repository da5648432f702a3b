#pragma once

#include <cstddef>
#include <functional>

// The heaps of the program's threads, as glibc keeps them.
class ThreadHeaps
{
public:
    // Whether the program's blocks come from glibc's heaps: not under a sanitizer, whose
    // allocator keeps what is freed away from them, nor on another C library.
    static constexpr bool inUse()
    {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
        return false;
#else
        return true;
#endif
#else
        return true;
#endif
    }
    // Ends threads with endThreads() and gives back to the system the free pages of their heaps.
    // glibc keeps an ended thread's heap, with every page it ever used, for the next thread
    // started, and gives back its free top only when the top exceeds a threshold that rises with
    // the largest block the process has freed (a file's text, say): after a large document the
    // workers' heaps, some MB each and all free once their threads have ended, would stay with
    // the process, or go to threads started next (a pool's, living on) pages and all. So once
    // the threads have ended, helpers take every heap that no thread holds, one each, before
    // this returns; they drop the free pages of their heaps once the process is quiet (see
    // Hold), and end. The caller does not wait for that. When a Hold comes first (a save right
    // after a reading), the heaps go, pages and all, to the threads the held work starts; those
    // left without a thread are taken again once no Hold is alive.
    static void endGivingBack(const std::function<void()> &endThreads);
    // Gives back to the system the pages of the free space of every heap of the process, on a
    // thread of its own (the caller does not wait): after work that freed much memory across
    // threads, such as a document's reading, whose parsing threads' trees the reading thread
    // frees. Blocks freed into another thread's heap, or into the main heap between blocks still
    // in use, are not at a heap's top, and stay in the process otherwise. Up to `keptTop` bytes
    // of the main heap's free top are left as they are: the next blocks come from there, already
    // in memory. The giving back starts once the process has been quiet for
    // kQuietBeforeGivingBackMs with no Hold alive, as does that of endGivingBack().
    static void giveBackFreePagesSoon(std::size_t keptTop = 0);

    // How long after it was asked for, or after the last Hold ended, pages are given back: work
    // that follows at once (a save right after opening) meets neither the giving back's
    // interruptions of every core nor its pages dropped from under the memory it takes next.
    static constexpr int kQuietBeforeGivingBackMs = 250;

    // While a Hold lives, free pages are not given back: work about to take much memory, such as
    // a save, takes it from the free pages already in memory instead of running beside their
    // dropping and faulting them in again. Giving back that is asked for or under way waits (the
    // latter between the pieces it drops) and goes on once no Hold has been alive for
    // kQuietBeforeGivingBackMs. Any thread may hold; holds nest.
    class Hold
    {
    public:
        Hold();
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
    };
};
