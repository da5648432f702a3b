#pragma once

#include <cstddef>
#include <functional>

// The heaps of the program's threads, as glibc keeps them.
class ThreadHeaps
{
public:
    // Ends `count` threads with endThreads() and gives back to the system the memory of their
    // heaps. glibc keeps an ended thread's heap, with every page it ever used, for the next thread
    // started, and gives back its free top only when the top exceeds a threshold that rises with
    // the largest block the process has freed (a file's text, say): after a large document the
    // workers' heaps, some MB each, would stay with the process. Once the threads have ended their
    // heaps are all free, even of the blocks each kept for its next requests; helpers started
    // beforehand then take one heap each (an ended thread's heap goes to the next thread that
    // allocates) and drop its pages. The caller does not wait for the helpers.
    static void endGivingBack(std::size_t count, const std::function<void()> &endThreads);
};
