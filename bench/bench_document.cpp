// Saving and reading a native document of 10,000 styled objects (shapes, elements and
// connectors), through the same serialiser and atomic file writes the application uses; the
// first paint of a document just read, and the peak memory of opening one.
#include "BenchDocument.h"
#include "framework/archive/VRArchiveWriter.h"
#include "framework/archive/VRArchiver.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/routing/VRAvoidRouter.h"
#include "framework/view/VRDrawingView.h"
#include "platform/ProcessMemory.h"
#include "app/launch/QntDocumentController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// CPU time of the calling thread, in milliseconds.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double wallMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

bool smoke()
{
    return qEnvironmentVariableIsSet("QNT_BENCH_SMOKE");
}

// Writes a generated document of `count` objects to `path`, for a benchmark that opens it.
bool writeGeneratedDocument(const QString &path, int count,
                            qnt::bench::Connectors connectors = qnt::bench::Connectors::Manual)
{
    VRDrawingDocument document;
    document.setDrawing(qnt::bench::makeDocumentDrawing(count, connectors));
    return document.writeToFile(path).ok();
}

int objectCount()
{
    if (const int count = qEnvironmentVariableIntValue("QNT_BENCH_DOCUMENT_OBJECTS"); count > 0)
        return count;
    return smoke() ? 100 : 10000;
}

// One iteration writes the whole document to its file (atomically, synced to the disk). Warm:
// repetitions in one process, each after the saves before it.
void BM_SaveDocument(benchmark::State &state)
{
    QTemporaryDir dir;
    VRDrawingDocument document;
    document.setDrawing(qnt::bench::makeDocumentDrawing(objectCount()));
    const QString path = dir.filePath(QStringLiteral("bench.quintora"));
    qint64 bytes = 0;
    for (auto _ : state) {
        const auto result = document.writeToFile(path);
        if (!result.ok())
            state.SkipWithError("save failed");
        bytes = QFileInfo(path).size();
    }
    state.counters["objects"] = objectCount();
    state.counters["file_bytes"] = double(bytes);
}

// Writes the benchmark's document into the folder and returns its path.
QString writtenDocument(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("bench.quintora"));
    VRDrawingDocument document;
    document.setDrawing(qnt::bench::makeDocumentDrawing(objectCount()));
    document.writeToFile(path);
    return path;
}

