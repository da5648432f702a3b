// VOReruRerAppDelegate: the launch, from the leftovers of an earlier run to the menus and
// libraries made once the start-up window shows, and what was set aside on the way.
#include "app/launch/VOReruRerAppDelegate.h"

#include "app/window/QntDocumentConstants.h"

#include "app/window/DIDizeZoziDocument.h"
#include "app/panels/QXNews.h"
#include "app/panels/QntPreferenceController.h"
#include "app/common/QntConstants.h"
#include "app/launch/QntDocumentController.h"
#include "app/launch/QntStartUpController.h"
#include "app/launch/QntThreadPreparation.h"
#include "app/launch/QntCrashReporting.h"
#include "framework/base/VRConstants.h"
#include "framework/model/VRDrawing.h"
#include "framework/notations/FMDatabase.h"
#include "framework/notations/QntNotation.h"
#include "framework/styles/VRStyleRegistry.h"
#include "library/QntImagesBankController.h"
#include "platform/AtomicFile.h"
#include "platform/BackgroundWork.h"
#include "platform/ColorPanel.h"
#include "platform/DocumentController.h"
#include "platform/QntPaths.h"
#include "platform/SingleInstance.h"
#include "platform/ProcessMemory.h"
#include "platform/UserDefaults.h"
#include "telemetry/TallyKit/TLYTallyController.h"
#include "telemetry/core/Plinth.h"
#include "telemetry/crash/Faultline.h"
#include "telemetry/platform/AppInfo.h"
#include "telemetry/platform/Host.h"
#include "telemetry/platform/NotificationBus.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <future>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace {

// What installing the notations did: the damaged ones set aside, the shipped ones copied.
struct NotationInstall {
    QList<QntNotation::SetAsideNotation> setAside;
    QStringList installed;
    QString failure;
};

NotationInstall installNotationsNow()
{
    NotationInstall result;
    // A damaged database is moved out of the way first, so the shipped one takes its place.
    result.setAside = QntNotation::setAsideDamagedNotations();
    const VRResult<void> copied =
        QntNotation::copyNotationsFromBundleToAppSupportFolder(&result.installed);
    if (!copied)
        result.failure = copied.errorMessage();
    return result;
}

// A first launch's installation, begun on a thread once the application object exists.
std::shared_future<NotationInstall> g_firstInstall;
BackgroundWork g_firstInstallThread;

// The notations of a newer version the user has been told of: each is told of once.
const QString kToldNewerNotations = QStringLiteral("QntNewerNotationsTold");

QString styleLibrarySetAsideMessage(const QString &keptAs)
{
    if (keptAs.isEmpty())
        return VOReruRerAppDelegate::tr(
            "Your style library could not be read, so Quintora started with its standard "
            "styles. The damaged library could not be kept.");
    return VOReruRerAppDelegate::tr(
               "Your style library could not be read, so Quintora started with its standard "
               "styles. The damaged library was kept as “%1”.")
        .arg(keptAs);
}

QString newerNotationMessage(const QString &path)
{
    const QFileInfo file(path);
    return VOReruRerAppDelegate::tr(
               "The notation “%1” in “%2” was made by a newer version of Quintora, so this "
               "version leaves it out. The file is left as it is.")
        .arg(file.fileName(), file.absolutePath());
}

// The notation databases of a newer version: left where they are, and never read.
QStringList newerNotations()
{
    // Opening each is enough to know: none is read through for damage here.
    const QntNotation::ReadThroughDeferred opened;
    QStringList found;
    QDirIterator it(QntNotation::rootNotationsFolderPath(), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!QntNotation::isDatabaseFileName(it.fileName()) || it.fileInfo().size() == 0)
            continue;
        FMDatabase db(path);
        db.openReadOnly();
        if (QntNotation::checkDatabaseFile(db) == QntNotation::newerVersionProblem())
            found << path;
    }
    found.sort();
    return found;
}

