// Launching the program beside a plain Qt window, in one run: the time from starting the process
// to its first window painted ("painted_ms", with the process's CPU time by then, "cpu_ms", which
// a loaded machine disturbs less, counted in clock ticks, and its main thread's, "main_cpu_ms",
// counted by the scheduler in nanoseconds), the resident memory 5 s after that window is painted,
// with no document open ("rss_mb"), and the shared libraries mapped by then ("libraries"). Targets:
// the program's start-up window painted within 1.5 times the plain window's time ("painted_ratio",
// "cpu_ratio"), and at most 45 MB resident. The plain window is this program itself, started
// with --plain-window. Both run offscreen unless QT_QPA_PLATFORM names another platform, e.g.
// QT_QPA_PLATFORM=xcb with a DISPLAY for the figures on an X server (the label says which).
// Every launch is a fresh process meeting its first window; argument 0 launches the program in
// a home it has been launched in before (primed: the notations copied, the files in the page
// cache), 1 in a new home each time, as a user's very first launch.
#include "BenchHome.h"
#include "framework/archive/VRArchiver.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRImageShape.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/undo/VRUndoManager.h"
#include "platform/ReadingProgress.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

const char kPlainWindowFlag[] = "--plain-window";
const char kPlainPainted[] = "the plain window is painted";
const char kStartUpPainted[] = "the start-up window is painted";

struct Launch {
    double paintedMs = 0;
    double cpuMs = 0;
    double mainCpuMs = 0;
    double rssMb = 0;
    int libraries = 0;
    bool ok = false;
};

int settleMs()
{
    return qEnvironmentVariableIsSet("QNT_BENCH_SMOKE") ? 100 : 5000;
}

// The CPU time (user and system) the process has used so far, in milliseconds.
double cpuMsOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    // The fields after the command's closing parenthesis: utime and stime are the 14th and 15th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0
           / double(::sysconf(_SC_CLK_TCK));
}

// The time the process's main thread has spent on a processor so far, in milliseconds, as the
// scheduler counts it (in nanoseconds: the process's CPU time above is counted in clock ticks).
double mainCpuMsOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().split(' ').value(0).toDouble() / 1e6;
}

double rssMbOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

int librariesOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    QSet<QByteArray> names;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash >= 0 && line.contains(".so"))
            names.insert(line.mid(slash));
    }
    return int(names.size());
}

// The environment of a launch in the new home `home`, as a user's very first: its settings,
// notations and session (the single-instance socket) all in that folder.
QProcessEnvironment newHomeEnvironment(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    return env;
}

// Starts the program in the new home `home` with `arguments`, its log read from standard error,
// and the clock started with it.
void startInNewHome(QProcess &process, QElapsedTimer &clock, const QString &home,
                    const QStringList &arguments)
{
    process.setProcessEnvironment(newHomeEnvironment(home));
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);
    clock.start();
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/quintora"), arguments);
}

// Starts the program and waits for its first window painted, then settles and measures.
Launch launch(const QString &program, const QStringList &arguments, const char *painted,
              const QString &home = QString())
{
    Launch result;
    QProcess process;
    if (!home.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        process.setProcessEnvironment(env);
    }
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
    // The log is on standard error: waiting on the default channel (the output, sent nowhere)
    // would see the log only as each wait timed out, every 20 ms.
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    clock.start();
    process.start();
    if (!process.waitForStarted(30000))
        return result;
    QByteArray log;
    while (!log.contains(painted) && clock.elapsed() < 60000
           && process.state() == QProcess::Running) {
        process.waitForReadyRead(20);
        log += process.readAllStandardError();
    }
    if (log.contains(painted)) {
        result.paintedMs = double(clock.nsecsElapsed()) / 1e6;
        result.cpuMs = cpuMsOf(process.processId());
        result.mainCpuMs = mainCpuMsOf(process.processId());
        QThread::msleep(settleMs());
        result.rssMb = rssMbOf(process.processId());
        result.libraries = librariesOf(process.processId());
        result.ok = result.rssMb > 0;
    }
    process.kill();
    process.waitForFinished(10000);
    return result;
}