// One iteration reads the document from its file into a new document. Warm: repetitions in one
// process, after the benchmarks before it; BM_FreshOpenAndFirstFrame has a fresh process's
// first read.
void BM_LoadDocument(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = writtenDocument(dir);
    double readingThread = 0;
    for (auto _ : state) {
        const double before = threadCpuMs();
        auto document = std::make_unique<VRDrawingDocument>();
        const auto result = document->readFromFile(path);
        readingThread += threadCpuMs() - before;
        if (!result.ok())
            state.SkipWithError(result.errorMessage().toUtf8().constData());
        benchmark::DoNotOptimize(document->drawing());
        // Opening is what the user waits for; closing the document is not part of it.
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.counters["objects"] = objectCount();
    // What the opening thread itself spends: the part no idle core can take over.
    state.counters["reading_thread_ms"] = readingThread / double(state.iterations());
}

// Every object's exact bounds, as a search over the whole drawing asks them of a document just
// read (a text's bounds hold its glyphs, so each text is laid out; the index itself is built on
// outer bounds that lay none out). One iteration asks the layer, of a document just read, for
// the objects in the whole drawing. Warm: repetitions in one process, each of a document read
// afresh.
void BM_FirstIndexAfterLoad(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = writtenDocument(dir);
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<VRDrawingDocument>();
        if (const auto result = document->readFromFile(path); !result.ok())
            state.SkipWithError(result.errorMessage().toUtf8().constData());
        const QRectF area(QPointF(), document->drawing()->drawingSize());
        auto *layer = document->drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(layer->objectsInRect(area).size());
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.counters["objects"] = objectCount();
}

// One iteration turns the drawing into the text of its file, without writing it. Warm:
// repetitions in one process.
void BM_SerialiseOnly(benchmark::State &state)
{
    auto drawing = qnt::bench::makeDocumentDrawing(objectCount());
    for (auto _ : state) {
        const QByteArray data = VRArchiver::documentData(*drawing);
        benchmark::DoNotOptimize(data.constData());
    }
}

// The view of a document on a 1920 x 1080 window, counting the frames it paints.
class PaintedView : public QObject
{
public:
    explicit PaintedView(VRDrawing *drawing)
    {
        m_area.resize(1920, 1080);
        m_view = new VRDrawingView(drawing);
        m_view->installEventFilter(this);
        m_area.setWidget(m_view);
    }
    ~PaintedView() override
    {
        m_view->removeEventFilter(this);
        delete m_area.takeWidget();
    }
    // Shows the view (the first time) or asks it to draw everything again, and delivers events
    // until it has painted; the painting thread's CPU time of that, in milliseconds, or -1 when
    // nothing was painted.
    double frame(double *wall = nullptr)
    {
        const int before = m_paints;
        const double began = threadCpuMs();
        const double wallBegan = wallMs();
        if (m_area.isVisible())
            m_view->drawing()->setNeedsDisplay(true);
        else
            m_area.show();
        for (int k = 0; k < 1000 && m_paints == before; ++k)
            QApplication::processEvents();
        if (wall)
            *wall = wallMs() - wallBegan;
        return m_paints == before ? -1 : threadCpuMs() - began;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_paints;
        return false;
    }

private:
    QScrollArea m_area;
    VRDrawingView *m_view = nullptr;
    int m_paints = 0;
};

// Opening a document as the user sees it: one iteration reads the document, shows it in a
// window and waits for the first frame; then (not timed) a later frame of the same view. The
// first frame builds the layer's index on outer bounds (texts not laid out), measured on a few
// threads beside the painting one, and measures only the texts it draws; a later one finds the
// index built. The frames are the painting thread's CPU time; first_frame_all_threads_ms adds
// what other threads spent meanwhile. Warm: repetitions in one process, after the benchmarks
// before it (which read the fonts, laid out texts, filled the heap); BM_FreshOpenAndFirstFrame
// has the first frame of a fresh process.
void BM_OpenAndFirstFrame(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = writtenDocument(dir);
    // The program has drawn its own window, so read the system's fonts, before a document
    // opens: the first frame of the first document measured does not do it either.
    benchmark::DoNotOptimize(QFontDatabase::families().size());
    double first = 0, later = 0, firstAllThreads = 0;
    for (auto _ : state) {
        auto document = std::make_unique<VRDrawingDocument>();
        if (const auto result = document->readFromFile(path); !result.ok())
            state.SkipWithError(result.errorMessage().toUtf8().constData());
        auto view = std::make_unique<PaintedView>(document->drawing());
        const double processBefore = processCpuMs();
        const double firstFrame = view->frame();
        firstAllThreads += processCpuMs() - processBefore;
        state.PauseTiming();
        const double laterFrame = view->frame();
        if (firstFrame < 0 || laterFrame < 0)
            state.SkipWithError("the view painted no frame");
        first += firstFrame;
        later += laterFrame;
        view.reset();
        document.reset();
        state.ResumeTiming();
    }
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["objects"] = objectCount();
    state.counters["first_frame_ms"] = first / n;
    state.counters["first_frame_all_threads_ms"] = firstAllThreads / n;
    state.counters["later_frame_ms"] = later / n;
    state.counters["first_to_later"] = first / std::max(later, 1e-9);
}

// Opening a document whose connectors the drawing's router lays (range(1) = 1), beside the same
// shapes without connectors (0), as the user sees it: one iteration reads the document of
// range(0) objects, shows it in a window and waits for the first frame; from then on the window
// shows the document and answers input (shown_ms). The router then lays what reading left to it
// in turns of the event loop: routed_ms is when it is done (from the start of the opening), and
// longest_turn_ms the longest one turn kept the window from answering input meanwhile;
// longest_turn_cpu_ms is the most CPU time the window's thread spent in one turn, which on a
// busy machine says more than the wall time. Warm: repetitions in one process.
void BM_OpenWithConnectors(benchmark::State &state)
{
    const int count = int(state.range(0));
    const auto connectors =
        state.range(1) ? qnt::bench::Connectors::Routed : qnt::bench::Connectors::None;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("connected.quintora"));
    if (!writeGeneratedDocument(path, count, connectors)) {
        state.SkipWithError("the document could not be written");
        return;
    }
    benchmark::DoNotOptimize(QFontDatabase::families().size());
    double shown = 0, routed = 0, longest = 0, longestCpu = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto document = std::make_unique<VRDrawingDocument>();
        if (const auto result = document->readFromFile(path); !result.ok()) {
            state.SkipWithError(result.errorMessage().toUtf8().constData());
            return;
        }
        auto view = std::make_unique<PaintedView>(document->drawing());
        if (view->frame() < 0) {
            state.SkipWithError("the view painted no frame");
            return;
        }
        shown += double(clock.nsecsElapsed()) / 1e6;
        const VRAvoidRouter *router = document->drawing()->avoidRouter();
        while (router->hasPendingChanges() && clock.elapsed() < 600000) {
            const qint64 before = clock.nsecsElapsed();
            const double cpuBefore = threadCpuMs();
            QApplication::processEvents();
            longest = std::max(longest, double(clock.nsecsElapsed() - before) / 1e6);
            longestCpu = std::max(longestCpu, threadCpuMs() - cpuBefore);
        }
        if (router->hasPendingChanges()) {
            state.SkipWithError("the router did not finish within 10 minutes");
            return;
        }
        routed += double(clock.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        view.reset();
        document.reset();
        state.ResumeTiming();
    }
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["objects"] = count;
    state.counters["file_MiB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    state.counters["shown_ms"] = shown / n;
    state.counters["routed_ms"] = routed / n;
    state.counters["longest_turn_ms"] = longest;
    state.counters["longest_turn_cpu_ms"] = longestCpu;
}

// What the process has spent so far: page faults that found no page, and switches away from a
// thread, waiting (for the disk, a lock) or preempted.
struct Usage {
    double faults = 0;
    double waits = 0;
    double preempted = 0;
};

// The page faults of the calling thread: those it waited on itself.
double threadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_minflt + usage.ru_majflt);
}

