/*
 * Keeps the write count and the number of disk waits under way in two process-wide atomics, moved
 * on and read with relaxed order since only their values matter. A Wait raises the wait count
 * while it lives, and its end moves the write count on by one.
 */
#include "platform/WriteProgress.h"

#include <atomic>

namespace {

std::atomic<std::uint64_t> g_total{0};
std::atomic<unsigned> g_waits{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free
                  && std::atomic<unsigned>::is_always_lock_free,
              "read from a signal handler: the counts must be lock-free");

} // namespace

void WriteProgress::note(std::uint64_t amount) noexcept
{
    g_total.fetch_add(amount, std::memory_order_relaxed);
}

std::uint64_t WriteProgress::total() noexcept
{
    return g_total.load(std::memory_order_relaxed);
}

unsigned WriteProgress::waits() noexcept
{
    return g_waits.load(std::memory_order_relaxed);
}

WriteProgress::Wait::Wait() noexcept
{
    g_waits.fetch_add(1, std::memory_order_relaxed);
}

WriteProgress::Wait::~Wait()
{
    g_waits.fetch_sub(1, std::memory_order_relaxed);
    // The wait is over: what follows it counts from here.
    note();
}
