#include "platform/HeapWarmUp.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include <malloc.h>

namespace {

// Blocks up to this size come from the heap instead of mappings of their own: a window's
// picture is such a block, and a mapping of its own is new memory every time.
constexpr int kMappedFrom = 32 << 20;
// The free top of the heap is given back to the system above this size (more than a warm-up
// leaves); while pages are being warmed, never.
constexpr int kTrimAbove = 64 << 20;
constexpr std::uintptr_t kPage = 4096;

std::mutex g_mutex;
int g_warming = 0;

// Warm-ups going on at once hold the heap's top together.
void holdTheTop(bool hold)
{
    const std::lock_guard lock(g_mutex);
    static bool tuned = false;
    if (!tuned) {
        mallopt(M_MMAP_THRESHOLD, kMappedFrom);
        tuned = true;
    }
    g_warming += hold ? 1 : -1;
    if (hold ? g_warming == 1 : g_warming == 0)
        mallopt(M_TRIM_THRESHOLD, hold ? INT_MAX : kTrimAbove);
}

constexpr bool warmingIsPossible()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false; // their allocators keep what is freed away from the program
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

} // namespace

bool HeapWarmUp::possible()
{
    return warmingIsPossible();
}

HeapWarmUp::HeapWarmUp(std::size_t bytes)
{
    if (!possible() || bytes < kLeastBytes)
        return;
    bytes = std::min(bytes, kMostBytes);
    holdTheTop(true);
    m_holding = true;
    // A block as large as the warm-up, given back at once, leaves the heap's free top at least
    // that large: the next requests of this thread are served from it, in order.
    void *volatile block = std::malloc(bytes);
    const auto begin = reinterpret_cast<std::uintptr_t>(static_cast<void *>(block));
    if (!begin)
        return;
    std::free(block);
    const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (begin + bytes) & ~(kPage - 1);
    try {
        m_thread = BesideThread([this, first, end] {
            // Each page is written once, by an atomic operation that leaves what it holds: the
            // thread that asked for the memory may be writing there already.
            for (std::uintptr_t at = first; at < end; at += kPage) {
                if ((at & 0xffff) == 0 && m_stop.load(std::memory_order_relaxed))
                    return;
                __atomic_fetch_or(reinterpret_cast<unsigned char *>(at), 0, __ATOMIC_RELAXED);
                m_warmed.fetch_add(kPage, std::memory_order_relaxed);
            }
        });
    } catch (const std::system_error &) {
        // No thread: the memory is faulted in as it is used, as without a warm-up.
    }
}

HeapWarmUp::~HeapWarmUp()
{
    m_stop.store(true, std::memory_order_relaxed);
    m_thread.join();
    if (m_holding)
        holdTheTop(false);
}
