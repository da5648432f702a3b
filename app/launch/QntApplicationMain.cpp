#include "app/launch/QntApplicationMain.h"

#include "app/common/QntApplicationStyle.h"
#include "app/launch/QntDocumentController.h"
#include "app/launch/QntStartUpController.h"
#include "app/launch/VOReruRerAppDelegate.h"
#include "app/window/DIDizeZoziDocument.h"
#include "platform/BackgroundWork.h"
#include "platform/FontWarmUp.h"
#include "platform/ImageResources.h"
#include "platform/MenuBarEscape.h"
#include "platform/PasteGuard.h"
#include "platform/QntPaths.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "telemetry/platform/ExitGate.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLoggingCategory>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <utility>

Q_LOGGING_CATEGORY(lcMain, "quintora.main")

namespace {

// Arguments as the running instance must see them: URLs as they are, files as absolute paths.
QStringList instanceMessages(const QStringList &arguments)
{
    QStringList messages;
    for (const QString &argument : arguments) {
        if (argument.isEmpty())
            continue;
        if (argument.contains(QLatin1String("://")) || argument.startsWith(QLatin1String("file:")))
            messages.append(argument);
        else
            messages.append(QFileInfo(argument).absoluteFilePath());
    }
    return messages;
}

} // namespace

bool sessionBusIsReachable()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

bool sessionBusCanBeStarted(const QString &libraryFolder)
{
    const auto runnable = [](const QString &folder) {
        const QFileInfo launcher(QDir(folder).filePath(QStringLiteral("dbus-launch")));
        return launcher.isFile() && launcher.isExecutable();
    };
    if (runnable(libraryFolder))
        return true;
    const QStringList searchPath =
        qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return std::any_of(searchPath.cbegin(), searchPath.cend(), runnable);
}

void refuseUnstartableSessionBus()
{
    if (sessionBusIsReachable() || sessionBusCanBeStarted())
        return;
    // Of no transport the library knows: connecting fails with a bad address, at once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

BackgroundWork connectSessionBusBeside()
{
    BackgroundWork connection;
    // With no thread to spare, the first widget's report connects as before.
    (void)connection.start([] { QDBusConnection::sessionBus(); },
                           BackgroundWork::Where::BesideCaller);
    return connection;
}

QIcon launchWindowIcon()
{
    return ImageResources::iconFromFilesWhenUsed(
        {{QntPaths::bundleResourcesPath() + QStringLiteral("/quintora-64.png"), QSize(64, 64)}});
}

QIcon fullWindowIcon()
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("quintora"));
    if (!themed.isNull())
        return themed;
    return ImageResources::iconFromFileWhenUsed(QntPaths::bundleResourcesPath()
                                                + QStringLiteral("/quintora.png"));
}

void beginLaunchWorkBeforeApplication()
{
    // Before any thread is made: it may change the environment.
    refuseUnstartableSessionBus();
    // Runs beside the making of the application object and of the first window (its thread
    // waits for the application object before it asks Qt anything).
    FontWarmUp::begin();
}

void beginLaunchWorkWithApplication()
{
    // Beside the making of the first window.
    VOReruRerAppDelegate::beginFirstNotationInstall();
}

void installTerminationHandling(QntDocumentController &documentController,
                                VOReruRerAppDelegate &delegate,
                                TerminationSignals *terminationSignals)
{
    // A signal (logout, `kill`) has nobody to answer a question: the edits go to the recovery
    // copies and the application quits.
    if (terminationSignals)
        QObject::connect(terminationSignals, &TerminationSignals::terminationRequested, &delegate,
                         [&delegate] { delegate.terminateKeepingUnsavedChanges(); });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &delegate,
                     [&documentController, &delegate] {
                         if (!documentController.isTerminating())
                             documentController.prepareForTermination();
                         delegate.applicationWillTerminate();
                     });
}

