#pragma once

#include <cstdint>

// A count every long write of the program moves on as it goes (records encoded, bytes put in a
// file), so a watchdog can tell a write that is slow from one that is stuck. Lock-free: any
// thread may move it on, and a signal handler may read it.
class WriteProgress
{
public:
    static void note(std::uint64_t amount = 1) noexcept;
    static std::uint64_t total() noexcept;
};
