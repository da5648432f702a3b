#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// A few threads started once and parked between jobs, so that work split over several threads
// starts none, and each keeps what it made for one job (fonts, memory) for the next. One job at
// a time: a caller that finds the workers busy does its work alone. The program has one set,
// shared(); a set is never destroyed, its threads end with the process. Nothing a job throws
// reaches the caller: it is reported.
class VRParkedWorkers
{
public:
    // The program's workers: one a processor but the caller's, up to seven. On eight processors
    // seven wrote a document of 100,000 objects in 290-320 ms where three took 370-440 ms (of
    // 10,000, 35-37 ms against 44-49 ms). Started on first use.
    static VRParkedWorkers &shared();

    // Up to `wanted` threads, and never more than the processors but one; fewer where the
    // system gives no more (none at all: every run() is NotRun).
    explicit VRParkedWorkers(int wanted);
    VRParkedWorkers(const VRParkedWorkers &) = delete;
    VRParkedWorkers &operator=(const VRParkedWorkers &) = delete;

    enum class Outcome {
        Done,
        // Nothing was run on the workers: another caller has them, or there are none. The
        // caller does the work alone.
        NotRun,
        // A worker's job threw: what the jobs were to do may be half done.
        Failed,
    };

    int count() const { return m_count; }
    // Runs job(k) on each worker k while the calling thread runs `meanwhile`, and returns once
    // all are done. What `meanwhile` throws is thrown here once the workers are done.
    Outcome run(const std::function<void(int)> &job, const std::function<void()> &meanwhile);
    // Has each worker k run step(k) once, before the next job it runs (a job asked for meanwhile
    // waits for it), without holding the workers: what a worker keeps for jobs of one kind,
    // such as the fonts of the texts it measures. What a step throws is dropped: the job makes
    // what it needs itself.
    void prepare(std::function<void(int)> step);

private:
    void work(int k);

    std::mutex m_use; // held by the caller that has the workers
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<std::function<void(int)>> m_steps;
    const std::function<void(int)> *m_job = nullptr;
    bool m_failed = false;
    quint64 m_round = 0;
    int m_pending = 0;
    int m_count = 0;
};
