/*
 * Keeps worker threads parked in work() and gives each one job per round. run() takes m_use
 * without waiting, publishes the job and a new m_round under m_mutex, wakes the workers, runs
 * meanwhile on the calling thread, then waits until every worker has counted m_pending down.
 * prepare() appends steps that each worker runs once, in order, before its next job. The job,
 * round, count, failure flag and steps are shared under m_mutex.
 */
#include "framework/base/VRParkedWorkers.h"

#include "platform/BackgroundWork.h"

#include <algorithm>
#include <thread>
#include <utility>

VRParkedWorkers &VRParkedWorkers::shared()
{
    static auto *workers = new VRParkedWorkers(7);
    return *workers;
}

VRParkedWorkers::VRParkedWorkers(int wanted)
{
    const unsigned cores = std::thread::hardware_concurrency();
    // One processor is left for the caller: on 8 processors at most 7 threads, on 1 none, so every
    // run() answers NotRun.
    const int most = cores > 1 ? int(cores) - 1 : 0;
    for (int k = 0; k < std::min(wanted, most); ++k) {
        if (!BackgroundWork::startDetached([this, k] { work(k); }))
            break; // fewer threads: the callers do the rest themselves
        ++m_count;
    }
}

VRParkedWorkers::Outcome VRParkedWorkers::run(const std::function<void(int)> &job,
                                              const std::function<void()> &meanwhile)
{
    std::unique_lock use(m_use, std::try_to_lock);
    if (!use.owns_lock() || m_count == 0)
        return Outcome::NotRun;
    {
        std::lock_guard lock(m_mutex);
        m_job = &job;
        m_failed = false;
        // Each started worker takes each round once and counts it down, so waiting for zero waits
        // for all of them.
        m_pending = m_count;
        ++m_round;
    }
    m_wake.notify_all();
    bool failed = false;
    const auto waitForWorkers = [&] {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_pending == 0; });
        m_job = nullptr;
        failed = m_failed;
    };
    try {
        meanwhile();
    } catch (...) {
        waitForWorkers(); // the job refers to the caller's frame
        throw;
    }
    waitForWorkers();
    return failed ? Outcome::Failed : Outcome::Done;
}

void VRParkedWorkers::prepare(std::function<void(int)> step)
{
    {
        std::lock_guard lock(m_mutex);
        m_steps.push_back(std::move(step));
    }
    m_wake.notify_all();
}

void VRParkedWorkers::work(int k)
{
    size_t prepared = 0;
    quint64 seen = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Both counters start at zero, so a worker wakes only for a round begun after it started
        // or for a step it has not yet run.
        m_wake.wait(lock, [&] { return m_round != seen || prepared < m_steps.size(); });
        while (prepared < m_steps.size()) {
            const std::function<void(int)> step = m_steps[prepared++];
            lock.unlock();
            try {
                step(k);
            } catch (...) {
                // Whatever it would have kept is made by the first job.
            }
            lock.lock();
        }
        if (m_round == seen)
            continue;
        seen = m_round;
        // The pointer stays valid with the lock released: run() clears it only after every worker
        // has counted down.
        const std::function<void(int)> *job = m_job;
        lock.unlock();
        bool failed = false;
        try {
            (*job)(k);
        } catch (...) {
            failed = true;
        }
        lock.lock();
        m_failed = m_failed || failed;
        if (--m_pending == 0)
            m_done.notify_one();
    }
}