int QntApplicationMain(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            QTextStream(stdout) << "Quintora " << QNT_VERSION << Qt::endl;
            return 0;
        }
    }

    beginLaunchWorkBeforeApplication();

    // Menus in the windows without asking a session bus there is none of (see the declaration).
    if (!sessionBusIsReachable())
        QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(argc, argv);
    const FontWarmUp::ApplicationScope fontWarmUpScope;
    beginLaunchWorkWithApplication();
    QApplication::setOrganizationName(QStringLiteral("Quintora"));
    QApplication::setApplicationName(QStringLiteral("Quintora"));
    QApplication::setApplicationVersion(QStringLiteral(QNT_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quintora"));
    QntApplicationStyle::install();
    // A small picture of the bundle's first; the full icon (the installed theme's where there is
    // one) once the start-up window is up (see below): searching the icon theme, or handing the
    // window system the large picture, would hold that window up.
    QApplication::setWindowIcon(launchWindowIcon());
    // Text views Qt makes for us (in its dialogs) need the guard as much as ours.
    PasteGuard pasteGuard;
    app.installEventFilter(&pasteGuard);
    MenuBarEscape menuBarEscape;
    app.installEventFilter(&menuBarEscape);

    const QStringList messages = instanceMessages(QApplication::arguments().mid(1));
    SingleInstance instance;
    // An empty message stands for a plain relaunch, which reactivates the running instance.
    const QStringList handed = messages.isEmpty() ? QStringList{QString()} : messages;
    // An instance that ends between the two steps leaves the name free: the second round takes it.
    for (int round = 0; !instance.listen(); ++round) {
        if (SingleInstance::sendToRunningInstance(handed)) {
            qCInfo(lcMain) << "handed" << messages << "to the running instance";
            return 0;
        }
        if (round == 1) {
            qCWarning(lcMain) << "another instance holds" << SingleInstance::serverName()
                              << "but does not answer; starting without URL forwarding";
            break;
        }
    }

    // The session bus is reached meanwhile (see the declaration), and so is the start-up
    // window's first group.
    const BackgroundWork sessionBusConnection = connectSessionBusBeside();
    QntStartUpController::prepareFirstListing();

    // QNT_AUTOSAVE_DELAY (seconds) shortens the autosave delay, so end-to-end checks of the
    // recovery copies need not wait the real 10 seconds.
    bool delayGiven = false;
    const double autosaveDelay = qEnvironmentVariable("QNT_AUTOSAVE_DELAY").toDouble(&delayGiven);
    if (delayGiven && autosaveDelay > 0)
        DIDizeZoziDocument::setAutosaveDelayForNewWindows(autosaveDelay);

    // The document controller comes first, so it is the shared one.
    QntDocumentController documentController(&app);
    VOReruRerAppDelegate::initialize();
    VOReruRerAppDelegate delegate;
    delegate.setInstanceServer(&instance);
    QApplication::setQuitOnLastWindowClosed(
        delegate.applicationShouldTerminateAfterLastWindowClosed());

    // QNT_TERMINATION_DEADLINE (seconds) shortens the time a termination signal gives a program
    // that makes no progress, so end-to-end checks of a long write at the signal need not be long.
    TerminationSignals terminationSignals;
    bool deadlineGiven = false;
    const uint deadline = qEnvironmentVariable("QNT_TERMINATION_DEADLINE").toUInt(&deadlineGiven);
    terminationSignals.install(
        deadlineGiven && deadline > 0 ? deadline : TerminationSignals::kDeadlineSeconds);
    installTerminationHandling(documentController, delegate, &terminationSignals);

    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    const auto useThemeIcon = [] {
        static bool done = false;
        if (std::exchange(done, true))
            return;
        QApplication::setWindowIcon(fullWindowIcon());
    };
    if (QntDocumentController::startUpWindowAwaitsFirstPaint()) {
        QObject::connect(&documentController, &QntDocumentController::startUpWindowPainted, &app,
                         useThemeIcon, Qt::SingleShotConnection);
        // A window the system does not draw (minimised, elsewhere) still gets it.
        QTimer::singleShot(2000, &app, useThemeIcon);
    } else {
        QTimer::singleShot(0, &app, useThemeIcon);
    }
    FontWarmUp::finish();
    documentController.reopenDocumentsFromLastSession();
    for (const QString &message : messages)
        delegate.handleInstanceMessage(message);

    const int status = QApplication::exec();
    // The telemetry library's threads stop before the delegate, the document controller and the
    // process's static objects they call into go; its work under way gets two seconds.
    tel::ExitGate::close(2.0);
    return status;
}
