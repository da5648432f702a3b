#include "platform/BackgroundWork.h"

#include <atomic>
#include <memory>
#include <new>
#include <utility>

#include <pthread.h>
#include <sched.h>

namespace {

std::atomic<int> g_refusals{0};
std::atomic<void (*)()> g_preparation{nullptr};

bool threadsAreRefused()
{
    return g_refusals.load(std::memory_order_relaxed) > 0;
}

struct Start {
    std::function<void()> work;
    void (*prepare)() = nullptr;
    cpu_set_t allowed;
    bool placed = false;
};

void *run(void *argument)
{
    const std::unique_ptr<Start> start(static_cast<Start *>(argument));
    // Free again to go wherever the process may run.
    if (start->placed)
        pthread_setaffinity_np(pthread_self(), sizeof start->allowed, &start->allowed);
    if (start->prepare)
        start->prepare();
    start->work();
    return nullptr;
}

// Starts the work on a new thread, which `thread` then names; false when none can be made.
bool startThread(std::function<void()> &&work, BackgroundWork::Where where, pthread_t &thread)
{
    if (threadsAreRefused())
        return false;
    std::unique_ptr<Start> start(new (std::nothrow) Start);
    if (!start)
        return false;
    try {
        start->work = std::move(work);
    } catch (const std::bad_alloc &) {
        return false;
    }
    start->prepare = g_preparation.load();
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    // The scheduler puts a new thread on its parent's processor, where it can wait several
    // milliseconds for a turn while the parent keeps that processor busy: work meant to run
    // beside its caller begins on another processor where the process has one.
    CPU_ZERO(&start->allowed);
    const int here = sched_getcpu();
    if (where == BackgroundWork::Where::BesideCaller && here >= 0
        && sched_getaffinity(0, sizeof start->allowed, &start->allowed) == 0
        && CPU_COUNT(&start->allowed) > 1) {
        cpu_set_t elsewhere = start->allowed;
        CPU_CLR(here, &elsewhere);
        start->placed = pthread_attr_setaffinity_np(&attributes, sizeof elsewhere, &elsewhere) == 0;
    }
    const int error = pthread_create(&thread, &attributes, run, start.get());
    pthread_attr_destroy(&attributes);
    if (error != 0)
        return false;
    start.release(); // the thread's now
    return true;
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

BackgroundWork &BackgroundWork::operator=(BackgroundWork &&other) noexcept
{
    if (this != &other) {
        wait();
        m_thread = std::move(other.m_thread);
    }
    return *this;
}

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

bool BackgroundWork::isStarted() const
{
    return m_thread != nullptr;
}

void BackgroundWork::wait()
{
    if (!m_thread)
        return;
    const std::unique_ptr<Thread> thread = std::move(m_thread);
    pthread_join(thread->handle, nullptr);
}

void BackgroundWork::setThreadPreparation(void (*prepare)())
{
    g_preparation.store(prepare);
}

BackgroundWork::NoThreadsForTesting::NoThreadsForTesting()
{
    g_refusals.fetch_add(1, std::memory_order_relaxed);
}

BackgroundWork::NoThreadsForTesting::~NoThreadsForTesting()
{
    g_refusals.fetch_sub(1, std::memory_order_relaxed);
}