Usage processUsage()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {double(usage.ru_minflt + usage.ru_majflt), double(usage.ru_nvcsw),
            double(usage.ru_nivcsw)};
}

// Saving right after an edit, as a user does: one iteration moves one shape by a point (as an
// undoable change) and writes the whole document to its file (atomically, synced to the disk).
// Per save: the page faults (memory the save asked for afresh and filled), the switches away
// to wait (the disk's sync, the workers) and the preemptions; and the room of the texts kept
// for the next save. A warm figure: the process has saved before, as a user's later saves
// are: saves are made for a few seconds, unmeasured, before the first repetition (at 100,000
// objects a repetition is a single save, and the first repetitions measured the process's first
// saves, which fill the memory that later saves write into); of range(0) objects, else of the
// benchmarks' count.
void BM_SaveAfterEdit(benchmark::State &state)
{
    const int count = state.range(0) > 0 ? int(state.range(0)) : objectCount();
    QTemporaryDir dir;
    VRDrawingDocument document;
    document.setDrawing(qnt::bench::makeDocumentDrawing(count));
    const QString path = dir.filePath(QStringLiteral("bench.quintora"));
    auto *layer = document.drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    const VRObjectRef moved = layer->objects().at(layer->objects().size() / 2);
    double step = 1;
    const Usage before = processUsage();
    for (auto _ : state) {
        moved->setLocation(moved->location() + QPointF(step, 0));
        step = -step;
        if (!document.writeToFile(path).ok())
            state.SkipWithError("save failed");
    }
    const Usage after = processUsage();
    const double saves = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["objects"] = count;
    state.counters["page_faults"] = (after.faults - before.faults) / saves;
    state.counters["waits"] = (after.waits - before.waits) / saves;
    state.counters["preempted"] = (after.preempted - before.preempted) / saves;
    // The memory kept after the saves for the next one: texts, and the tables of uids, styles
    // and references.
    state.counters["kept_text_MiB"] = double(VRArchiveWriterMemory::keptRoom()) / (1024.0 * 1024.0);
    state.counters["kept_tables_MiB"] =
        double(VRArchiveWriterMemory::keptTablesRoom()) / (1024.0 * 1024.0);
}

