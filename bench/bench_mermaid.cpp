// Building a flowchart from Mermaid text: rendering in the off-screen web page, reading the
// picture and attaching the connectors, until the objects are in a drawing's layer. Cold is the
// first build of a fresh process (the plugin loads, the web engine and the page start), one build
// per process over five processes, each timed by its "launch_ms": its end counted from the start
// of the process; warm is every later build of one process. Targets, on a quiet machine (1-minute
// load average at most 1.5): 100 nodes at most 200 ms warm and every cold first build at most
// 1.5 s from launch ("launch_ms_max"); 500 nodes under 1.5 s warm. The counters split a build's
// time: "page_ms" from Build until the picture is back from the page (and "page_cpu_ms" the CPU
// time the web engine's processes spent meanwhile), of which "mermaid_ms" is Mermaid's own
// drawing and "naming_ms" naming the nodes and edge ends; then "parse_ms" reading the SVG,
// "tree_ms" making the objects and attaching the connectors, "place_ms" replacing the previous
// build in the drawing (undo included).
// What a busy machine costs, and where: at a load average of 24 to 30 on 8 cores, cold first
// builds took 3.1 to 3.9 s from launch (mean 3.46 s), of which 3.14 s was the page: the web
// engine's processes used 2.39 s of CPU starting, reading the Mermaid script and drawing, Mermaid's
// own drawing was 0.84 s of it; reading, attaching and placing took 0.12 s. Warm builds of 100
// nodes took 307 ms (median), 239 ms of it Mermaid's drawing. The page's time is CPU time in the
// web engine's processes, which a busy machine shares out: a quiet machine gave 1.0 s cold and
// 119 ms warm.
#include "BenchHome.h"
#include "app/window/DIDizeZoziDocument.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/svg/SVGKImage.h"
#include "library/mermaid/QntMermaidPlugin.h"
#include "platform/QntPaths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include <unistd.h>

namespace {

QntMermaidRenderer *g_renderer = nullptr;

QntMermaidRenderer *newRenderer()
{
    return QntMermaidPlugin::createRenderer().release();
}

struct BuildTimes {
    double pageMs = 0;
    double mermaidMs = 0;
    double namingMs = 0;
    double parseMs = 0;
    double treeMs = 0;
    double placeMs = 0;
    double pageCpuMs = 0;
};

// The CPU time (user and system) the web engine's processes, the descendants of this one, have
// used so far, in milliseconds: what a build costs the page, however loaded the machine is.
double pageCpuMs()
{
    QHash<qint64, qint64> parents;
    QHash<qint64, double> cpu;
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = file.readAll();
        // After the command's closing parenthesis: the parent is the 4th field, utime and stime
        // the 14th and 15th.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            continue;
        parents.insert(pid, fields.at(1).toLongLong());
        cpu.insert(pid, (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 / ticks);
    }
    const qint64 self = ::getpid();
    double total = 0;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        qint64 up = it.value();
        for (int depth = 0; depth < 8 && up > 1 && up != self; ++depth)
            up = parents.value(up, 0);
        if (up == self && it.key() != self)
            total += cpu.value(it.key());
    }
    return total;
}

int nodeCount(int nodes = 100)
{
    return qEnvironmentVariableIsSet("QNT_BENCH_SMOKE") ? 10 : nodes;
}

QString flowchart(int nodes)
{
    QString text = QStringLiteral("graph TD\n");
    for (int i = 1; i < nodes; ++i)
        text += QStringLiteral("  n%1[Node %1] --> n%2(Step %2)\n").arg((i - 1) / 2).arg(i);
    return text;
}

// One build into the drawing, replacing its previous build as the document does; answers the
// number of objects in the layer and adds its times to times.
int build(VRDrawing &drawing, const QString &text, BuildTimes &times)
{
    QntMermaidRenderer::Result result;
    QEventLoop loop;
    QElapsedTimer clock;
    const double cpuBefore = pageCpuMs();
    clock.start();
    // The first build of a document makes its renderer, loading the plugin the first time.
    if (!g_renderer)
        g_renderer = newRenderer();
    if (!g_renderer)
        return -1;
    g_renderer->render(QntPaths::bundleResourcesPath() + QStringLiteral("/Mermaid/seq.html"), text,
                       QString(), [&](const QntMermaidRenderer::Result &r) {
                           result = r;
                           loop.quit();
                       });
    loop.exec();
    times.pageMs += double(clock.nsecsElapsed()) / 1e6;
    times.pageCpuMs += pageCpuMs() - cpuBefore;
    times.mermaidMs += result.mermaidMs;
    times.namingMs += result.namingMs;
    clock.restart();
    if (!result.ok())
        return -1;
    const auto image = SVGKImage::imageWithData(result.svg.toUtf8());
    if (!image)
        return -1;
    times.parseMs += double(clock.nsecsElapsed()) / 1e6;
    clock.restart();
    auto tree = DIDizeZoziDocument::buildTree(**image);
    times.treeMs += double(clock.nsecsElapsed()) / 1e6;
    clock.restart();
    DIDizeZoziDocument::replaceBuild(drawing, *tree);
    times.placeMs += double(clock.nsecsElapsed()) / 1e6;
    return int(drawing.activeLayerOfClass<VRObjectDrawingLayer>()->objects().size());
}

