#include "platform/BackgroundWork.h"

#include "platform/BesideThread.h"

#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

namespace {

std::atomic<int> g_refusals{0};
std::atomic<void (*)()> g_preparation{nullptr};

bool threadsAreRefused()
{
    return g_refusals.load(std::memory_order_relaxed) > 0;
}

std::function<void()> prepared(std::function<void()> work)
{
    return [prepare = g_preparation.load(), work = std::move(work)] {
        if (prepare)
            prepare();
        work();
    };
}

} // namespace

struct BackgroundWork::Thread {
    std::variant<std::thread, BesideThread> thread;

    void join()
    {
        std::visit(
            [](auto &running) {
                if (running.joinable())
                    running.join();
            },
            thread);
    }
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
    if (threadsAreRefused())
        return false;
    try {
        auto thread = std::make_unique<Thread>();
        if (where == Where::BesideCaller)
            thread->thread.emplace<BesideThread>(prepared(std::move(work)));
        else
            thread->thread.emplace<std::thread>(prepared(std::move(work)));
        m_thread = std::move(thread);
        return true;
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
    }
    return false;
}

bool BackgroundWork::startDetached(std::function<void()> work) noexcept
{
    if (threadsAreRefused())
        return false;
    try {
        std::thread(prepared(std::move(work))).detach();
        return true;
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
    }
    return false;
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
    thread->join();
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