// The peak memory of opening a document, in a fresh process (what an earlier benchmark left in
// the heap would hide growth): the child reads the file named after --peak-open= and prints how
// far its resident size rose above what it was before, at the highest.
constexpr char kPeakOpenArgument[] = "--peak-open=";

qint64 statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field)))
                .trimmed()
                .split(' ')
                .value(0)
                .toLongLong();
    }
    return -1;
}

int openAndReportPeak(const QString &path)
{
    // Writing 5 here starts the peak resident size afresh from the present one.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return 1;
    clear.close();
    const qint64 before = statusKilobytes("VmRSS:");
    VRDrawingDocument document;
    if (!document.readFromFile(path).ok())
        return 1;
    // Opening ends when the router has laid what reading left to it.
    const VRAvoidRouter *router = document.drawing()->avoidRouter();
    while (router->hasPendingChanges())
        QCoreApplication::processEvents();
    const qint64 peak = statusKilobytes("VmHWM:");
    QTextStream(stdout) << (peak - before) * 1024 << Qt::endl;
    std::fflush(stdout);
    _exit(0);
}

// One iteration opens a document of range(0) objects in a child process, with connectors laid
// along the points given (range(1) = 0) or routed by the drawing's router (1); reported are the
// file's size and the highest rise of the child's resident size while it read and routed (the
// text of the file included), also as a multiple of the file's size. Fresh: a new process for
// each iteration, whose first read it is.
void BM_OpenPeakMemory(benchmark::State &state)
{
    const int count = int(state.range(0));
    const auto connectors =
        state.range(1) ? qnt::bench::Connectors::Routed : qnt::bench::Connectors::Manual;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("peak.quintora"));
    if (!writeGeneratedDocument(path, count, connectors)) {
        state.SkipWithError("the document could not be written");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QLatin1String(kPeakOpenArgument) + path});
        if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit
            || child.exitCode() != 0) {
            state.SkipWithError("the child process did not open the document");
            return;
        }
        peak = child.readAllStandardOutput().trimmed().toDouble();
    }
    const double size = double(QFileInfo(path).size());
    state.counters["objects"] = count;
    state.counters["file_MiB"] = size / (1024.0 * 1024.0);
    state.counters["peak_growth_MiB"] = peak / (1024.0 * 1024.0);
    state.counters["peak_to_file"] = peak / size;
}

// The first save after opening a file, in a fresh process (what an earlier save of the process
// keeps for the next would hide its cost): the child reads the file named after --first-save=,
// moves one shape, saves; then moves it back and saves again, and prints the wall time of each
// save in milliseconds, the page faults of each, the CPU time of each (all threads), and the
// page faults of the saving thread itself in each.
constexpr char kFirstSaveArgument[] = "--first-save=";

