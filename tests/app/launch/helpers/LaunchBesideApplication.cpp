// Begins what a launch begins on threads of its own, as the launch does, around the making of the
// application object, and lets it all run its course first: what touches Qt on another thread
// before the application object exists has then done so. Run by QntApplicationMainTest in a fresh
// home, with the offscreen platform.
//
// Exit status: 0 when the application object was made on the thread Qt takes for the main one,
// and the notations were installed beside it; 1 when Qt took another thread for the main one
// (its warning is printed); 2 when the notations were not installed on a thread of their own.

#include "app/launch/QntApplicationMain.h"
#include "app/launch/VOReruRerAppDelegate.h"
#include "framework/notations/QntNotation.h"
#include "platform/FontWarmUp.h"

#include <QApplication>
#include <QDir>
#include <QString>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<bool> g_mainThreadTaken{false};

void report(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.contains(QLatin1String("not created in the main() thread")))
        g_mainThreadTaken = true;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(report);
    beginLaunchWorkBeforeApplication();
    // Whatever an installation begun so far touches, it has touched.
    VOReruRerAppDelegate::waitForFirstNotationInstall();
    QApplication app(argc, argv);
    const FontWarmUp::ApplicationScope fontWarmUpScope;
    beginLaunchWorkWithApplication();
    const bool besideTheLaunch = VOReruRerAppDelegate::firstNotationInstallIsPending();
    VOReruRerAppDelegate::waitForFirstNotationInstall();
    FontWarmUp::finish();
    if (g_mainThreadTaken)
        return 1;
    const QStringList installed =
        QDir(QntNotation::rootNotationsFolderPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (!besideTheLaunch || installed.isEmpty()) {
        std::fprintf(stderr, "installed on a thread of its own: %s; folders installed: %s\n",
                     besideTheLaunch ? "yes" : "no",
                     qPrintable(installed.join(QLatin1String(", "))));
        return 2;
    }
    return 0;
}
