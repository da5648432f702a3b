#include "platform/HeapWarmUp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t kWarmed = std::size_t(16) << 20;

// Waits until the warm-up has warmed `bytes`, or gives up after a while.
bool warmedAtLeast(const HeapWarmUp &warmUp, std::size_t bytes)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (warmUp.warmed() < bytes && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return warmUp.warmed() >= bytes;
}

// How many of the whole pages inside [data, data + size) are resident.
std::size_t residentPages(const void *data, std::size_t size, std::size_t *pages)
{
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    *pages = end > begin ? (end - begin) / page : 0;
    std::vector<unsigned char> present(*pages);
    if (*pages == 0 || mincore(reinterpret_cast<void *>(begin), end - begin, present.data()) != 0)
        return 0;
    std::size_t resident = 0;
    for (const unsigned char p : present)
        resident += p & 1;
    return resident;
}

int largeRequestAfterWarmUp()
{
    std::size_t pages = 0, resident = 0;
    {
        HeapWarmUp warmUp(kWarmed);
        warmUp.advance(1);
        if (!warmedAtLeast(warmUp, kWarmed - 4096))
            return 2;
        void *volatile picture = std::malloc(kWarmed / 2);
        resident = residentPages(picture, kWarmed / 2, &pages);
        std::free(picture);
    }
    return pages > 0 && resident == pages ? 0 : 1;
}

int writesDuringWarmUp()
{
    constexpr int kBlocks = 20000;
    constexpr std::size_t kSize = 600;
    std::vector<unsigned char *> blocks;
    {
        HeapWarmUp warmUp(kWarmed);
        warmUp.advance(1);
        for (int i = 0; i < kBlocks; ++i) {
            auto *block = static_cast<unsigned char *>(std::malloc(kSize));
            std::memset(block, i & 0xff, kSize);
            blocks.push_back(block);
        }
    }
    for (int i = 0; i < kBlocks; ++i) {
        for (std::size_t k = 0; k < kSize; ++k) {
            if (blocks[i][k] != (i & 0xff))
                return 1;
        }
    }
    for (unsigned char *block : blocks)
        std::free(block);
    return 0;
}

int boundedWarmUps()
{
    {
        const HeapWarmUp small(HeapWarmUp::kLeastBytes - 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (small.warmed() != 0)
            return 1;
    }
    HeapWarmUp large(HeapWarmUp::kMostBytes * 4);
    large.advance(1);
    warmedAtLeast(large, HeapWarmUp::kMostBytes - 2 * 4096);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return large.warmed() <= HeapWarmUp::kMostBytes ? 0 : 1;
}

// Warms no further than a lead beyond the caller's progress.
int pacedWarmUp()
{
    constexpr std::size_t kBytes = HeapWarmUp::kMostBytes;
    HeapWarmUp warmUp(kBytes);
    if (!warmedAtLeast(warmUp, HeapWarmUp::kLeadBytes - 2 * 4096))
        return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (warmUp.warmed() > HeapWarmUp::kLeadBytes)
        return 2;
    warmUp.advance(0.5);
    if (!warmedAtLeast(warmUp, kBytes / 2 + HeapWarmUp::kLeadBytes - 2 * 4096))
        return 3;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (warmUp.warmed() > kBytes / 2 + HeapWarmUp::kLeadBytes)
        return 4;
    return 0;
}

// Whether the mapping holding `address` may have pages of 2 MB (-1 when it is not found).
int hugePagesEligible(const void *address)
{
    std::FILE *smaps = std::fopen("/proc/self/smaps", "r");
    if (!smaps)
        return -1;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    char line[512];
    bool inside = false;
    int eligible = -1;
    while (std::fgets(line, sizeof line, smaps)) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2
            && std::strchr(line, '-') < std::strchr(line, ' ')) {
            inside = from <= at && at < to;
            continue;
        }
        int value = 0;
        if (inside && std::sscanf(line, "THPeligible: %d", &value) == 1) {
            eligible = value;
            break;
        }
    }
    std::fclose(smaps);
    return eligible;
}

// Whether the system gives pages of 2 MB to memory that asks for them.
bool systemGivesPagesOf2MB()
{
    std::FILE *setting = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    char text[128] = {};
    const bool read = setting && std::fgets(text, sizeof text, setting);
    if (setting)
        std::fclose(setting);
    return read && !std::strstr(text, "[never]");
}

// The warmed heap is given pages of 2 MB where the system gives them for the asking.
int hugeWarmUp()
{
    HeapWarmUp warmUp(HeapWarmUp::kMostBytes);
    warmUp.advance(1);
    if (!warmedAtLeast(warmUp, HeapWarmUp::kMostBytes - 2 * 4096))
        return 2;
    void *volatile block = std::malloc(HeapWarmUp::kMostBytes / 2);
    const int eligible = hugePagesEligible(static_cast<char *>(block) + HeapWarmUp::kMostBytes / 4);
    std::free(block);
    return eligible == 1 ? 0 : 1;
}