int openAndReportSaves(const QString &path)
{
    VRDrawingDocument document;
    if (!document.readFromFile(path).ok())
        return 1;
    auto *layer = document.drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    const VRObjectRef moved = layer->objects().at(layer->objects().size() / 2);
    const QString savedPath = path + QStringLiteral(".saved");
    double times[2] = {};
    double faults[2] = {};
    double cpu[2] = {};
    double ownFaults[2] = {};
    for (int k = 0; k < 2; ++k) {
        moved->setLocation(moved->location() + QPointF(k == 0 ? 1 : -1, 0));
        const double ownFaultsBefore = threadFaults();
        const double faultsBefore = processUsage().faults;
        const double cpuBefore = processCpuMs();
        const double began = wallMs();
        if (!document.writeToFile(savedPath).ok())
            return 1;
        times[k] = wallMs() - began;
        cpu[k] = processCpuMs() - cpuBefore;
        faults[k] = processUsage().faults - faultsBefore;
        ownFaults[k] = threadFaults() - ownFaultsBefore;
    }
    QFile::remove(savedPath);
    QTextStream(stdout) << times[0] << ' ' << times[1] << ' ' << faults[0] << ' ' << faults[1]
                        << ' ' << cpu[0] << ' ' << cpu[1] << ' ' << ownFaults[0] << ' '
                        << ownFaults[1] << Qt::endl;
    std::fflush(stdout);
    _exit(0);
}

// The first save after opening a file of range(0) objects, beside the save after it, each in a
// fresh process per iteration (the figure a user meets: open, edit once, save). Reported are
// the wall times of both saves, their ratio, their page faults (and those of the saving thread
// itself) and the CPU time of all the process's threads during each (which the load of the machine
// and the disk's sync change less than the wall times), averaged over the iterations. Fresh: the
// first save of a new process, beside its second.
void BM_FirstSaveAfterOpen(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("first-save.quintora"));
    if (!writeGeneratedDocument(path, count)) {
        state.SkipWithError("the document could not be written");
        return;
    }
    double first = 0, later = 0, firstFaults = 0, laterFaults = 0, firstCpu = 0, laterCpu = 0;
    double firstOwnFaults = 0, laterOwnFaults = 0;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QLatin1String(kFirstSaveArgument) + path});
        if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit
            || child.exitCode() != 0) {
            state.SkipWithError("the child process did not open and save the document");
            return;
        }
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        first += figures.value(0).toDouble();
        later += figures.value(1).toDouble();
        firstFaults += figures.value(2).toDouble();
        laterFaults += figures.value(3).toDouble();
        firstCpu += figures.value(4).toDouble();
        laterCpu += figures.value(5).toDouble();
        firstOwnFaults += figures.value(6).toDouble();
        laterOwnFaults += figures.value(7).toDouble();
        state.SetIterationTime(figures.value(0).toDouble() / 1e3);
    }
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["objects"] = count;
    state.counters["first_save_ms"] = first / n;
    state.counters["later_save_ms"] = later / n;
    state.counters["first_to_later"] = first / std::max(later, 1e-9);
    // Page faults: memory each save asked for afresh and filled, which the load of the machine
    // does not change.
    state.counters["first_save_faults"] = firstFaults / n;
    state.counters["later_save_faults"] = laterFaults / n;
    state.counters["first_save_cpu_ms"] = firstCpu / n;
    state.counters["later_save_cpu_ms"] = laterCpu / n;
    state.counters["first_to_later_cpu"] = firstCpu / std::max(laterCpu, 1e-9);
    // Those of the saving thread itself, which it waited on (the others' are met beside it).
    state.counters["first_save_thread_faults"] = firstOwnFaults / n;
    state.counters["later_save_thread_faults"] = laterOwnFaults / n;
}

// What a user meets opening a document right after launch, in a fresh process per iteration
// (nothing run before it has read the fonts, laid out a text or filled the heap): the child
// shows the program's start-up window and waits for its first paint, as a launch does, then
// reads the file named after --fresh-open= (the first read), shows it in a window and paints
// the first frame, then a later one. It prints, for the read, the first frame and the later
// one, the wall times, then the process's CPU times (all threads), in milliseconds, then the
// page faults.
constexpr char kFreshOpenArgument[] = "--fresh-open=";

