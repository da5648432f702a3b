#pragma once

#include "platform/BesideThread.h"

#include <cstddef>

// Pages faulted in ahead of the thread about to write them, where a fault a page costs tens of
// microseconds apiece (on some virtual machines).
class HeapWarmUp
{
public:
    // Faults in every page of [begin, begin + bytes) at once, on a few threads beside the
    // calling one, which takes its share (each large page the range holds by one thread alone,
    // a fault for each); returns when every page is in, what the memory holds unchanged.
    // For memory the caller is about to write whole for the first time (a window's picture):
    // written by one thread, its pages fault one after the other. With `largePagesIn`, the
    // whole large pages of the range are in already (faultInLargePagesHere()): only the pages
    // around them are faulted in.
    static void faultInNow(void *begin, std::size_t bytes, bool largePagesIn = false);

    // Faults in the whole large pages of [begin, begin + bytes) on the calling thread, one
    // request each, advised first where the system has them for the asking. For memory taken
    // right after this thread gave back as much (a document's window after its reading): the
    // system has the pages just given back at hand for the processor that gave them back, and
    // puts each in place in some 0.15 ms there, where on another processor it may take pages
    // not used for a while, which a virtual machine was seen to put in place in 2 to 4 ms each.
    static void faultInLargePagesHere(void *begin, std::size_t bytes);
};