// Null for a value the telemetry client cannot take.
tel::PlistValue toPlistValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return tel::PlistValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return tel::PlistValue(std::int64_t(value.toLongLong()));
    case QMetaType::Double: return tel::PlistValue(value.toDouble());
    case QMetaType::QString: return tel::PlistValue(value.toString().toStdString());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return tel::PlistValue(tel::PlistValue::Data(bytes.begin(), bytes.end()));
    }
    case QMetaType::QDateTime:
        return tel::PlistValue(
            tel::PlistValue::Date{value.toDateTime().toMSecsSinceEpoch() / 1000.0});
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        tel::PlistValue::Array array;
        for (const QVariant &item : value.toList()) {
            tel::PlistValue converted = toPlistValue(item);
            if (!converted.isNull())
                array.push_back(std::move(converted));
        }
        return tel::PlistValue(std::move(array));
    }
    case QMetaType::QVariantMap: {
        tel::PlistValue::Dictionary dictionary;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            tel::PlistValue converted = toPlistValue(it.value());
            if (!converted.isNull())
                dictionary.emplace(it.key().toStdString(), std::move(converted));
        }
        return tel::PlistValue(std::move(dictionary));
    }
    default: return {};
    }
}

// The telemetry client runs its own threads; it reaches this application only through these.
tel::Host::Hooks telemetryHooks()
{
    tel::Host::Hooks hooks;
    hooks.mainThreadExecutor = [](std::function<void()> block) {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
    };
    hooks.userDefaultsReader = [](const std::string &key) -> std::optional<tel::PlistValue> {
        tel::PlistValue converted = toPlistValue(
            UserDefaults::standardUserDefaults().objectForKey(QString::fromStdString(key)));
        if (converted.isNull())
            return std::nullopt;
        return std::optional<tel::PlistValue>(std::move(converted));
    };
    hooks.userDefaultsRemover = [](const std::string &key) {
        UserDefaults &defaults = UserDefaults::standardUserDefaults();
        defaults.removeObjectForKey(QString::fromStdString(key));
        defaults.synchronize();
    };
    return hooks;
}

} // namespace

void VOReruRerAppDelegate::beginFirstNotationInstall()
{
    // Not before the application object exists: the installation is all Qt's files and
    // databases, and Qt takes the first thread that touches it for the application's main
    // thread (an application object then made on the real one takes no input). The launch then
    // installs them itself.
    if (!QCoreApplication::instance() || g_firstInstall.valid()
        || QFileInfo::exists(QntNotation::rootNotationsFolderPath()))
        return;
    // The installation finds the shipped notations beside the program, while the launch looks
    // there for its icons: Qt finds the program's folder the first time it is asked and keeps it
    // unguarded, so it is asked here, before the thread.
    QCoreApplication::applicationDirPath();
    auto task = std::make_shared<std::packaged_task<NotationInstall()>>(&installNotationsNow);
    std::shared_future<NotationInstall> done = task->get_future().share();
    // With no thread to spare, the launch installs them itself.
    if (g_firstInstallThread.start([task] { (*task)(); }, BackgroundWork::Where::BesideCaller))
        g_firstInstall = std::move(done);
}

void VOReruRerAppDelegate::waitForFirstNotationInstall()
{
    if (g_firstInstall.valid())
        g_firstInstall.wait();
}

std::function<void()> VOReruRerAppDelegate::firstNotationInstallWaiter()
{
    // A copy of its own: the launch lets go of the installation when it takes it.
    return [install = g_firstInstall] {
        if (install.valid())
            install.wait();
    };
}

bool VOReruRerAppDelegate::firstNotationInstallIsPending()
{
    return g_firstInstall.valid();
}

namespace {

// Removes the leftovers in the folders, and says so in the log.
QStringList removeLeftoversInFolders(const QStringList &folders)
{
    QStringList removed;
    for (const QString &folder : folders)
        removed += AtomicFile::removeLeftoversIn(folder);
    removed.removeDuplicates();
    for (const QString &path : std::as_const(removed))
        qCInfo(lcApp).noquote() << "removed the leftover temporary file" << path;
    return removed;
}

} // namespace

QStringList VOReruRerAppDelegate::removeLeftoverTemporaryFiles()
{
    // A file the first launch's installation is making in the support folder is not locked at
    // once: that folder is looked through once the installation is done (installNotations()),
    // while the launch goes on beside it.
    QStringList folders{QntPaths::configFolder(), QntPaths::cachesFolder()};
    if (!firstNotationInstallIsPending())
        folders.prepend(QntPaths::applicationSupportFolder());
    // Beside the documents this application knows of: the recent ones and those open when it
    // last quit (with their recovery copies); and anywhere in its own folders.
    QStringList documents = DocumentController::sharedDocumentController().recentDocumentURLs();
    for (const QVariant &entry : DocumentController::sharedDocumentController().restorationList()) {
        const QVariantMap map = entry.toMap();
        documents << map.value(QStringLiteral("path")).toString()
                  << map.value(QStringLiteral("autosave")).toString();
    }
    documents.removeAll(QString());
    documents.removeDuplicates();
    QStringList removed;
    for (const QString &document : std::as_const(documents))
        removed += AtomicFile::removeLeftoversOf(document);
    for (const QString &path : std::as_const(removed))
        qCInfo(lcApp).noquote() << "removed the leftover temporary file" << path;
    for (const QString &path : removeLeftoversInFolders(folders))
        if (!removed.contains(path))
            removed << path;
    return removed;
}