int openFreshAndReport(const QString &path)
{
    QntDocumentController::showStartUpPanel();
    for (int k = 0; k < 100000 && QntDocumentController::startUpWindowAwaitsFirstPaint(); ++k)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    if (QntDocumentController::startUpWindowAwaitsFirstPaint())
        return 1;
    QntDocumentController::orderOutStartUpWindow();
    double wall[3] = {}, cpu[3] = {}, faults[3] = {};
    const auto measured = [&](int k, const auto &step) {
        const double wallBefore = wallMs(), cpuBefore = processCpuMs();
        const double faultsBefore = processUsage().faults;
        const bool ok = step();
        wall[k] = wallMs() - wallBefore;
        cpu[k] = processCpuMs() - cpuBefore;
        faults[k] = processUsage().faults - faultsBefore;
        return ok;
    };
    auto document = std::make_unique<VRDrawingDocument>();
    if (!measured(0, [&] { return document->readFromFile(path).ok(); }))
        return 1;
    PaintedView view(document->drawing());
    for (int k = 1; k < 3; ++k) {
        if (!measured(k, [&] { return view.frame() >= 0; }))
            return 1;
    }
    QTextStream out(stdout);
    for (const double *figures : {wall, cpu, faults})
        out << figures[0] << ' ' << figures[1] << ' ' << figures[2] << ' ';
    out << Qt::endl;
    std::fflush(stdout);
    _exit(0);
}

// The first read and the first frame after launch, each iteration in a fresh process (see
// openFreshAndReport), beside a later frame of the same view: wall times, averaged over the
// iterations, and the CPU time of all the process's threads and the page faults of each, which
// the load of the machine changes less. The children share one home, which the first of them
// primes, as a user's is. Fresh: each figure is a new process's first.
void BM_FreshOpenAndFirstFrame(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = writtenDocument(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = dir.filePath(QStringLiteral("home"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    constexpr int kFigures = 9;
    const auto run = [&](QList<QByteArray> &figures) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.setStandardErrorFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(),
                    {QLatin1String(kFreshOpenArgument) + path});
        if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit
            || child.exitCode() != 0)
            return false;
        figures = child.readAllStandardOutput().simplified().split(' ');
        return figures.size() == kFigures;
    };
    QList<QByteArray> figures;
    if (!run(figures)) { // primes the home, as the user's own launches have
        state.SkipWithError("the child process did not open and paint the document");
        return;
    }
    double sums[kFigures] = {};
    for (auto _ : state) {
        if (!run(figures)) {
            state.SkipWithError("the child process did not open and paint the document");
            return;
        }
        for (int k = 0; k < kFigures; ++k)
            sums[k] += figures.value(k).toDouble();
        state.SetIterationTime((figures.value(0).toDouble() + figures.value(1).toDouble()) / 1e3);
    }
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["objects"] = objectCount();
    state.counters["first_read_ms"] = sums[0] / n;
    state.counters["first_frame_ms"] = sums[1] / n;
    state.counters["later_frame_ms"] = sums[2] / n;
    state.counters["first_to_later"] = sums[1] / std::max(sums[2], 1e-9);
    state.counters["first_read_cpu_ms"] = sums[3] / n;
    state.counters["first_frame_cpu_ms"] = sums[4] / n;
    state.counters["later_frame_cpu_ms"] = sums[5] / n;
    state.counters["first_read_faults"] = sums[6] / n;
    state.counters["first_frame_faults"] = sums[7] / n;
    state.counters["later_frame_faults"] = sums[8] / n;
}
} // namespace

