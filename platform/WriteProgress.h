#pragma once

#include <cstdint>

// A count every long write of the program moves on as it goes (records encoded, bytes put in a
// file), so a watchdog can tell a write that is slow from one that is stuck. Lock-free: any
// thread may move it on, and a signal handler may read it.
//
// A write that waits on the disk (a sync of the file it wrote) cannot move the count while it
// waits: it says so with a Wait for as long as it does, and the watchdog then counts the wait
// as movement, for a while.
class WriteProgress
{
public:
    static void note(std::uint64_t amount = 1) noexcept;
    static std::uint64_t total() noexcept;

    // How many waits on the disk are under way now.
    static unsigned waits() noexcept;

    class Wait
    {
    public:
        Wait() noexcept;
        ~Wait();
        Wait(const Wait &) = delete;
        Wait &operator=(const Wait &) = delete;
    };
};
