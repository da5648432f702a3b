#include "platform/ProcessMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr std::uintptr_t kMB = std::uintptr_t(1) << 20;
constexpr std::uintptr_t kLarge = LargePages::kSize;

struct RoundingCase {
    const char *what;
    std::uintptr_t begin;
    std::size_t bytes;
    std::uintptr_t pageSize;
    LargePages::Range expected;
};

const RoundingCase kCases[] = {
    {"aligned, whole pages", 4 * kMB, 6 * kMB, kLarge, {4 * kMB, 10 * kMB}},
    {"aligned, a part page at the end", 4 * kMB, 5 * kMB, kLarge, {4 * kMB, 8 * kMB}},
    {"a part page at the start", 4 * kMB + 100, 6 * kMB, kLarge, {6 * kMB, 10 * kMB}},
    {"a part page at both ends", 3 * kMB, 6 * kMB, kLarge, {4 * kMB, 8 * kMB}},
    {"exactly one page", 2 * kMB, 2 * kMB, kLarge, {2 * kMB, 4 * kMB}},
    {"one byte short of a page", 2 * kMB, 2 * kMB - 1, kLarge, {2 * kMB, 2 * kMB}},
    {"across a boundary, no whole page", 3 * kMB, 2 * kMB, kLarge, {4 * kMB, 4 * kMB}},
    {"inside one page", 2 * kMB + 10, 100, kLarge, {4 * kMB, 4 * kMB}},
    {"nothing", 4 * kMB, 0, kLarge, {4 * kMB, 4 * kMB}},
    {"small pages", 4096 + 1, 3 * 4096, 4096, {2 * 4096, 4 * 4096}},
    {"small pages, aligned", 4096, 4096, 4096, {4096, 2 * 4096}},
    {"small pages, none whole", 4096 + 1, 4096, 4096, {2 * 4096, 2 * 4096}},
};

} // namespace

// Only the whole pages inside a range are taken: its start rounded up to a page boundary, its
// end down, and a range holding no whole page is empty.
TEST(LargePages, TakesTheWholePagesInsideARange)
{
    for (const RoundingCase &c : kCases) {
        const LargePages::Range pages = LargePages::wholePagesInside(c.begin, c.bytes, c.pageSize);
        EXPECT_EQ(pages, c.expected) << c.what;
        EXPECT_EQ(pages.bytes(), std::size_t(c.expected.end - c.expected.begin)) << c.what;
        EXPECT_EQ(pages.empty(), c.expected.end == c.expected.begin) << c.what;
    }
}

// Large pages are the default page size.
static_assert(LargePages::wholePagesInside(kLarge + 1, 3 * kLarge)
              == LargePages::Range{2 * kLarge, 4 * kLarge});

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

// How many heaps (arenas) the allocator has made so far, as it tells.
int heapsMade()
{
    char *text = nullptr;
    std::size_t size = 0;
    std::FILE *out = open_memstream(&text, &size);
    if (!out)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    int heaps = 0;
    for (const char *at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at)
        ++heaps;
    std::free(text);
    return heaps;
}

struct Heaps {
    int before = 0;
    int after = 0;
};

// Starts more threads than the policy's heaps, each taking memory while all of them live, and
// answers with how many heaps the allocator had made before and has made by then.
Heaps heapsAroundThreads(bool policy)
{
    if (policy)
        ProcessMemory::setPolicy();
    const int before = heapsMade();
    constexpr int kThreads = ProcessMemory::kArenas + 4;
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool done = false;
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&] {
            void *volatile block = std::malloc(1000);
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            changed.wait(lock, [&] { return done; });
            std::free(block);
        });
    int heaps = 0;
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started == kThreads; });
        heaps = heapsMade();
        done = true;
    }
    changed.notify_all();
    for (std::thread &thread : threads)
        thread.join();
    return {before, heaps};
}

} // namespace

// The policy is the process's own: each check runs in a child process of its own. Threads share
// at most kArenas heaps under it, where without it each took one of its own. A child of a process
// whose earlier tests made heaps of their own keeps them, and proves nothing: it passes.
TEST(ProcessMemoryDeathTest, ThreadsShareACappedNumberOfHeaps)
{
    EXPECT_EXIT(std::_Exit(heapsAroundThreads(false).after > ProcessMemory::kArenas ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            const Heaps heaps = heapsAroundThreads(true);
            std::_Exit(heaps.before > 1 || heaps.after <= ProcessMemory::kArenas ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif
