#pragma once

#include <functional>

#include <pthread.h>

// A thread for work meant to run beside the thread that starts it. The scheduler puts a new
// thread on its parent's processor, where it can wait several milliseconds for a turn while the
// parent keeps that processor busy. This one begins on another processor where the process has
// one, and may go anywhere once it runs.
class BesideThread
{
public:
    BesideThread() = default;
    // Throws std::system_error when no thread can be made.
    explicit BesideThread(std::function<void()> work);
    // Waits for the work to end.
    ~BesideThread();
    BesideThread(BesideThread &&other) noexcept;
    BesideThread &operator=(BesideThread &&other) noexcept;
    BesideThread(const BesideThread &) = delete;
    BesideThread &operator=(const BesideThread &) = delete;

    bool joinable() const { return m_joinable; }
    void join();

private:
    pthread_t m_thread{};
    bool m_joinable = false;
};
