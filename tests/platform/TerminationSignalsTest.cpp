#include "platform/TerminationSignals.h"

#include "platform/WriteProgress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

constexpr unsigned kShortDeadline = 2;

// Sleeps the time through, whatever signals come meanwhile.
void sleepFor(std::chrono::milliseconds time)
{
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_until(until);
}

// Moves the progress on every tenth of a second for that time.
void progressFor(std::chrono::milliseconds time)
{
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) {
        WriteProgress::note(4096);
        sleepFor(std::chrono::milliseconds(100));
    }
}

// In a death test's child: the handlers installed with that grace period, then the signal.
void installAndRaise(TerminationSignals &termination, unsigned deadlineSeconds, int signalNumber)
{
    if (!termination.install(deadlineSeconds))
        ::_exit(1);
    ::raise(signalNumber);
}

} // namespace

// A signal whose quit never gets to run (the GUI thread is busy and never reads it) still ends
// the process once the grace period is over, with the status a shell gives for that signal.
TEST(TerminationSignalsDeathTest, AProcessThatNeverGetsToQuitEndsAtTheDeadline)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TerminationSignals termination;
            installAndRaise(termination, kShortDeadline, SIGHUP);
            // The event loop never runs: only the deadline can end this.
            sleepFor(std::chrono::seconds(30));
            ::_exit(2);
        },
        testing::ExitedWithCode(128 + SIGHUP), "");
}

// A recovery copy still being written long after the signal keeps the process going: the grace
// period counts from the last progress, not from the signal.
TEST(TerminationSignalsDeathTest, AWriteThatKeepsMovingOutlastsTheDeadline)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TerminationSignals termination;
            installAndRaise(termination, kShortDeadline, SIGTERM);
            progressFor(std::chrono::seconds(3 * kShortDeadline));
            ::_exit(3);
        },
        testing::ExitedWithCode(3), "");
}

// Once the progress stops, the process ends a grace period later, however long it was moving.
TEST(TerminationSignalsDeathTest, AWriteThatStopsMovingEndsAtTheDeadline)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TerminationSignals termination;
            installAndRaise(termination, kShortDeadline, SIGINT);
            progressFor(std::chrono::seconds(2 * kShortDeadline));
            sleepFor(std::chrono::seconds(30));
            ::_exit(3);
        },
        testing::ExitedWithCode(128 + SIGINT), "");
}

// A write waiting on the disk (its sync, slow on a busy machine) cannot move the progress: the
// wait counts as movement, so the copy is synced and the process quits as it meant to. A wait
// that never ends still ends the process, a few grace periods later.
TEST(TerminationSignalsDeathTest, AWaitOnTheDiskOutlastsTheDeadlineForAWhile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TerminationSignals termination;
            installAndRaise(termination, kShortDeadline, SIGTERM);
            {
                const WriteProgress::Wait onTheDisk;
                sleepFor(std::chrono::seconds(3 * kShortDeadline));
            }
            ::_exit(3);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_EXIT(
        {
            TerminationSignals termination;
            installAndRaise(termination, 1, SIGTERM);
            const WriteProgress::Wait never;
            sleepFor(std::chrono::seconds(30));
            ::_exit(3);
        },
        testing::ExitedWithCode(128 + SIGTERM), "");
}
