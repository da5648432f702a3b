#include "platform/BackgroundWork.h"

#include <atomic>
#include <new>
#include <utility>

#include <pthread.h>
#include <sched.h>

namespace {

std::atomic<int> g_startsLeft{-1}; // -1: no bound (see NoThreadsForTesting)
std::atomic<void (*)()> g_preparation{nullptr};

// Whether one more thread may start; counts it against the bound a test set.
bool mayStart()
{
    int left = g_startsLeft.load();
    while (left > 0 && !g_startsLeft.compare_exchange_weak(left, left - 1)) {
    }
    return left != 0;
}

struct Start {
    std::function<void()> work;
    void (*prepare)() = nullptr;
    cpu_set_t allowed; // where the process may run, for work begun elsewhere (`placed`)
    bool placed = false;
};

void *run(void *argument)
{
    const std::unique_ptr<Start> start(static_cast<Start *>(argument));
    if (start->placed) // free again to go wherever the process may run
        pthread_setaffinity_np(pthread_self(), sizeof start->allowed, &start->allowed);
    if (start->prepare)
        start->prepare();
    start->work();
    return nullptr;
}

// Starts the work on a new thread, which `thread` then names; false when none can be made.
bool startThread(std::function<void()> &&work, BackgroundWork::Where where, pthread_t &thread)
{
    std::unique_ptr<Start> start(
        mayStart() ? new (std::nothrow) Start{std::move(work), g_preparation.load()} : nullptr);
    pthread_attr_t attributes;
    if (!start || pthread_attr_init(&attributes) != 0)
        return false;
    // The scheduler puts a new thread on its parent's processor, where it can wait several
    // milliseconds for a turn while the parent keeps that processor busy: work meant to run
    // beside its caller begins on another processor where the process has one.
    const int here = sched_getcpu();
    if (where == BackgroundWork::Where::BesideCaller && here >= 0
        && sched_getaffinity(0, sizeof start->allowed, &start->allowed) == 0
        && CPU_COUNT(&start->allowed) > 1) {
        cpu_set_t elsewhere = start->allowed;
        CPU_CLR(here, &elsewhere);
        start->placed = pthread_attr_setaffinity_np(&attributes, sizeof elsewhere, &elsewhere) == 0;
    }
    const bool started = pthread_create(&thread, &attributes, run, start.get()) == 0;
    pthread_attr_destroy(&attributes);
    if (started)
        start.release(); // the thread's now
    return started;
}

} // namespace

struct BackgroundWork::Thread {
    pthread_t handle{};
};

BackgroundWork::BackgroundWork() = default;

BackgroundWork::~BackgroundWork()
{
    wait();
}

BackgroundWork::BackgroundWork(BackgroundWork &&other) noexcept = default;

bool BackgroundWork::start(std::function<void()> work, Where where) noexcept
{
    wait();
    std::unique_ptr<Thread> thread(new (std::nothrow) Thread);
    if (!thread || !startThread(std::move(work), where, thread->handle))
        return false;
    m_thread = std::move(thread);
    return true;
}

bool BackgroundWork::startDetached(std::function<void()> work) noexcept
{
    pthread_t thread;
    if (!startThread(std::move(work), Where::Anywhere, thread))
        return false;
    pthread_detach(thread);
    return true;
}

void BackgroundWork::wait()
{
    if (const std::unique_ptr<Thread> thread = std::move(m_thread))
        pthread_join(thread->handle, nullptr);
}

void BackgroundWork::setThreadPreparation(void (*prepare)())
{
    g_preparation.store(prepare);
}

BackgroundWork::NoThreadsForTesting::NoThreadsForTesting(int startsLeft)
    : m_previous(g_startsLeft.exchange(startsLeft))
{
}

BackgroundWork::NoThreadsForTesting::~NoThreadsForTesting()
{
    g_startsLeft.store(m_previous);
}
