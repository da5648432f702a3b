#include "platform/TerminationSignals.h"

#include "platform/WriteProgress.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSignals, "quintora.signals")

namespace {

int g_signalPipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
volatile sig_atomic_t g_firstSignal = 0;
volatile sig_atomic_t g_deadlineSeconds = TerminationSignals::kDeadlineSeconds;
// Touched by the signal handlers alone, one at a time (each blocks the other while it runs).
volatile sig_atomic_t g_idleSeconds = 0;
volatile sig_atomic_t g_waitedSeconds = 0;
std::uint64_t g_lastProgress = 0;

// Once a second after the first signal: the process goes once it has made no progress for the
// whole grace period, whatever its GUI thread is doing. A second spent waiting on the disk (a
// sync of a recovery copy just written, slow on a busy disk) counts as progress, up to
// kWaitAllowance grace periods in all: a disk that never answers does not keep the process.
constexpr int kWaitAllowance = 6;

void checkProgress(int)
{
    const int savedErrno = errno;
    const std::uint64_t progress = WriteProgress::total();
    const bool waiting =
        WriteProgress::waits() > 0 && g_waitedSeconds < kWaitAllowance * g_deadlineSeconds;
    if (waiting)
        g_waitedSeconds = g_waitedSeconds + 1;
    if (progress != g_lastProgress || waiting) {
        g_lastProgress = progress;
        g_idleSeconds = 0;
    } else {
        g_idleSeconds = g_idleSeconds + 1;
        if (g_idleSeconds >= g_deadlineSeconds)
            ::_exit(128 + g_firstSignal);
    }
    ::alarm(1);
    errno = savedErrno;
}

// Safe to call from a signal handler: one write of one byte to a prepared descriptor, and on
// the first signal the watchdog that ends the process should it stop making progress.
void handleTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    if (g_firstSignal == 0) {
        g_firstSignal = signalNumber;
        g_lastProgress = WriteProgress::total();
        g_idleSeconds = 0;
        struct sigaction watchdog = {};
        watchdog.sa_handler = checkProgress;
        sigemptyset(&watchdog.sa_mask);
        for (int other : kSignals)
            sigaddset(&watchdog.sa_mask, other);
        watchdog.sa_flags = SA_RESTART;
        ::sigaction(SIGALRM, &watchdog, nullptr);
        ::alarm(1);
    }
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (int signalNumber : kSignals)
        std::signal(signalNumber, SIG_DFL);
}

bool TerminationSignals::install(unsigned deadlineSeconds)
{
    if (m_notifier)
        return true;
    g_deadlineSeconds = sig_atomic_t(std::max(1u, deadlineSeconds));
    if (g_signalPipe[0] < 0
        && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe)
               != 0) {
        qCWarning(lcSignals) << "cannot watch termination signals:" << strerror(errno);
        return false;
    }
    m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    struct sigaction action = {};
    action.sa_handler = handleTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGALRM);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kSignals)
        ::sigaction(signalNumber, &action, nullptr);
    return true;
}

void TerminationSignals::readSignal()
{
    unsigned char byte = 0;
    while (::read(g_signalPipe[0], &byte, 1) == 1) {
        qCInfo(lcSignals) << "received signal" << int(byte) << "- quitting";
        emit terminationRequested(int(byte));
    }
}