int main(int argc, char **argv)
{
    // The application's memory policy, set as its main() sets it (QNT_BENCH_NO_MEMORY_POLICY:
    // not set, to measure what it buys).
    if (qEnvironmentVariableIsEmpty("QNT_BENCH_NO_MEMORY_POLICY"))
        ProcessMemory::setPolicy();
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QNT_BENCH_DOCUMENT_OUT=file.quintora: only writes the benchmark's document there, to open
    // it in the application and look at it (QNT_BENCH_DOCUMENT_OBJECTS=n: of n objects).
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(QLatin1String(kPeakOpenArgument)))
            return openAndReportPeak(argument.mid(qsizetype(std::strlen(kPeakOpenArgument))));
        if (argument.startsWith(QLatin1String(kFreshOpenArgument)))
            return openFreshAndReport(argument.mid(qsizetype(std::strlen(kFreshOpenArgument))));
        if (argument.startsWith(QLatin1String(kFirstSaveArgument)))
            return openAndReportSaves(argument.mid(qsizetype(std::strlen(kFirstSaveArgument))));
    }
    // QNT_BENCH_DOCUMENT_CONNECTORS=routed or none: with connectors the router lays, or without.
    const QString out = qEnvironmentVariable("QNT_BENCH_DOCUMENT_OUT");
    if (!out.isEmpty()) {
        const QString kind = qEnvironmentVariable("QNT_BENCH_DOCUMENT_CONNECTORS");
        VRDrawingDocument document;
        document.setDrawing(qnt::bench::makeDocumentDrawing(
            objectCount(), kind == QLatin1String("routed") ? qnt::bench::Connectors::Routed
                           : kind == QLatin1String("none") ? qnt::bench::Connectors::None
                                                           : qnt::bench::Connectors::Manual));
        return document.writeToFile(out).ok() ? 0 : 1;
    }
    benchmark::RegisterBenchmark("BM_SaveDocument", BM_SaveDocument)->Unit(benchmark::kMillisecond);
    // Large documents are parsed on worker threads as well: the CPU column counts the whole
    // process, the time column what the user waits.
    benchmark::RegisterBenchmark("BM_LoadDocument", BM_LoadDocument)
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_FirstIndexAfterLoad", BM_FirstIndexAfterLoad)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_SerialiseOnly", BM_SerialiseOnly)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_OpenAndFirstFrame", BM_OpenAndFirstFrame)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FreshOpenAndFirstFrame", BM_FreshOpenAndFirstFrame)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(smoke() ? 1 : 5);
    // Saving writes the records on worker threads as well. At the benchmarks' count, and (not
    // in the smoke run) at 100,000 objects: a save grows with the document, and no faster.
    auto *saveAfterEdit = benchmark::RegisterBenchmark("BM_SaveAfterEdit", BM_SaveAfterEdit)
                              ->Unit(benchmark::kMillisecond)
                              ->MeasureProcessCPUTime()
                              ->UseRealTime()
                              ->MinWarmUpTime(smoke() ? 0 : 4)
                              ->Arg(0);
    auto *firstSave = benchmark::RegisterBenchmark("BM_FirstSaveAfterOpen", BM_FirstSaveAfterOpen)
                          ->Unit(benchmark::kMillisecond)
                          ->UseManualTime()
                          ->Iterations(3);
    if (qEnvironmentVariableIsSet("QNT_BENCH_SMOKE")) {
        firstSave->Arg(100)->Iterations(1);
    } else {
        saveAfterEdit->Arg(100000);
        firstSave->Arg(10000)->Arg(100000);
    }
    // QNT_BENCH_CONNECTED_OBJECTS=n: of n objects (180000 makes about 200 MB).
    const int connected = qEnvironmentVariableIntValue("QNT_BENCH_CONNECTED_OBJECTS") > 0
                              ? qEnvironmentVariableIntValue("QNT_BENCH_CONNECTED_OBJECTS")
                              : (smoke() ? 200 : 40000);
    benchmark::RegisterBenchmark("BM_OpenWithConnectors", BM_OpenWithConnectors)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Args({connected, 0})
        ->Args({connected, 1});
    auto *peak = benchmark::RegisterBenchmark("BM_OpenPeakMemory", BM_OpenPeakMemory)
                     ->Unit(benchmark::kMillisecond)
                     ->Iterations(1);
    if (qEnvironmentVariableIsSet("QNT_BENCH_SMOKE"))
        peak->Args({100, 0})->Args({100, 1});
    else // 180000 objects make about 200 MB
        peak->Args({10000, 0})->Args({100000, 0})->Args({180000, 0})->Args({connected, 1});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