void VOReruRerAppDelegate::applicationWillFinishLaunching()
{
    // What a write cut short by a kill or a power loss left behind goes before anything is
    // written again.
    removeLeftoverTemporaryFiles();
    DIDizeZoziDocument::setDefaultQualityModulation(
        UserDefaults::standardUserDefaults().boolForKey(kDIDizeZoziDefaultQualityModulationFlag));
    // URLs reach the running instance from later launches through its local socket.
    if (m_instanceServer) {
        // Queued: opening a document may show a modal error box, which must not run inside
        // the socket's own read handler (the socket can go away under it).
        connect(m_instanceServer, &SingleInstance::messageReceived, this,
                &VOReruRerAppDelegate::handleInstanceMessage,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    }
}

void VOReruRerAppDelegate::applicationDidFinishLaunching()
{
    if (qEnvironmentVariableIsSet("NSZombieEnabled")
        || qEnvironmentVariableIsSet("NSAutoreleaseFreedObjectCheckEnabled")) {
        qCWarning(lcApp) << "NSZombieEnabled/NSAutoreleaseFreedObjectCheckEnabled enabled!";
    }

    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Libraries register their tools by the thousand: the menu is made once they are done.
    m_observers.push_back(center.addObserver(kVRDrawingToolWasRegisteredNotification, nullptr,
                                             [this](const Notification &) {
                                                 if (m_toolMenuRebuildScheduled)
                                                     return;
                                                 m_toolMenuRebuildScheduled = true;
                                                 QTimer::singleShot(0, this, [this] {
                                                     m_toolMenuRebuildScheduled = false;
                                                     drawingToolRegistrationNote(Notification{});
                                                 });
                                             }));
    m_observers.push_back(center.addObserver(kQntShowInfoPanelNotification, nullptr,
                                             [this](const Notification &n) { openInfoPanel(n); }));
    m_observers.push_back(center.addObserver(kQntHideInfoPanelNotification, nullptr,
                                             [this](const Notification &n) { hideInfoPanel(n); }));
    m_observers.push_back(
        center.addObserver(kVRDidChangeToolNotification, nullptr,
                           [this](const Notification &n) { toolChangedNotification(n); }));
    m_observers.push_back(
        center.addObserver(kQntMultipleChangeStyleModeSelected, nullptr,
                           [this](const Notification &n) { openGroupModeInspector(n); }));

    ColorPanel::sharedColorPanel().setShowsAlpha(true);

    // The telemetry client starts before any window is made: a crash while the first window is
    // made and painted is recorded with the rest.
    UserDefaults::standardUserDefaults().registerDefaults(
        {{kNSApplicationCrashOnExceptions, true}});

    // Qt's threads are prepared for crash capture as the telemetry library's own threads are.
    if (!QntThreadPreparation::install())
        qCWarning(lcApp) << "Qt offers no object-creation hook: its threads get no signal stack";

    // The telemetry client starts nothing while no API key is configured; a misconfigured
    // bundle must not stop the launch.
    tel::AppInfo::setBundleFolder(QntPaths::bundleResourcesPath().toStdString());
    QntCrashReporting::install();
    try {
        Plinth::with({&Faultline::metaClass()}, telemetryHooks());
    } catch (const std::exception &error) {
        qCWarning(lcApp) << "the telemetry client did not start:" << error.what();
    }
    followActivationForAnalytics();

    // The start-up window lists the installed notations: a first launch installs them before
    // the window lists them (on a thread of its own where it began so, which the window waits
    // for); later launches check them once it is on screen.
    if (!g_firstInstall.valid() && !QFileInfo::exists(QntNotation::rootNotationsFolderPath()))
        installNotations();

    _applicationHasStarted = true;

    const bool showStartUp = startUpWindowWanted();
    UserDefaults::standardUserDefaults().removeObjectForKey(kICloudIsAvailable);
    if (showStartUp)
        QntDocumentController::showStartUpPanel();
    if (g_firstInstall.valid())
        installNotations();

    QXNews::sharedNews().setDelegate(this);
    // After each new document, the weekly news check (it asks the server at most once a week).
    m_observers.push_back(center.addObserver(
        kQntNewDocumentCreatedNotification, nullptr, [this](const Notification &) {
            QTimer::singleShot(0, this, [] { QXNews::sharedNews().checkNewsInBackgroundIfNeed(); });
        }));

    // What the start-up window does not show is made once the window has been painted.
    QntDocumentController *controller = QntDocumentController::sharedQntDocumentController();
    if (controller && QntDocumentController::startUpWindowAwaitsFirstPaint()) {
        connect(controller, &QntDocumentController::startUpWindowPainted, this,
                &VOReruRerAppDelegate::completeLaunch, Qt::SingleShotConnection);
        // A window the system does not draw (minimised, on another desktop) holds nothing up.
        QTimer::singleShot(kLaunchCompletionDelayMs, this, &VOReruRerAppDelegate::completeLaunch);
    } else {
        QTimer::singleShot(0, this, &VOReruRerAppDelegate::completeLaunch);
    }
    qCInfo(lcApp) << "launch finished";
}

void VOReruRerAppDelegate::installNotations()
{
    if (m_notationsInstalled)
        return;
    m_notationsInstalled = true;
    // Installed before the start-up window listed them, where the first launch began so.
    const bool listedSince = g_firstInstall.valid();
    NotationInstall result;
    if (listedSince) {
        result = g_firstInstall.get();
        g_firstInstall = {};
        g_firstInstallThread.wait();
        // Left until the installation was done (see removeLeftoverTemporaryFiles()).
        removeLeftoversInFolders({QntPaths::applicationSupportFolder()});
    } else {
        result = installNotationsNow();
    }
    m_damagedNotations = result.setAside;
    if (!result.failure.isEmpty())
        qCWarning(lcApp).noquote() << "installing the notation libraries failed:" << result.failure;
    // A start-up window on screen lists them afresh when they changed under it.
    QntStartUpController *startUp = QntDocumentController::startUpController();
    if (!listedSince && startUp && startUp->window() && startUp->window()->isVisible()
        && (!result.installed.isEmpty() || !m_damagedNotations.isEmpty()))
        startUp->reloadNotations();
}

void VOReruRerAppDelegate::completeLaunch()
{
    if (m_launchCompleted || !_applicationHasStarted || m_quitting || m_isTerminating)
        return;
    m_launchCompleted = true;

    // A listing read ahead for a window that never showed is done with.
    QntStartUpController::forgetPreparedListing();
    // What documents need and the start-up window does not: the drawings' stored defaults
    // (which look up classes by name across the whole program) and the inspectors, hidden
    // until a document shows them. Every document is made after this.
    VRDrawing::loadDefaults();
    openElementModeInspector();
    openConnectorModeInspector();
    installNotations();
    // The tool registry's built-in libraries are read from the notations just installed.
    QntNotation::registerBuiltinLibraries();
    copyMermaidSrcFromBundleToAppSupportFolderRewriteAll(false);

    QntImagesBankController *imagesBank = madeImagesBankController();
    // The Custom group of the shape library keeps its shapes in the image bank from the start.
    if (!imagesBank->initImageBank())
        qCWarning(lcApp).noquote() << imagesBank->imageBankProblem();

    populateImportedMenu();
    populateUMLMenu();

    VRStyleRegistry::loadDefaults();

    // What had to be set aside or left out is told now, above the start-up window.
    QStringList notices;
    if (const auto settings = UserDefaults::standardUserDefaults().takeSetAsideFile())
        notices << settingsSetAsideMessage(settings->keptAs);
    for (const QntNotation::SetAsideNotation &notation : std::as_const(m_damagedNotations))
        notices << notationSetAsideMessage(notation);
    m_damagedNotations.clear();
    if (const auto library = VRStyleRegistry::takeSetAsideLibrary())
        notices << styleLibrarySetAsideMessage(library->keptAs);
    // A newer notation is told of once: it stays where it is, and is left out at every launch.
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    QStringList told;
    for (const QVariant &path : defaults.arrayForKey(kToldNewerNotations))
        told << path.toString();
    const QStringList newer = newerNotations();
    for (const QString &path : newer)
        if (!told.contains(path))
            notices << newerNotationMessage(path);
    if (told != newer) {
        defaults.setObject(QVariant(newer), kToldNewerNotations);
        defaults.synchronize();
    }
    if (!notices.isEmpty()) {
        // One box for all of them.
        QTimer::singleShot(0, this, [notices] {
            DocumentController::sharedDocumentController().presentError(
                notices.join(QStringLiteral("\n\n")), nullptr);
        });
    }

    toolsMenu();
    for (QAction *item :
         {_toolsMenuItem.data(), _smartPolylineMenuItem.data(), _smartOrthogonalMenuItem.data()}) {
        if (item)
            item->setVisible(true);
    }

    // Recorded tool shortcuts are in force from the start.
    QntPreferenceController::applyStoredShortcuts();
    // The preferences follow new documents (document defaults) from the first one on.
    initPrefsController(nullptr);
    qCInfo(lcApp) << "launch complete";
    // What the launch freed is given back once the events it left are handled.
    QTimer::singleShot(0, this, [] { ProcessMemory::settle(); });
}

bool VOReruRerAppDelegate::launchIsComplete() const
{
    return m_launchCompleted;
}

QString VOReruRerAppDelegate::settingsSetAsideMessage(const QString &keptAs)
{
    if (keptAs.isEmpty())
        return tr("Your settings could not be read, so Quintora started with its original "
                  "settings. The damaged settings file could not be kept.");
    return tr("Your settings could not be read, so Quintora started with its original settings. "
              "The damaged settings file was kept as “%1”.")
        .arg(keptAs);
}

QString VOReruRerAppDelegate::notationSetAsideMessage(const QntNotation::SetAsideNotation &notation)
{
    const QFileInfo file(notation.path);
    const QString name = file.fileName();
    const QString kept =
        notation.keptAs.isEmpty()
            ? tr("It could not be moved out of the way.")
            : tr("The damaged file was kept as “%1”.").arg(QFileInfo(notation.keptAs).fileName());
    const QString folder = file.absoluteDir().dirName();
    if (folder == QLatin1String("ImageBank")) {
        const bool remade = file.isFile() && QntNotation::notationWithPath(notation.path)
                            && QntNotation::notationWithPath(notation.path)->isValid();
        return tr("The image bank “%1” in “%2” was damaged and could not be read. %3 %4")
            .arg(name, file.absolutePath(), kept,
                 remade ? tr("A new, empty image bank was made; the pictures of the old one "
                             "are not in it.")
                        : tr("There is no image bank until it can be made again."));
    }
    if (!QntNotation::isShippedNotation(notation.path))
        return tr("The notation “%1” in “%2” was damaged and could not be read. %3 There is no "
                  "copy of it to put back, so it is no longer offered.")
            .arg(name, file.absolutePath(), kept);
    const auto restored = QntNotation::notationWithPath(notation.path);
    return tr("The notation “%1” in “%2” was damaged and could not be read. %3 %4")
        .arg(name, file.absolutePath(), kept,
             restored && restored->isValid()
                 ? tr("The notation that comes with Quintora was put back in its place.")
                 : tr("The notation that comes with Quintora could not be put back."));
}

bool VOReruRerAppDelegate::applicationShouldOpenUntitledFile()
{
    if (_applicationHasStarted && startUpWindowWanted())
        QntDocumentController::showStartUpPanel();
    return false;
}

void VOReruRerAppDelegate::followActivationForAnalytics()
{
    // Usage analytics hears of the application becoming active and giving that up, as the
    // platform's application notifications tell it elsewhere.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    const auto post = [](const char *name) { tel::NotificationBus::defaultBus().post(name); };
    m_applicationWasActive = app->applicationState() == Qt::ApplicationActive;
    if (m_applicationWasActive)
        post(TLYTallyController::kApplicationDidBecomeActive);
    connect(app, &QGuiApplication::applicationStateChanged, this,
            [this, post](Qt::ApplicationState state) {
                const bool active = state == Qt::ApplicationActive;
                if (active == m_applicationWasActive)
                    return;
                m_applicationWasActive = active;
                post(active ? TLYTallyController::kApplicationDidBecomeActive
                            : TLYTallyController::kApplicationWillResignActive);
            });
}

bool VOReruRerAppDelegate::startUpWindowWanted()
{
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    if (!defaults.objectForKey(QntShowStyleSchooserAfterStart).isValid())
        return true;
    return defaults.integerForKey(QntShowStyleSchooserAfterStart) != 0;
}