void BM_LaunchBesideAPlainWindow(benchmark::State &state)
{
    const QString self = QCoreApplication::applicationFilePath();
    const QString quintora = QCoreApplication::applicationDirPath() + QStringLiteral("/quintora");
    const bool freshHome = state.range(0) != 0;
    // One launch of each first: the first launch in a new home copies the notations, and the
    // files both read come into the page cache.
    launch(self, {QString::fromLatin1(kPlainWindowFlag)}, kPlainPainted);
    launch(quintora, {}, kStartUpPainted);
    Launch plain;
    Launch program;
    int runs = 0;
    for (auto _ : state) {
        const Launch p = launch(self, {QString::fromLatin1(kPlainWindowFlag)}, kPlainPainted);
        QTemporaryDir home; // removed after the launch
        const Launch q = launch(quintora, {}, kStartUpPainted, freshHome ? home.path() : QString());
        if (!p.ok || !q.ok) {
            state.SkipWithError("a window was not painted");
            return;
        }
        plain.paintedMs += p.paintedMs;
        plain.cpuMs += p.cpuMs;
        plain.mainCpuMs += p.mainCpuMs;
        plain.rssMb = std::max(plain.rssMb, p.rssMb);
        plain.libraries = p.libraries;
        program.paintedMs += q.paintedMs;
        program.cpuMs += q.cpuMs;
        program.mainCpuMs += q.mainCpuMs;
        program.rssMb = std::max(program.rssMb, q.rssMb);
        program.libraries = q.libraries;
        ++runs;
    }
    if (runs == 0)
        return;
    state.SetLabel(qEnvironmentVariable("QT_QPA_PLATFORM").toStdString());
    state.counters["plain_painted_ms"] = plain.paintedMs / runs;
    state.counters["painted_ms"] = program.paintedMs / runs;
    state.counters["painted_ratio"] = program.paintedMs / plain.paintedMs;
    state.counters["plain_cpu_ms"] = plain.cpuMs / runs;
    state.counters["cpu_ms"] = program.cpuMs / runs;
    state.counters["cpu_ratio"] = plain.cpuMs > 0 ? program.cpuMs / plain.cpuMs : 0;
    state.counters["plain_main_cpu_ms"] = plain.mainCpuMs / runs;
    state.counters["main_cpu_ms"] = program.mainCpuMs / runs;
    state.counters["main_cpu_ratio"] =
        plain.mainCpuMs > 0 ? program.mainCpuMs / plain.mainCpuMs : 0;
    state.counters["plain_rss_mb"] = plain.rssMb;
    state.counters["rss_mb"] = program.rssMb;
    state.counters["plain_libraries"] = plain.libraries;
    state.counters["libraries"] = program.libraries;
}

BENCHMARK(BM_LaunchBesideAPlainWindow)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(qEnvironmentVariableIsSet("QNT_BENCH_SMOKE") ? 1 : 5)
    ->Unit(benchmark::kMillisecond);

