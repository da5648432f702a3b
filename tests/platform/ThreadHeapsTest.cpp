#include "platform/ThreadHeaps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <latch>
#include <memory>
#include <mutex>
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

// How many of the pages holding these places are in memory.
int residentPages(const std::vector<const char *> &places)
{
    int count = 0;
    for (const char *at : places)
        count += resident(at) ? 1 : 0;
    return count;
}

// Waits up to 20 s for `resident` to reach `most`; what it reads last.
template <typename Resident> int residentOnceGivenBack(Resident resident, int most)
{
    int left = resident();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (left > most && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        left = resident();
    }
    return left;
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
    int freedPagesResident() const { return residentPages(m_freed); }
    // Waits up to 20 s for the freed pages to leave the process; how many are left.
    int freedPagesResidentOnceGivenBack() const
    {
        return residentOnceGivenBack([this] { return freedPagesResident(); }, 0);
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

// Threads that fill their heaps, as a reading's workers do, and free all but one block each,
// which another thread keeps (an object the reader took): their heaps are left to the next
// threads with the freed pages still in memory once the workers end.
class Workers
{
public:
    Workers()
    {
        for (int w = 0; w < kWorkers; ++w)
            m_threads.emplace_back([this, w] { work(w); });
        m_filled.wait();
    }
    ~Workers()
    {
        end();
        for (void *kept : m_kept)
            std::free(kept);
    }
    Workers(const Workers &) = delete;
    Workers &operator=(const Workers &) = delete;

    void end()
    {
        if (m_threads.empty())
            return;
        m_end.count_down();
        for (std::thread &thread : m_threads)
            thread.join();
        m_threads.clear();
    }
    int freedPages() const { return int(m_freed.size()); }
    int freedPagesResident() const { return residentPages(m_freed); }

private:
    static constexpr int kWorkers = 3;
    static constexpr size_t kBlock = 64 * 1024;
    static constexpr int kBlocks = 48;

    void work(int w)
    {
        std::vector<void *> blocks(kBlocks, nullptr);
        for (void *&block : blocks) {
            block = std::malloc(kBlock);
            if (block)
                std::memset(block, 1, kBlock);
        }
        // The last block stays in use: what is freed is not the heap's top.
        m_kept[size_t(w)] = blocks.back();
        {
            const std::lock_guard lock(m_mutex);
            for (int k = 0; k + 1 < kBlocks; ++k) {
                if (blocks[size_t(k)])
                    m_freed.push_back(static_cast<const char *>(blocks[size_t(k)]) + kBlock / 2);
            }
        }
        for (int k = 0; k + 1 < kBlocks; ++k)
            std::free(blocks[size_t(k)]);
        m_filled.count_down();
        m_end.wait();
    }

    std::mutex m_mutex;
    std::vector<const char *> m_freed; // the middle of each freed block
    std::vector<void *> m_kept = std::vector<void *>(kWorkers, nullptr);
    std::latch m_filled{kWorkers};
    std::latch m_end{1};
    std::vector<std::thread> m_threads; // last: they start once the rest is made
};

// A thread that takes a heap once `go` is counted down, and lives on, as a pool's threads do.
class LivingThread
{
public:
    explicit LivingThread(std::latch &go)
        : m_thread([this, &go] {
            go.wait();
            void *volatile block = std::malloc(4096);
            m_started.count_down();
            m_end.wait();
            std::free(block);
        })
    {
    }
    ~LivingThread()
    {
        m_end.count_down();
        m_thread.join();
    }
    LivingThread(const LivingThread &) = delete;
    LivingThread &operator=(const LivingThread &) = delete;

    void waitUntilStarted() { m_started.wait(); }

private:
    std::latch m_started{1};
    std::latch m_end{1};
    std::thread m_thread; // last
};

// The threads the process has now.
int threadsNow()
{
    int count = 0;
    for ([[maybe_unused]] const auto &entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// The threads once those the giving back started (by earlier tests, too) have ended.
int threadsOnceQuiet()
{
    int last = threadsNow();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(2 * ThreadHeaps::kQuietBeforeGivingBackMs));
        const int now = threadsNow();
        if (now == last)
            break;
        last = now;
    }
    return last;
}

// Threads that each take a heap of their own, fill some of it, free it and end.
void runEndingThreads()
{
    std::vector<std::thread> threads;
    for (int k = 0; k < 8; ++k)
        threads.emplace_back([] {
            void *volatile block = std::malloc(64 * 1024);
            std::free(block);
        });
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace

// The heaps of ended threads are given back even when threads started right after would take
// them, pages and all, and live on with them.
TEST(ThreadHeaps, TheFreePagesOfEndedThreadsHeapsAreGivenBack)
{
    if (!ThreadHeaps::inUse())
        GTEST_SKIP() << "the blocks do not come from glibc's heaps";
    Workers workers;
    ASSERT_GT(workers.freedPagesResident(), workers.freedPages() / 2);
    std::latch go{1};
    std::vector<std::unique_ptr<LivingThread>> pool;
    for (int k = 0; k < 4; ++k)
        pool.push_back(std::make_unique<LivingThread>(go));
    ThreadHeaps::endGivingBack([&workers] { workers.end(); });
    // The pool's threads take heaps the moment the caller goes on.
    go.count_down();
    for (const std::unique_ptr<LivingThread> &thread : pool)
        thread->waitUntilStarted();
    // The free space is taken in pieces, their pages dropped: a page where two pieces meet
    // holds the next one's header, and stays.
    const int most = workers.freedPages() / 16;
    EXPECT_LE(residentOnceGivenBack([&workers] { return workers.freedPagesResident(); }, most),
              most);
}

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

// Readings back to back, each ending its threads and asking for their heaps to be taken: the
// helpers of one taking are all there are until they have ended. (A round of helpers for each,
// all waiting for the same quiet time, made hundreds of threads, whose starting and ending the
// next reading's threads queued behind.)
TEST(ThreadHeaps, ThreadsEndedOverAndOverLeaveOneRoundOfHelpers)
{
    if (!ThreadHeaps::inUse())
        GTEST_SKIP() << "the blocks do not come from glibc's heaps";
    const int before = threadsOnceQuiet();
    ThreadHeaps::endGivingBack(runEndingThreads);
    const int oneRound = threadsNow() - before;
    for (int k = 0; k < 40; ++k)
        ThreadHeaps::endGivingBack(runEndingThreads);
    EXPECT_LE(threadsNow() - before, 2 * oneRound + 8);
    // And the heaps left meanwhile are taken once the first helpers have ended.
    EXPECT_LE(threadsOnceQuiet(), before + 1);
}
