#include "platform/WriteProgress.h"

#include <atomic>

namespace {

std::atomic<std::uint64_t> g_total{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "read from a signal handler: the count must be lock-free");

} // namespace

void WriteProgress::note(std::uint64_t amount) noexcept
{
    g_total.fetch_add(amount, std::memory_order_relaxed);
}

std::uint64_t WriteProgress::total() noexcept
{
    return g_total.load(std::memory_order_relaxed);
}
