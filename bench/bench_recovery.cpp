// A document near the largest the program reads, edited once: its recovery copy (what a
// termination signal or the timed autosave writes) and its save must fit under the limit and
// read back with the edit. The document is many copies of a small flowchart without connectors,
// each shape with an unshared style that looks like its copies' (a file copied together, or read
// from one that names one style for all copies). Each step runs in a fresh process, as the user
// meets it: one writes the document, one opens it, edits it and writes the recovery copy, one
// reads the copy back.
#include "framework/archive/VRArchiver.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/QntElement.h"
#include "framework/model/QntText.h"
#include "framework/model/QntTextShape.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <cstring>
#include <unistd.h>

namespace {

constexpr char kWriteArgument[] = "--write-copies=";
constexpr char kEditArgument[] = "--edit-and-recover=";
constexpr char kReadArgument[] = "--read-recovery=";

bool smoke()
{
    return qEnvironmentVariableIsSet("QNT_BENCH_SMOKE");
}

// The highest resident size of this process, in bytes.
double peakResident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
    return 0;
}

// One flowchart: a column of steps (elements with a text, a rectangle each), a decision beside
// them and notes, at `origin`.
void addFlowchart(VRObjectList &objects, QPointF origin, int copy)
{
    const QColor looks[] = {QColor(230, 240, 255), QColor(255, 244, 214), QColor(224, 248, 224)};
    for (int k = 0; k < 8; ++k) {
        const QRectF frame(origin + QPointF(k % 2 * 160, k / 2 * 90), QSizeF(120, 60));
        auto contour = VRDrawableShape::shapeWithRect(frame);
        contour->setID(QStringLiteral("contour"));
        contour->setStyle(VRStyle::styleWithFillColour(looks[k % 3], Qt::black, 1.0));
        auto element =
            QntElement::createWithObjects({contour}, QStringLiteral("step"), frame.size());
        element->addTextShape();
        element->text()->setString(QStringLiteral("Step %1 of copy %2").arg(k).arg(copy));
        objects.append(element);
    }
    for (int k = 0; k < 4; ++k) {
        auto note =
            VRDrawableShape::shapeWithRect(QRectF(origin + QPointF(340, k * 90), QSizeF(100, 40)));
        note->setStyle(VRStyle::styleWithFillColour(looks[k % 3], Qt::darkGray, 0.5));
        note->setString(QStringLiteral("note %1").arg(k), QStringLiteral("note"));
        objects.append(note);
    }
}

int writeCopies(const QString &path, int copies)
{
    VRDrawingDocument document;
    VRDrawing *drawing = document.drawing();
    drawing->undoManager()->disableUndoRegistration();
    drawing->setDrawingSize(QSizeF(130 * 480 + 40, (copies / 130 + 1) * 380 + 40));
    VRObjectList objects;
    for (int c = 0; c < copies; ++c)
        addFlowchart(objects, QPointF(20 + c % 130 * 480, 20 + c / 130 * 380), c);
    drawing->activeLayerOfClass<VRObjectDrawingLayer>()->addObjectsFromArray(objects);
    drawing->undoManager()->enableUndoRegistration();
    const auto written = document.writeToFile(path);
    if (!written.ok())
        QTextStream(stderr) << written.errorMessage() << Qt::endl;
    _exit(written.ok() ? 0 : 1);
}

// Opens the document, moves one shape and writes the recovery copy beside it; prints the copy's
// size, the milliseconds the write took and the highest resident size.
int editAndRecover(const QString &path)
{
    VRDrawingDocument document;
    const auto read = document.readFromFile(path);
    if (!read.ok()) {
        QTextStream(stderr) << read.errorMessage() << Qt::endl;
        _exit(1);
    }
    auto *layer = document.drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    const VRObjectRef moved = layer->objects().at(layer->objects().size() / 2);
    moved->setLocation(moved->location() + QPointF(3, 0));
    document.updateChangeCount(Document::ChangeType::Done);
    QElapsedTimer clock;
    clock.start();
    QString error;
    const bool written = document.writeToURL(path + QStringLiteral(".recovery"), &error);
    const qint64 ms = clock.elapsed();
    if (!written) {
        QTextStream(stderr) << error << Qt::endl;
        _exit(2);
    }
    QTextStream(stdout) << QFileInfo(path + QStringLiteral(".recovery")).size() << ' ' << ms << ' '
                        << peakResident() << ' ' << moved->location().x() << Qt::endl;
    _exit(0);
}

