#include "platform/ProcessMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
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

namespace {

// The flags of the mapping that holds `address`, as the system lists them ("" where none does).
std::string flagsOfMappingHolding(std::uintptr_t address)
{
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool holds = false;
    while (std::getline(maps, line)) {
        std::uintptr_t begin = 0, end = 0;
        if (std::sscanf(line.c_str(), "%zx-%zx ", &begin, &end) == 2)
            holds = begin <= address && address < end;
        else if (holds && line.rfind("VmFlags:", 0) == 0)
            return line;
    }
    return {};
}

// Whether each whole large page inside the block is in memory advised for large pages.
bool inLargePages(const void *block, std::size_t bytes)
{
    const LargePages::Range pages =
        LargePages::wholePagesInside(reinterpret_cast<std::uintptr_t>(block), bytes);
    for (std::uintptr_t page = pages.begin; page < pages.end; page += kLarge) {
        if (flagsOfMappingHolding(page).find(" hg") == std::string::npos)
            return false;
    }
    return true;
}

// The resident memory of this process, in bytes.
std::size_t residentBytes()
{
    long pages = 0, resident = 0;
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    if (statm) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return std::size_t(resident) * 4096;
}

} // namespace

// A block the size of a large window's backing store, taken once a document's objects fill the
// heap beyond what a launch takes, comes from the main heap, not from pages mapped for it alone,
// and its whole large pages are given in large pages where the system gives them: the first
// frame painted into it meets a fault for each large page, not for each small one. So too once
// the heaps have settled, which gives back what they held free. In a fresh process each (the
// death test's child starts the program again), as main() sets the policy.
TEST(ProcessMemoryDeathTest, LargeBlocksComeFromTheHeapInLargePages)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool settled : {false, true}) {
        SCOPED_TRACE(settled ? "settled" : "as launched");
        EXPECT_EXIT(
            {
                ProcessMemory::setPolicy();
                if (settled) {
                    // Freed at the heap's top, a block stays resident until the heaps settle.
                    constexpr std::size_t kFreed = std::size_t(24) << 20;
                    char *volatile freed = static_cast<char *>(std::malloc(kFreed));
                    if (!freed)
                        std::_Exit(3);
                    std::memset(freed, 1, kFreed);
                    std::free(freed);
                    const std::size_t held = residentBytes();
                    ProcessMemory::settle();
                    if (residentBytes() + kFreed / 2 > held)
                        std::_Exit(4);
                }
                constexpr std::size_t kBackingStore = 1920 * 1080 * 4;
                void *volatile objects = std::malloc(std::size_t(16) << 20);
                const std::size_t mapped = mallinfo2().hblks;
                void *volatile block = std::malloc(kBackingStore);
                const bool fromHeap = objects && block && mallinfo2().hblks == mapped;
                const bool largePaged = !LargePages::given() || inLargePages(block, kBackingStore);
                std::_Exit(fromHeap ? (largePaged ? 0 : 2) : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
    GTEST_FLAG_SET(death_test_style, style);
}
#endif
