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

} // namespace

// A thread that goes on living freed most of its heap between blocks it still uses: the free
// pages stay with the process until they are given back.
TEST(ThreadHeaps, FreePagesBetweenBlocksInUseAreGivenBack)
{
    if (!ThreadHeaps::inUse())
        GTEST_SKIP() << "the blocks do not come from glibc's heaps";
    constexpr size_t kBlock = 64 * 1024;
    constexpr int kBlocks = 96;
    std::vector<void *> blocks(kBlocks, nullptr);
    std::vector<const char *> freed; // the middle of each freed block
    std::latch filled(1);
    std::latch done(1);
    std::thread owner([&] {
        for (void *&block : blocks) {
            block = std::malloc(kBlock);
            if (block)
                std::memset(block, 1, kBlock);
        }
        // Every fourth block stays in use, the last among them: what is freed is not the top.
        for (int k = 0; k < kBlocks; ++k) {
            if (blocks[k] && k % 4 != 3) {
                freed.push_back(static_cast<const char *>(blocks[k]) + kBlock / 2);
                std::free(blocks[k]);
                blocks[k] = nullptr;
            }
        }
        filled.count_down();
        done.wait();
        for (void *block : blocks)
            std::free(block);
    });
    filled.wait();
    int before = 0;
    for (const char *at : freed)
        before += resident(at) ? 1 : 0;
    ThreadHeaps::giveBackFreePagesSoon();
    int after = before;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (after > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        after = 0;
        for (const char *at : freed)
            after += resident(at) ? 1 : 0;
    }
    done.count_down();
    owner.join();
    EXPECT_GT(before, int(freed.size()) / 2);
    EXPECT_EQ(after, 0);
}
