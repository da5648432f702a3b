#include "platform/BackgroundWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include <sched.h>

// Work started either way runs on a thread of its own and is waited for; once it runs, its
// thread may go wherever the process may. A started work moves with its owner, and starting
// again first waits for the work started before.
TEST(BackgroundWork, RunsTheWorkOnAThreadOfItsOwnAndWaitsForIt)
{
    cpu_set_t process;
    ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
    for (const BackgroundWork::Where where :
         {BackgroundWork::Where::Anywhere, BackgroundWork::Where::BesideCaller}) {
        std::atomic<int> runs{0};
        std::thread::id ranOn;
        cpu_set_t seen;
        CPU_ZERO(&seen);
        {
            BackgroundWork work;
            EXPECT_FALSE(work.isStarted());
            ASSERT_TRUE(work.start(
                [&] {
                    ranOn = std::this_thread::get_id();
                    sched_getaffinity(0, sizeof seen, &seen);
                    ++runs;
                },
                where));
            EXPECT_TRUE(work.isStarted());
            BackgroundWork moved = std::move(work);
            EXPECT_FALSE(work.isStarted());
            EXPECT_TRUE(moved.isStarted());
            ASSERT_TRUE(moved.start([&] { ++runs; }, where));
        }
        EXPECT_EQ(runs, 2);
        EXPECT_NE(ranOn, std::this_thread::get_id());
        EXPECT_TRUE(CPU_EQUAL(&seen, &process));
    }
}

namespace {
thread_local bool t_prepared = false;
void prepareThread()
{
    t_prepared = true;
}
} // namespace

// The thread preparation runs first on every thread started, before the work.
TEST(BackgroundWork, EveryThreadIsPreparedBeforeItsWork)
{
    BackgroundWork::setThreadPreparation(&prepareThread);
    std::atomic<int> prepared{0};
    const auto work = [&prepared] { prepared += t_prepared ? 1 : 0; };
    {
        BackgroundWork anywhere, beside;
        ASSERT_TRUE(anywhere.start(work));
        ASSERT_TRUE(beside.start(work, BackgroundWork::Where::BesideCaller));
    }
    BackgroundWork::setThreadPreparation(nullptr);
    EXPECT_EQ(prepared, 2);
    EXPECT_FALSE(t_prepared);
}

TEST(BackgroundWork, DetachedWorkEndsOnItsOwn)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(BackgroundWork::startDetached([done] { *done = true; }));
    for (int k = 0; k < 500 && !*done; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(*done);
}

// With no thread to give, starting says so, throws nothing and runs nothing.
TEST(BackgroundWork, AStartThatFindsNoThreadRunsNothingAndSaysSo)
{
    std::atomic<int> runs{0};
    {
        const BackgroundWork::NoThreadsForTesting noThreads;
        BackgroundWork work;
        EXPECT_FALSE(work.start([&] { ++runs; }));
        EXPECT_FALSE(work.start([&] { ++runs; }, BackgroundWork::Where::BesideCaller));
        EXPECT_FALSE(work.isStarted());
        EXPECT_FALSE(BackgroundWork::startDetached([&] { ++runs; }));
        work.wait();
    }
    EXPECT_EQ(runs, 0);
    BackgroundWork work;
    EXPECT_TRUE(work.start([&] { ++runs; }));
    work.wait();
    EXPECT_EQ(runs, 1);
}
