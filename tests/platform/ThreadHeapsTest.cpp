#include "platform/ThreadHeaps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Whether the page holding `at` is in memory.
bool resident(const void *at)
{
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    unsigned char in = 0;
    void *start = reinterpret_cast<void *>(uintptr_t(at) & ~(page - 1));
    return mincore(start, page, &in) == 0 && (in & 1) != 0;
}

// A thread that goes on living, having freed most of its heap between blocks it still uses:
// those free pages stay with the process until they are given back.
class FreedBetweenBlocksInUse
{
public:
    FreedBetweenBlocksInUse()
        : m_blocks(kBlocks, nullptr)
        , m_owner([this] { own(); })
    {
        m_filled.wait();
    }
    ~FreedBetweenBlocksInUse()
    {
        m_done.count_down();
        m_owner.join();
    }
    FreedBetweenBlocksInUse(const FreedBetweenBlocksInUse &) = delete;
    FreedBetweenBlocksInUse &operator=(const FreedBetweenBlocksInUse &) = delete;

    int freedPages() const { return int(m_freed.size()); }
    int freedPagesResident() const
    {
        int count = 0;
        for (const char *at : m_freed)
            count += resident(at) ? 1 : 0;
        return count;
    }
    // Waits up to 20 s for the freed pages to leave the process; how many are left.
    int freedPagesResidentOnceGivenBack() const
    {
        int left = freedPagesResident();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (left > 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            left = freedPagesResident();
        }
        return left;
    }

private:
    static constexpr size_t kBlock = 64 * 1024;
    static constexpr int kBlocks = 96;

    void own()
    {
        for (void *&block : m_blocks) {
            block = std::malloc(kBlock);
            if (block)
                std::memset(block, 1, kBlock);
        }
        // Every fourth block stays in use, the last among them: what is freed is not the top.
        for (int k = 0; k < kBlocks; ++k) {
            if (m_blocks[k] && k % 4 != 3) {
                m_freed.push_back(static_cast<const char *>(m_blocks[k]) + kBlock / 2);
                std::free(m_blocks[k]);
                m_blocks[k] = nullptr;
            }
        }
        m_filled.count_down();
        m_done.wait();
        for (void *block : m_blocks)
            std::free(block);
    }

    std::vector<void *> m_blocks;
    std::vector<const char *> m_freed; // the middle of each freed block
    std::latch m_filled{1};
    std::latch m_done{1};
    std::thread m_owner; // last: it starts once the rest is made
};

} // namespace

TEST(ThreadHeaps, FreePagesBetweenBlocksInUseAreGivenBack)
{
    if (!ThreadHeaps::inUse())
        GTEST_SKIP() << "the blocks do not come from glibc's heaps";
    FreedBetweenBlocksInUse heap;
    EXPECT_GT(heap.freedPagesResident(), heap.freedPages() / 2);
    ThreadHeaps::giveBackFreePagesSoon();
    EXPECT_EQ(heap.freedPagesResidentOnceGivenBack(), 0);
}

// Work that holds the giving back (a save) takes its memory from the free pages still in
// memory: what is asked for meanwhile waits until the last hold has ended.
TEST(ThreadHeaps, AGiveBackAskedForWhileHeldWaitsUntilNoHoldIsLeft)
{
    if (!ThreadHeaps::inUse())
        GTEST_SKIP() << "the blocks do not come from glibc's heaps";
    FreedBetweenBlocksInUse heap;
    {
        const ThreadHeaps::Hold outer;
        const int before = heap.freedPagesResident();
        ASSERT_GT(before, heap.freedPages() / 2);
        {
            const ThreadHeaps::Hold inner;
            ThreadHeaps::giveBackFreePagesSoon();
            std::this_thread::sleep_for(
                std::chrono::milliseconds(4 * ThreadHeaps::kQuietBeforeGivingBackMs));
        }
        // The inner hold has ended; the outer one still holds.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(4 * ThreadHeaps::kQuietBeforeGivingBackMs));
        EXPECT_EQ(heap.freedPagesResident(), before);
    }
    EXPECT_EQ(heap.freedPagesResidentOnceGivenBack(), 0);
}
