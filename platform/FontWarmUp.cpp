#include "platform/FontWarmUp.h"

#include "platform/BackgroundWork.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <condition_variable>
#include <mutex>

#include <dlfcn.h>

namespace {

enum class Stage { ApplicationAwaited, ApplicationMade, Cancelled };

struct WarmUp {
    BackgroundWork thread;
    std::mutex mutex;
    std::condition_variable changed;
    Stage stage = Stage::ApplicationAwaited;
    bool begun = false;

    void advance(Stage next)
    {
        {
            const std::lock_guard lock(mutex);
            if (stage == Stage::ApplicationAwaited)
                stage = next;
        }
        changed.notify_all();
    }

    void join()
    {
        advance(Stage::Cancelled);
        thread.wait();
    }

    // Joined at the latest as the process exits.
    ~WarmUp() { join(); }
};

WarmUp &warmUp()
{
    static WarmUp state;
    return state;
}

void warmUpFonts(int (*initFontConfiguration)())
{
    // The font configuration library comes with the GUI library. Reading its configuration once
    // makes every later call (the toolkit's own) use it as it is: the library keeps one
    // configuration for the process and may be called from any thread.
    if (initFontConfiguration)
        initFontConfiguration();
    WarmUp &state = warmUp();
    std::unique_lock lock(state.mutex);
    state.changed.wait(lock, [&state] { return state.stage != Stage::ApplicationAwaited; });
    if (state.stage != Stage::ApplicationMade)
        return;
    lock.unlock();
    // The toolkit's font list is shared by its threads and guarded by its own lock, as are the
    // fallback fonts it finds for a family: measuring a text in the application's font finds
    // those of that font. (The font itself is loaded again by each thread that draws with it.)
    QFontDatabase::families();
    QFontMetricsF(QGuiApplication::font()).horizontalAdvance(QStringLiteral("Quintora"));
}

} // namespace

void FontWarmUp::begin()
{
    WarmUp &state = warmUp();
    if (state.begun)
        return;
    state.begun = true;
    using Init = int (*)();
    const auto init = reinterpret_cast<Init>(::dlsym(RTLD_DEFAULT, "FcInit"));
    // With no thread to spare, the toolkit reads the fonts itself when it needs them.
    (void)state.thread.start([init] { warmUpFonts(init); }, BackgroundWork::Where::BesideCaller);
}

FontWarmUp::ApplicationScope::ApplicationScope()
{
    warmUp().advance(Stage::ApplicationMade);
}

FontWarmUp::ApplicationScope::~ApplicationScope()
{
    finish();
}

void FontWarmUp::finish()
{
    warmUp().join();
}
