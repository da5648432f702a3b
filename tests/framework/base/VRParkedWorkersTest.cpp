#include "framework/base/VRParkedWorkers.h"

#include "platform/BackgroundWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using Outcome = VRParkedWorkers::Outcome;

// Each worker runs the job with its own number while the caller runs its own share; a second
// caller meanwhile is turned away, and the workers serve the next job as before.
TEST(ParkedWorkers, EachWorkerRunsTheJobOnceBesideTheCaller)
{
    VRParkedWorkers &workers = VRParkedWorkers::shared();
    if (workers.count() == 0)
        GTEST_SKIP() << "one core: no workers are started";
    for (int round = 0; round < 3; ++round) {
        std::vector<std::atomic<int>> ran(size_t(workers.count()));
        std::atomic<bool> callerRan = false;
        Outcome second = Outcome::Done;
        const Outcome outcome = workers.run([&](int k) { ran.at(size_t(k)).fetch_add(1); },
                                            [&] {
                                                callerRan = true;
                                                second = workers.run([](int) {}, [] {});
                                            });
        EXPECT_EQ(outcome, Outcome::Done);
        EXPECT_TRUE(callerRan);
        EXPECT_EQ(second, Outcome::NotRun);
        for (const auto &count : ran)
            EXPECT_EQ(count.load(), 1) << "round " << round;
    }
}

// What a worker throws stays on its thread: the caller is told the job failed once all are
// done, and the workers stay usable.
TEST(ParkedWorkers, AWorkersFailureIsReportedToTheCaller)
{
    VRParkedWorkers &workers = VRParkedWorkers::shared();
    if (workers.count() == 0)
        GTEST_SKIP() << "one core: no workers are started";
    std::atomic<int> finished = 0;
    const Outcome outcome = workers.run(
        [&](int k) {
            if (k == 0)
                throw std::runtime_error("no room");
            ++finished;
        },
        [&] { ++finished; });
    EXPECT_EQ(outcome, Outcome::Failed);
    EXPECT_EQ(finished.load(), workers.count());
    std::atomic<int> again = 0;
    EXPECT_EQ(workers.run([&](int) { ++again; }, [] {}), Outcome::Done);
    EXPECT_EQ(again.load(), workers.count());
}

// Each worker runs each step prepared once, on its own thread, before the next job it runs; a
// step that throws keeps nothing from running.
TEST(ParkedWorkers, EachWorkerRunsAPreparedStepBeforeItsNextJob)
{
    auto *workers = new VRParkedWorkers(3); // never destroyed, as the program's
    if (workers->count() == 0)
        GTEST_SKIP() << "one core: no workers are started";
    std::mutex mutex;
    std::map<std::thread::id, int> steps; // steps each thread ran
    const auto step = [&](int) {
        // Slow, so that the job below is asked for while the workers prepare.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::lock_guard lock(mutex);
        ++steps[std::this_thread::get_id()];
    };
    for (int round = 1; round <= 2; ++round) {
        workers->prepare(step);
        workers->prepare([](int) { throw std::runtime_error("no font"); });
        std::vector<int> seen(size_t(workers->count()), 0);
        EXPECT_EQ(workers->run(
                      [&](int k) {
                          const std::lock_guard lock(mutex);
                          seen.at(size_t(k)) = steps[std::this_thread::get_id()];
                      },
                      [] {}),
                  Outcome::Done);
        for (int k = 0; k < workers->count(); ++k)
            EXPECT_EQ(seen.at(size_t(k)), round) << "worker " << k;
    }
    const std::lock_guard lock(mutex);
    EXPECT_EQ(steps.size(), size_t(workers->count()));
    EXPECT_EQ(steps.count(std::this_thread::get_id()), 0U);
}

// Where the system gives no thread, there are no workers, and nothing is run on them: the
// caller, told so, does the work alone.
TEST(ParkedWorkers, WithoutThreadsNothingIsRun)
{
    const BackgroundWork::NoThreadsForTesting noThreads;
    auto *workers = new VRParkedWorkers(3);
    EXPECT_EQ(workers->count(), 0);
    bool ran = false;
    EXPECT_EQ(workers->run([&](int) { ran = true; }, [&] { ran = true; }), Outcome::NotRun);
    EXPECT_FALSE(ran);
}
