// Sequence layout speed: a diagram of many timelines and messages (with responses, self
// messages, options, loops and alternatives among them) drawn into an empty drawing.
// Warm: every repetition lays out into a fresh drawing in the one process.
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/sequence/ISDiagram.h"
#include "framework/sequence/QntSequenceLayoutManager.h"
#include "framework/undo/VRUndoManager.h"

#include <QApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

// Reports smoke mode whenever QNT_BENCH_SMOKE is set at all, even to an empty value, and the
// benchmark then ignores its Args.
bool smoke()
{
    return qEnvironmentVariableIsSet("QNT_BENCH_SMOKE");
}

// Builds the model once per benchmark and fills titles with one entry per timeline ID, such as
// "T3" mapped to "Participant 3". The fixed seed 7 makes every run pick the same message
// endpoints.
std::shared_ptr<ISDiagram> diagram(int timelineCount, int messageCount, QVariantMap &titles)
{
    QRandomGenerator rng(7);
    auto d = std::make_shared<ISDiagram>("SequenceDiagram");
    QList<ISTimeline *> timelines;
    for (int t = 0; t < timelineCount; ++t) {
        const QString id = QStringLiteral("T%1").arg(t);
        timelines << d->timelineWithName(id);
        timelines.last()->setID(id);
        titles.insert(id, QStringLiteral("Participant %1").arg(t));
    }
    ISContainer *container = d.get();
    for (int m = 0; m < messageCount; ++m) {
        // Every 25 messages a new frame starts at the top level.
        if (m % 25 == 0) {
            // Frames cycle through four kinds, so m = 0 opens an option, 25 a loop, 50 an
            // alternative, and 75 returns to the diagram itself. At m = 100 the cycle starts again
            // with an option.
            switch ((m / 25) % 4) {
            case 0: container = d->optionWithName(QStringLiteral("Option")); break;
            case 1: container = d->loopWithName(QStringLiteral("Loop"), 3); break;
            case 2: {
                auto *alt = d->alternativeWithName(QStringLiteral("Alternative"));
                // The alternative gets one condition before any message is placed in it.
                alt->alternativeConditionWithName(QStringLiteral("first"));
                container = alt;
                break;
            }
            default: container = d.get(); break;
            }
            // In the default case the container is the diagram, so its ID is overwritten too, with
            // F75, then F175, and so on.
            container->setID(QStringLiteral("F%1").arg(m));
        }
        ISTimeline *from = timelines[rng.bounded(timelineCount)];
        // Every tenth message (m = 9, 19, …) is a self message. Other messages draw a second
        // random timeline, which can still equal from.
        ISTimeline *to = m % 10 == 9 ? from : timelines[rng.bounded(timelineCount)];
        ISMessage *message =
            container->messageFromTimeline(from, to, QStringLiteral("message %1()").arg(m));
        message->setID(QStringLiteral("M%1").arg(m));
        // Every third message (m = 2, 5, 8, …) gets line type 1.
        if (m % 3 == 2)
            message->setLineType(1);
    }
    return d;
}

void BM_SequenceLayout(benchmark::State &state)
{
    // In smoke mode the counts become 5 timelines and 20 messages, whatever the Args say.
    const int timelines = smoke() ? 5 : int(state.range(0));
    const int messages = smoke() ? 20 : int(state.range(1));
    QVariantMap titles;
    const auto model = diagram(timelines, messages, titles);
    for (auto _ : state) {
        // Only creating and freeing the drawing are left out of the timing. Building the manager
        // and handing it the shared model are measured with the layout.
        state.PauseTiming();
        auto drawing = std::make_unique<VRDrawing>();
        state.ResumeTiming();
        QntSequenceLayoutManager manager;
        manager.setDiagram(model);
        const VRObjectList objects = manager.performDrawingOnDrawing(drawing.get(), titles, {});
        benchmark::DoNotOptimize(objects.size());
        state.PauseTiming();
        drawing.reset();
        state.ResumeTiming();
    }
    // The counter is computed from the inputs, not from the returned list. For example, Args {50,
    // 500} give 2 × 50 + 500 = 600.
    state.counters["objects"] = double(2 * timelines + messages);
}

} // namespace

// Each pair is (timelines, messages), read through state.range(0) and state.range(1).
BENCHMARK(BM_SequenceLayout)
    ->Args({50, 500})
    ->Args({50, 25000})
    ->Args({10, 100})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Chooses the offscreen platform unless the caller already picked one. The QApplication must
    // exist before any benchmark builds drawings.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