// Reads the recovery copy back; prints the location the middle shape has there.
int readRecovery(const QString &path)
{
    VRDrawingDocument document;
    const auto read = document.readFromFile(path + QStringLiteral(".recovery"));
    if (!read.ok()) {
        QTextStream(stderr) << read.errorMessage() << Qt::endl;
        _exit(1);
    }
    auto *layer = document.drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
    QTextStream(stdout) << layer->objects().at(layer->objects().size() / 2)->location().x()
                        << Qt::endl;
    _exit(0);
}

// Runs this program with one argument: true with its output, else false (the benchmark told
// why).
bool runChild(benchmark::State &state, const QString &argument, QByteArray *output = nullptr)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {argument});
    if (!child.waitForFinished(900000) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0) {
        const QByteArray why = argument.toUtf8() + ": " + child.readAllStandardError().trimmed();
        state.SkipWithError(why.constData());
        return false;
    }
    if (output)
        *output = child.readAllStandardOutput().trimmed();
    return true;
}

// range(0) copies of the flowchart (16,500 make about 200 MB). Reported: the file's size, the
// recovery copy's, their ratio (at most 1 apart from the edit), the limit, the write's time and
// the highest resident size of the process that opened, edited and wrote.
void BM_EditAndRecoverNearTheLimit(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copies.quintora"));
    for (auto _ : state) {
        QByteArray written, back;
        if (!runChild(state,
                      QLatin1String(kWriteArgument) + QString::number(state.range(0)) + ':' + path)
            || !runChild(state, QLatin1String(kEditArgument) + path, &written)
            || !runChild(state, QLatin1String(kReadArgument) + path, &back))
            break;
        const QList<QByteArray> edited = written.split(' ');
        if (edited.size() != 4 || back.toDouble() != edited[3].toDouble()) {
            state.SkipWithError("the recovery copy lacks the edit");
            break;
        }
        const double file = double(QFileInfo(path).size());
        const double copy = edited[0].toDouble();
        constexpr double kMiB = 1024.0 * 1024.0;
        state.counters["file_MiB"] = file / kMiB;
        state.counters["recovery_MiB"] = copy / kMiB;
        state.counters["recovery_to_file"] = copy / file;
        state.counters["limit_MiB"] = double(VRArchiver::maximumFileSize()) / kMiB;
        state.counters["write_ms"] = edited[1].toDouble();
        state.counters["peak_MiB"] = edited[2].toDouble() / kMiB;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(QLatin1String(kWriteArgument))) {
            const QString rest = argument.mid(qsizetype(std::strlen(kWriteArgument)));
            return writeCopies(rest.section(':', 1), rest.section(':', 0, 0).toInt());
        }
        if (argument.startsWith(QLatin1String(kEditArgument)))
            return editAndRecover(argument.mid(qsizetype(std::strlen(kEditArgument))));
        if (argument.startsWith(QLatin1String(kReadArgument)))
            return readRecovery(argument.mid(qsizetype(std::strlen(kReadArgument))));
    }
    // QNT_BENCH_FLOWCHART_COPIES=n: of n copies.
    const int copies = qEnvironmentVariableIntValue("QNT_BENCH_FLOWCHART_COPIES") > 0
                           ? qEnvironmentVariableIntValue("QNT_BENCH_FLOWCHART_COPIES")
                           : (smoke() ? 20 : 16500);
    benchmark::RegisterBenchmark("BM_EditAndRecoverNearTheLimit", BM_EditAndRecoverNearTheLimit)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Arg(copies);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
