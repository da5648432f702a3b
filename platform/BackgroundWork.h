#pragma once

#include <functional>
#include <memory>

// The program's one way of running work on a thread of its own. Starting never throws: when the
// system has no thread to give, start() says so and nothing runs, and the caller does the work
// another way (on its own thread, or by saying it could not). The work itself must not throw:
// what it has to report it hands back to its caller's thread.
class BackgroundWork
{
public:
    enum class Where {
        Anywhere,
        // Begins on another processor than the caller's where the process has one, so the work
        // does not wait for the caller to give its processor up.
        BesideCaller,
    };

    BackgroundWork();
    // Waits for the work to end.
    ~BackgroundWork();
    BackgroundWork(BackgroundWork &&other) noexcept;
    BackgroundWork(const BackgroundWork &) = delete;
    BackgroundWork &operator=(const BackgroundWork &) = delete;

    // Starts the work on a new thread, after waiting for any work this one started before.
    // False, with nothing run, when no thread can be made.
    [[nodiscard]] bool start(std::function<void()> work, Where where = Where::Anywhere) noexcept;
    // Starts work nobody waits for: it keeps what it uses alive itself, and ends on its own.
    // False, with nothing run, when no thread can be made.
    [[nodiscard]] static bool startDetached(std::function<void()> work) noexcept;

    // Whether work was started and not yet waited for.
    bool isStarted() const { return m_thread != nullptr; }
    // Returns once the work has ended (at once when none was started).
    void wait();

    // Runs first on every thread started here (what each thread needs before any work, such as
    // the crash handlers' own stack); null for none. Set on the main thread.
    static void setThreadPreparation(void (*prepare)());

    // While one lives, no work starts anywhere in the process once `startsLeft` more have, as
    // when the system has no thread to give: for tests of what each caller does then.
    class NoThreadsForTesting
    {
    public:
        explicit NoThreadsForTesting(int startsLeft = 0);
        ~NoThreadsForTesting();
        NoThreadsForTesting(const NoThreadsForTesting &) = delete;
        NoThreadsForTesting &operator=(const NoThreadsForTesting &) = delete;

    private:
        int m_previous;
    };

private:
    struct Thread;
    std::unique_ptr<Thread> m_thread;
};