// A thread that warms its heap finds the memory of its next requests in place, up to about as
// much as it warmed, and the memory is its own heap's (not a mapping apart, new each time).
int threadHeapWarmedAtOnce()
{
    constexpr std::size_t kHeap = std::size_t(3) << 20;
    int result = 1;
    std::thread([&] {
        HeapWarmUp::warmCallingThreadsHeap(kHeap);
        std::vector<void *> blocks;
        std::size_t pages = 0, resident = 0;
        // Blocks such as a parse builds, then one large one.
        for (int k = 0; k < 1000; ++k)
            blocks.push_back(std::malloc(1000));
        blocks.push_back(std::malloc(kHeap / 2));
        for (int k = 0; k < 1000; k += 50) {
            std::size_t blockPages = 0;
            resident += residentPages(blocks[std::size_t(k)], 1000, &blockPages);
            pages += blockPages;
        }
        std::size_t largePages = 0;
        const std::size_t largeResident = residentPages(blocks.back(), kHeap / 2, &largePages);
        result = largePages > 0 && largeResident == largePages && resident == pages ? 0 : 2;
        for (void *block : blocks)
            std::free(block);
    }).join();
    return result;
}

} // namespace

// The heap's tuning is the process's own: each check runs in a child process of its own.

// A large request made after a warm-up finds its memory already in place: the window picture
// of a first frame does not fault its pages in one by one.
TEST(HeapWarmUpDeathTest, ALaterLargeRequestFindsItsPagesInPlace)
{
    if (!HeapWarmUp::possible())
        GTEST_SKIP() << "the allocator is not the system's";
    EXPECT_EXIT(std::_Exit(largeRequestAfterWarmUp()), ::testing::ExitedWithCode(0), "");
}

// What the thread that asked writes into memory being warmed stays as written.
TEST(HeapWarmUpDeathTest, KeepsWhatIsWrittenMeanwhile)
{
    if (!HeapWarmUp::possible())
        GTEST_SKIP() << "the allocator is not the system's";
    EXPECT_EXIT(std::_Exit(writesDuringWarmUp()), ::testing::ExitedWithCode(0), "");
}

// Small openings are not warmed (no thread, no heap held); the largest warm-up is bounded.
TEST(HeapWarmUpDeathTest, WarmsNothingBelowItsLeastAndNoMoreThanItsMost)
{
    if (!HeapWarmUp::possible())
        GTEST_SKIP() << "the allocator is not the system's";
    EXPECT_EXIT(std::_Exit(boundedWarmUps()), ::testing::ExitedWithCode(0), "");
}

// The pages warmed keep a lead over the caller's progress, and no more: the process holds no
// memory the reading is not about to use.
TEST(HeapWarmUpDeathTest, KeepsALeadOverTheCallersProgress)
{
    if (!HeapWarmUp::possible())
        GTEST_SKIP() << "the allocator is not the system's";
    EXPECT_EXIT(std::_Exit(pacedWarmUp()), ::testing::ExitedWithCode(0), "");
}

TEST(HeapWarmUpDeathTest, AsksForPagesOf2MB)
{
    if (!HeapWarmUp::possible())
        GTEST_SKIP() << "the allocator is not the system's";
    if (!systemGivesPagesOf2MB())
        GTEST_SKIP() << "the system gives no pages of 2 MB";
    EXPECT_EXIT(std::_Exit(hugeWarmUp()), ::testing::ExitedWithCode(0), "");
}

TEST(HeapWarmUpDeathTest, AThreadsWarmedHeapHoldsItsNextRequestsInPlace)
{
    if (!HeapWarmUp::possible())
        GTEST_SKIP() << "the allocator is not the system's";
    EXPECT_EXIT(std::_Exit(threadHeapWarmedAtOnce()), ::testing::ExitedWithCode(0), "");
}

// Memory faulted in at once is all in place on return, at any alignment, and holds what was
// written there before.
TEST(HeapWarmUp, FaultsInEveryPageOfABlockAtOnceKeepingItsContent)
{
    constexpr std::size_t kMapped = std::size_t(9) << 20;
    for (const std::size_t offset : {std::size_t(0), std::size_t(100)}) {
        for (const std::size_t size : {std::size_t(1), std::size_t(3000), kMapped - 4096}) {
            void *mapped =
                mmap(nullptr, kMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            ASSERT_NE(mapped, MAP_FAILED);
            auto *block = static_cast<unsigned char *>(mapped) + offset;
            block[0] = 0x5a;
            block[size - 1] = 0xa5;
            HeapWarmUp::faultInNow(block, size);
            std::size_t pages = 0;
            // The whole pages inside the block, and those of its first and last bytes.
            EXPECT_EQ(residentPages(block, size, &pages), pages) << offset << ' ' << size;
            std::size_t ends = 0;
            EXPECT_EQ(residentPages(mapped, 4096, &ends), 1U);
            EXPECT_EQ(block[0], size == 1 ? 0xa5 : 0x5a);
            EXPECT_EQ(block[size - 1], 0xa5);
            if (size > 2) {
                EXPECT_EQ(block[size / 2], 0);
            }
            munmap(mapped, kMapped);
        }
    }
}

// Memory faulted in at once is asked for in pages of 2 MB where it holds whole ones.
TEST(HeapWarmUp, FaultsInABlockInPagesOf2MB)
{
    if (!systemGivesPagesOf2MB())
        GTEST_SKIP() << "the system gives no pages of 2 MB";
    constexpr std::size_t kMapped = std::size_t(8) << 20;
    void *mapped =
        mmap(nullptr, kMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto *block = static_cast<unsigned char *>(mapped) + 100;
    HeapWarmUp::faultInNow(block, kMapped - 200);
    EXPECT_EQ(hugePagesEligible(static_cast<char *>(mapped) + kMapped / 2), 1);
    munmap(mapped, kMapped);
}