// Milliseconds since this process started, from its start time in /proc.
double msSinceProcessStart()
{
    QFile file(QStringLiteral("/proc/self/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    // The fields after the command's closing parenthesis; the start time is the 22nd field.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return 0;
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const double startMs = fields.at(19).toDouble() / ticks * 1000.0;
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6 - startMs;
}

void addTimes(benchmark::State &state, const BuildTimes &times)
{
    const auto average = [&](double ms) {
        return benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
    };
    state.counters["page_ms"] = average(times.pageMs);
    state.counters["page_cpu_ms"] = average(times.pageCpuMs);
    state.counters["mermaid_ms"] = average(times.mermaidMs);
    state.counters["naming_ms"] = average(times.namingMs);
    state.counters["parse_ms"] = average(times.parseMs);
    state.counters["tree_ms"] = average(times.treeMs);
    state.counters["place_ms"] = average(times.placeMs);
}

// The argument that makes this program one cold build's process: it builds once and prints the
// build's times (kColdFields, in that order) on one line.
const char kColdChild[] = "--qnt-cold-build";
const char *const kColdFields[] = {"launch_ms", "page_ms", "page_cpu_ms", "mermaid_ms", "naming_ms",
                                   "parse_ms",  "tree_ms", "place_ms",    "objects"};

int runColdChild()
{
    VRDrawing drawing;
    BuildTimes times;
    const int objects = build(drawing, flowchart(nodeCount()), times);
    const double launchMs = msSinceProcessStart();
    if (objects <= 0)
        return 1;
    std::printf("%.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %d\n", launchMs, times.pageMs,
                times.pageCpuMs, times.mermaidMs, times.namingMs, times.parseMs, times.treeMs,
                times.placeMs, objects);
    std::fflush(stdout);
    return 0;
}

// Every iteration is the first build of a fresh process, as a user meets it after launch: the
// plugin loads, the web engine starts and reads the Mermaid script, and the page renders. The
// time of an iteration is that process's build's end counted from its start ("launch_ms"), and
// "launch_ms_max" the slowest of them; the other counters are averages over the processes.
void BM_MermaidBuildCold(benchmark::State &state)
{
    QHash<QString, double> sums;
    double slowest = 0;
    int processes = 0;
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kColdChild)});
        const bool ended = child.waitForFinished(120000);
        const QStringList fields =
            QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        if (!ended || child.exitCode() != 0 || fields.size() != int(std::size(kColdFields))) {
            child.kill();
            child.waitForFinished();
            state.SkipWithError("the cold build's process failed");
            return;
        }
        for (int i = 0; i < fields.size(); ++i)
            sums[QString::fromLatin1(kColdFields[i])] += fields.at(i).toDouble();
        const double launchMs = fields.at(0).toDouble();
        slowest = std::max(slowest, launchMs);
        state.SetIterationTime(launchMs / 1000.0);
        ++processes;
    }
    for (const char *field : kColdFields)
        state.counters[field] =
            benchmark::Counter(sums.value(QString::fromLatin1(field)) / std::max(1, processes));
    state.counters["launch_ms_max"] = slowest;
    state.counters["processes"] = processes;
}

void BM_MermaidBuildWarm(benchmark::State &state)
{
    const QString text = flowchart(nodeCount(int(state.range(0))));
    // Run alone (--benchmark_filter), the warm build makes its page here.
    // Every build replaces the one before it, as pressing Build again does.
    VRDrawing drawing;
    BuildTimes warmUp;
    build(drawing, text, warmUp);
    BuildTimes times;
    for (auto _ : state) {
        if (build(drawing, text, times) <= 0)
            state.SkipWithError("the build failed");
    }
    addTimes(state, times);
}

// Five fresh processes, each timed by itself.
BENCHMARK(BM_MermaidBuildCold)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MermaidBuildWarm)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qnt::bench::usePrivateHome();
    QntMermaidPlugin::prepareApplication();
    QApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], kColdChild) == 0) {
        const int status = runColdChild();
        delete g_renderer;
        g_renderer = nullptr;
        return status;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_renderer;
    g_renderer = nullptr;
    return 0;
}
