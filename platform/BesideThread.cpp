/*
 * Starts a thread whose work begins on a processor other than its starter's. The constructor fills
 * a heap-allocated Start and hands it to run(), which takes ownership, widens the thread back to
 * the process's full processor set once it runs, then calls the work. A move passes the joinable
 * flag along, so only one object ever joins a given thread, and the destructor joins whatever is
 * still joinable.
 */
#include "platform/BesideThread.h"

#include <memory>
#include <system_error>
#include <utility>

#include <sched.h>

namespace {

struct Start {
    std::function<void()> work;
    // The process's processor set as it was before narrowing; run() reads it only when `placed` is
    // true.
    cpu_set_t allowed;
    bool placed = false;
};

void *run(void *argument)
{
    const std::unique_ptr<Start> start(static_cast<Start *>(argument));
    // Free again to go wherever the process may run.
    if (start->placed)
        pthread_setaffinity_np(pthread_self(), sizeof start->allowed, &start->allowed);
    start->work();
    return nullptr;
}

} // namespace

BesideThread::BesideThread(std::function<void()> work)
{
    auto start = std::make_unique<Start>();
    start->work = std::move(work);
    pthread_attr_t attributes;
    if (const int error = pthread_attr_init(&attributes))
        throw std::system_error(error, std::generic_category(), "pthread_attr_init");
    // Zeroed so `allowed` holds a defined set even when the query below fails or is skipped.
    CPU_ZERO(&start->allowed);
    const int here = sched_getcpu();
    // Only with two or more allowed processors, since with one, clearing the current processor
    // would leave an empty set. For example, allowed {0,1,2,3} while running on 2 gives {0,1,3}.
    if (here >= 0 && sched_getaffinity(0, sizeof start->allowed, &start->allowed) == 0
        && CPU_COUNT(&start->allowed) > 1) {
        cpu_set_t elsewhere = start->allowed;
        CPU_CLR(here, &elsewhere);
        start->placed = pthread_attr_setaffinity_np(&attributes, sizeof elsewhere, &elsewhere) == 0;
    }
    const int error = pthread_create(&m_thread, &attributes, run, start.get());
    pthread_attr_destroy(&attributes);
    if (error)
        throw std::system_error(error, std::generic_category(), "pthread_create");
    // Released only after a successful create. On failure the unique_ptr still frees Start; on
    // success run() frees it.
    start.release();
    m_joinable = true;
}

BesideThread::~BesideThread()
{
    join();
}

BesideThread::BesideThread(BesideThread &&other) noexcept
    : m_thread(other.m_thread)
    , m_joinable(std::exchange(other.m_joinable, false))
{
}

BesideThread &BesideThread::operator=(BesideThread &&other) noexcept
{
    if (this != &other) {
        // Joins this object's own thread first, because overwriting the handle would leave that
        // thread never joined.
        join();
        m_thread = other.m_thread;
        m_joinable = std::exchange(other.m_joinable, false);
    }
    return *this;
}

void BesideThread::join()
{
    if (!m_joinable)
        return;
    // Cleared before joining, so a second join() or the destructor never joins the same handle
    // twice.
    m_joinable = false;
    pthread_join(m_thread, nullptr);
}