// Quitting with many document windows open, as after launches that handed over a file each:
// one launch in a new home opens range(0) copies of a small document, and once it has shown
// them and gone idle it gets a termination signal. quit_ms is the time from the signal to the
// end of the process, quit_cpu_ms the CPU time it spent meanwhile (less disturbed by a loaded
// machine), exit_code how it ended (0; 143 would be the watchdog's end of a quit that stopped
// making progress). Target: exit 0 on its own, in a time that grows in proportion to the windows.
void BM_QuitWithManyWindows(benchmark::State &state)
{
    const int windows = int(state.range(0));
    double quitMs = 0, quitCpuMs = 0, openMs = 0;
    int exitCode = -1;
    for (auto _ : state) {
        QTemporaryDir home;
        QStringList documents;
        for (int k = 1; k <= windows; ++k) {
            documents << home.filePath(QStringLiteral("Plan %1.quintora").arg(k));
            if (!QFile::copy(QStringLiteral(QNT_BENCH_SAMPLE_DOCUMENT), documents.last())) {
                state.SkipWithError("the sample document could not be copied");
                return;
            }
        }
        QProcess process;
        QElapsedTimer clock;
        startInNewHome(process, clock, home.path(), documents);
        if (!process.waitForStarted(30000)) {
            state.SkipWithError("the program did not start");
            return;
        }
        QByteArray log;
        while (log.count("opening the document") < windows && clock.elapsed() < 600000
               && process.state() == QProcess::Running) {
            process.waitForReadyRead(50);
            log += process.readAllStandardError();
        }
        // Shown and idle: no more than a tenth of a processor over a second.
        for (double before = cpuMsOf(process.processId()); clock.elapsed() < 600000;) {
            QThread::msleep(1000);
            const double now = cpuMsOf(process.processId());
            if (now - before < 100)
                break;
            before = now;
        }
        openMs = double(clock.elapsed());
        const double cpuBefore = cpuMsOf(process.processId());
        double cpuAfter = cpuBefore;
        clock.restart();
        ::kill(pid_t(process.processId()), SIGTERM);
        while (process.state() == QProcess::Running && clock.elapsed() < 60000) {
            cpuAfter = std::max(cpuAfter, cpuMsOf(process.processId()));
            process.waitForFinished(20);
        }
        quitMs = double(clock.nsecsElapsed()) / 1e6;
        quitCpuMs = cpuAfter - cpuBefore;
        exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        if (process.state() == QProcess::Running) {
            process.kill();
            process.waitForFinished(10000);
            state.SkipWithError("the program did not end within a minute of the signal");
            return;
        }
    }
    state.SetLabel(qEnvironmentVariable("QT_QPA_PLATFORM").toStdString());
    state.counters["windows"] = windows;
    state.counters["opened_ms"] = openMs;
    state.counters["quit_ms"] = quitMs;
    state.counters["quit_cpu_ms"] = quitCpuMs;
    state.counters["exit_code"] = exitCode;
}

// QNT_BENCH_QUIT_WINDOWS=n: with n windows.
BENCHMARK(BM_QuitWithManyWindows)
    ->Arg(qEnvironmentVariableIntValue("QNT_BENCH_QUIT_WINDOWS") > 0
              ? qEnvironmentVariableIntValue("QNT_BENCH_QUIT_WINDOWS")
              : (qEnvironmentVariableIsSet("QNT_BENCH_SMOKE") ? 3 : 150))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Opening a document of large pictures from the command line, as a double-click does: a fresh
// process in a new home opens a 5 MB document of 30 pictures of 2400 x 1600 pixels, each slow to
// decode. "reading_ms" is the time from the process's start to the start of the reading (the
// launch), "progress_ms" to the progress dialog coming up, "after_reading_ms" the difference.
// Target: the dialog comes up half a second after the reading begins, not later.
void BM_OpenPicturesShowsProgress(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Pictures.quintora"));
    {
        VRDrawing drawing;
        drawing.undoManager()->disableUndoRegistration();
        drawing.setDrawingSize(QSizeF(2600, 1800 * 30));
        auto *layer = drawing.activeLayerOfClass<VRObjectDrawingLayer>();
        QRandomGenerator noise(7);
        for (int k = 0; k < 30; ++k) {
            // A smooth picture with a grain, as a photograph compresses: about 125 KB as PNG.
            QImage picture(2400, 1600, QImage::Format_RGB32);
            for (int y = 0; y < picture.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
                for (int x = 0; x < picture.width(); ++x) {
                    const int grain = (noise.generate() & 0x1ff) == 0 ? 3 : 0;
                    line[x] =
                        qRgb((x / 10 + k * 8) & 0xff, (y / 8) & 0xff, (x + y) / 20 % 256 + grain);
                }
            }
            auto shape = std::make_shared<VRImageShape>(picture);
            shape->moveBy(QPointF(100, 100 + k * 1800));
            layer->addObject(shape);
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(VRArchiver::documentData(drawing)) < 0) {
            state.SkipWithError("the document could not be written");
            return;
        }
    }
    double readingMs = 0, progressMs = 0;
    for (auto _ : state) {
        QTemporaryDir home;
        QProcess process;
        QElapsedTimer clock;
        startInNewHome(process, clock, home.path(), {path});
        if (!process.waitForStarted(30000)) {
            state.SkipWithError("the program did not start");
            return;
        }
        QByteArray log;
        double reading = -1, progress = -1;
        while (progress < 0 && clock.elapsed() < 60000 && process.state() == QProcess::Running) {
            process.waitForReadyRead(5);
            log += process.readAllStandardError();
            const double now = double(clock.nsecsElapsed()) / 1e6;
            if (reading < 0 && log.contains("opening the document"))
                reading = now;
            if (log.contains(ReadingProgress::kShownLogLine))
                progress = now;
        }
        process.kill();
        process.waitForFinished(10000);
        if (reading < 0 || progress < 0) {
            state.SkipWithError("the program showed no progress of its reading");
            return;
        }
        readingMs += reading;
        progressMs += progress;
    }
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.SetLabel(qEnvironmentVariable("QT_QPA_PLATFORM").toStdString());
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["reading_ms"] = readingMs / n;
    state.counters["progress_ms"] = progressMs / n;
    state.counters["after_reading_ms"] = (progressMs - readingMs) / n;
}

