/*
 * Counts units of work in a leaked GateState under one mutex. A Pass waits until the gate is open
 * and then raises the count; its destructor lowers the count and wakes waiters. close sets the
 * flag and waits, bounded by its timeout, for the count to reach zero.
 */
#include "ExitGate.h"

#include "ThreadStartHook.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tel {

namespace {

struct GateState {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
    int inside = 0;
};

GateState &state()
{
    // Leaked: threads wait at the gate while static objects are destroyed at exit.
    static GateState *gate = new GateState;
    return *gate;
}

} // namespace

ExitGate::Pass::Pass()
{
    GateState &gate = state();
    std::unique_lock lock(gate.mutex);
    // A pass blocked here has not been counted yet, so close never waits on it.
    gate.changed.wait(lock, [&gate] { return !gate.closed; });
    ++gate.inside;
}

ExitGate::Pass::~Pass()
{
    GateState &gate = state();
    std::lock_guard lock(gate.mutex);
    --gate.inside;
    gate.changed.notify_all();
}

bool ExitGate::close(double seconds)
{
    GateState &gate = state();
    std::unique_lock lock(gate.mutex);
    gate.closed = true;
    return gate.changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [&gate] { return gate.inside == 0; });
}

bool ExitGate::isClosed()
{
    GateState &gate = state();
    std::lock_guard lock(gate.mutex);
    return gate.closed;
}

void ExitGate::reopenForTesting()
{
    GateState &gate = state();
    std::lock_guard lock(gate.mutex);
    gate.closed = false;
    gate.changed.notify_all();
}

void ExitGate::runAfter(double seconds, std::function<void()> work)
{
    // The lambda owns the moved work. The detached thread takes its pass only after sleeping, so a
    // gate closed in the meantime holds the work back.
    std::thread([seconds, work = std::move(work)] {
        ThreadStartHook::prepareCurrentThread();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const Pass pass;
        work();
    }).detach();
}

} // namespace tel
