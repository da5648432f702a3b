#include "platform/BesideThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <utility>

#include <sched.h>

// The work runs and is waited for; once it runs, the thread may go wherever the process may.
TEST(BesideThread, RunsItsWorkFreeToGoAnywhereAndIsWaitedFor)
{
    cpu_set_t process;
    ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
    std::atomic<bool> ran{false};
    cpu_set_t seen;
    CPU_ZERO(&seen);
    {
        BesideThread thread([&ran, &seen] {
            sched_getaffinity(0, sizeof seen, &seen);
            ran = true;
        });
        EXPECT_TRUE(thread.joinable());
        BesideThread moved = std::move(thread);
        EXPECT_FALSE(thread.joinable());
        EXPECT_TRUE(moved.joinable());
    }
    EXPECT_TRUE(ran);
    EXPECT_TRUE(CPU_EQUAL(&seen, &process));
}