BENCHMARK(BM_OpenPicturesShowsProgress)
    ->Iterations(qEnvironmentVariableIsSet("QNT_BENCH_SMOKE") ? 1 : 5)
    ->Unit(benchmark::kMillisecond);

// A termination signal while a launch's error box is up: a fresh process in a new home is
// given a damaged document, and once it has said the document could not be opened and painted
// its start-up window (the box over it) and gone quiet for a second, it gets SIGTERM. quit_ms
// is the time from the signal to the end of the process, exit_code how it ended. Target: at
// most 1 s, exit 0.
void BM_QuitWithAnErrorBox(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString damaged = folder.filePath(QStringLiteral("Damaged.quintora"));
    if (QFile file(damaged); !file.open(QIODevice::WriteOnly) || file.write("{\"broken") < 0) {
        state.SkipWithError("the damaged document could not be written");
        return;
    }
    double quitMs = 0;
    int exitCode = -1;
    for (auto _ : state) {
        QTemporaryDir home;
        QProcess process;
        QElapsedTimer clock;
        startInNewHome(process, clock, home.path(), {damaged});
        QByteArray log;
        while (!(log.contains("could not be opened") && log.contains(kStartUpPainted))
               && clock.elapsed() < 60000 && process.state() == QProcess::Running) {
            process.waitForReadyRead(20);
            log += process.readAllStandardError();
        }
        QThread::msleep(1000);
        clock.restart();
        ::kill(pid_t(process.processId()), SIGTERM);
        process.waitForFinished(60000);
        quitMs += double(clock.nsecsElapsed()) / 1e6;
        if (process.state() == QProcess::Running) {
            process.kill();
            process.waitForFinished(10000);
            state.SkipWithError("the program did not end within a minute of the signal");
            return;
        }
        exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.SetLabel(qEnvironmentVariable("QT_QPA_PLATFORM").toStdString());
    state.counters["quit_ms"] = quitMs / n;
    state.counters["exit_code"] = exitCode;
}

BENCHMARK(BM_QuitWithAnErrorBox)
    ->Iterations(qEnvironmentVariableIsSet("QNT_BENCH_SMOKE") ? 1 : 5)
    ->Unit(benchmark::kMillisecond);

// The plain window: a window with a label, which says in the log when it is first painted, as
// the program's start-up window does.
class PaintedSignal : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, [] {
                std::fprintf(stderr, "%s\n", kPlainPainted);
                std::fflush(stderr);
            });
        }
        return false;
    }
};

int plainWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("A plain window")));
    window.resize(640, 480);
    PaintedSignal signal;
    window.installEventFilter(&signal);
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && qstrcmp(argv[1], kPlainWindowFlag) == 0)
        return plainWindow(argc, argv);
    qnt::bench::usePrivateHome();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
