/*
 * Tests the application delegate from outside: turning URL event text into document paths,
 * refusing files that cannot be opened, the launch and its deferred completion after the start-up
 * window is painted, the start-up window's menus, and quitting by the Quit command or a
 * termination signal. Most tests share process-wide state: the controller from
 * testDocumentController, the standard user defaults, the start-up controller and its kept window.
 * So each test saves and restores what it changes through keepers and ScopeExit, and hides the
 * start-up window before it ends. Termination tests run QApplication::exec and expect it to return
 * 0, so the delegate's quit path must end the loop.
 */
#include "app/launch/VOReruRerAppDelegate.h"

#include "app/window/DIDizeZoziDocument.h"
#include "app/panels/QXNews.h"
#include "app/panels/QntPreferenceController.h"
#include "app/launch/QntApplicationMain.h"
#include "app/launch/QntDocumentController.h"
#include "app/launch/QntStartUpController.h"
#include "app/launch/QntThreadPreparation.h"
#include "app/panels/VKToolPalette.h"
#include "app/window/QntDocumentConstants.h"
#include "connectors/QntConnectorModeInspector.h"
#include "inspectors/QntElementModeInspector.h"
#include "library/QntImagesBankController.h"
#include "style/QntColorSchemeEditor.h"
#include "style/VKStyleManagerDialog.h"
#include "framework/base/VRConstants.h"
#include "framework/model/VRGuideLayer.h"
#include "framework/notations/QntNotation.h"
#include "platform/BackgroundWork.h"
#include "platform/WindowFrameAutosave.h"
#include "platform/ColorPanel.h"
#include "platform/QntPaths.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include "platform/UserDefaults.h"
#include "telemetry/platform/Host.h"
#include "app/LaunchSettingsKeeper.h"
#include "app/TestDocumentController.h"
#include "common/ScopeExit.h"
#include "common/ScopedBuiltinLibraries.h"

#include <optional>

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <csignal>
#include <mutex>

#include <gtest/gtest.h>

namespace {

// Returns the shared test controller. Tests that ignore the result call it only so that the
// controller exists before a delegate is built.
QntDocumentController &documentController()
{
    return testDocumentController();
}

// True only when the controller, its window and that window's visibility all hold. A missing
// controller or window reads as "not shown" instead of being dereferenced.
bool startUpWindowVisible()
{
    QntStartUpController *startUp = QntDocumentController::startUpController();
    return startUp && startUp->window() && startUp->window()->isVisible();
}

// Puts the start-up window away through the controller, so that the next check or test starts with
// it hidden.
void hideStartUpWindow()
{
    QntDocumentController::orderOutStartUpWindow();
}

// Counts QEvent::Quit events seen by an application-wide event filter, to show that closing
// windows does not ask the loop to end.
class QuitEventCounter : public QObject
{
public:
    // Number of Quit events seen since the filter went in; read once the filter is removed.
    int quits = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Quit)
            ++quits;
        // Returning false never swallows an event, so counting does not change what the
        // application does.
        return false;
    }
};

// Collects the messages logged while it lives and puts the earlier handler back.
class LogLines
{
public:
    // Clears the shared buffer under the lock before installing the handler, so messages from an
    // earlier instance never show up in this one's text.
    LogLines()
    {
        const std::lock_guard lock(mutex());
        lines().clear();
        m_previous = qInstallMessageHandler(&LogLines::handle);
    }
    // Restores whichever handler was in place at construction. Two instances alive at once would
    // share the one static buffer.
    ~LogLines() { qInstallMessageHandler(m_previous); }
    // Copying is deleted because each copy would restore the earlier handler a second time in its
    // destructor.
    LogLines(const LogLines &) = delete;
    LogLines &operator=(const LogLines &) = delete;

    // Joins the lines with newlines under the lock, so messages logged from other threads cannot
    // change the list while it is being read.
    QString text() const
    {
        const std::lock_guard lock(mutex());
        return lines().join(QLatin1Char('\n'));
    }
    // Plain substring search over every collected message, whatever its type.
    bool contains(const QString &part) const { return text().contains(part); }

private:
    // Function-local statics, made on first use. The handler is a static function with no
    // instance, so the buffer and its lock must be static too.
    static std::mutex &mutex()
    {
        static std::mutex kept;
        return kept;
    }
    static QStringList &lines()
    {
        static QStringList kept;
        return kept;
    }
    // Ignores the message type and context and keeps every message, so debug output and warnings
    // can both be searched.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        const std::lock_guard lock(mutex());
        lines().append(message);
    }

    // Handler that was active before this object; null when Qt's default was active, and
    // reinstalling null brings the default back.
    QtMessageHandler m_previous = nullptr;
};

// One row of the URL table: input text and the path it must give.
struct UrlCase {
    const char *text;
    // When this is null the case must yield no path and a non-empty reason.
    const char *path; // null: ignored
};

// A home that has never seen the application: the notations folder is moved aside while the
// object lives, and put back after.
class NotationsFolderAside
{
public:
    // m_folder is declared before m_aside, so it is set first, as m_aside's initialiser needs. A
    // stale aside folder is removed first so that the rename has a free target. movedAside is true
    // when no folder existed (already a fresh home) or when the rename worked.
    NotationsFolderAside()
        : m_folder(QntNotation::rootNotationsFolderPath())
        , m_aside(m_folder + ".aside")
    {
        QDir(m_aside).removeRecursively();
        m_movedAside = !QFileInfo::exists(m_folder) || QDir().rename(m_folder, m_aside);
    }
    // Acts only when the aside copy exists: it deletes what the test made in the folder, then
    // renames the copy back. When there was no folder to begin with, a folder made during the test
    // is left in place.
    ~NotationsFolderAside()
    {
        if (QFileInfo::exists(m_aside)) {
            QDir(m_folder).removeRecursively();
            QDir().rename(m_aside, m_folder);
        }
    }
    // Tests assert this first; if the rename failed, the run would not be a first launch.
    bool movedAside() const { return m_movedAside; }
    const QString &folder() const { return m_folder; }

private:
    // Paths are fixed at construction; the aside path is the folder path plus a suffix, in the
    // same parent.
    QString m_folder;
    QString m_aside;
    bool m_movedAside = false;
};

} // namespace

// Table-driven. Where a path is expected it must come back percent-decoded and normalised: "%20"
// becomes a space, and "/tmp/x/../y.quintora" gives "/tmp/y.quintora". The second case shows that
// the text before the URL is dropped, while the text after it stays part of the path. The
// upper-case scheme, the single and double slash forms, the bad escapes and the empty text must
// all fail.
TEST(AppDelegateUrl, TextAfterTheSchemeIsAPercentDecodedPath)
{
    const UrlCase cases[] = {
        {"quintora:///tmp/My%20Diagram.quintora", "/tmp/My Diagram.quintora"},
        {"open quintora:///tmp/a%C3%BC.quintora please", "/tmp/aü.quintora please"},
        {"quintora:///tmp/x/../y.quintora", "/tmp/y.quintora"},
        {"QUINTORA:///tmp/x.quintora", nullptr},
        {"quintora:/tmp/x.quintora", nullptr},
        {"quintora:///tmp/%FF%FE.quintora", nullptr},
        {"quintora:///tmp/a%00b.quintora", nullptr},
        {"quintora://relative/x.quintora", nullptr},
        {"", nullptr},
    };
    // Each case gets a fresh reason string, so a reason left by an earlier case cannot satisfy the
    // failure check.
    for (const UrlCase &c : cases) {
        QString reason;
        const std::optional<QString> path =
            VOReruRerAppDelegate::pathFromURLEventText(c.text, &reason);
        // ASSERT stops the test on a missing path before the optional is dereferenced.
        if (c.path) {
            ASSERT_TRUE(path) << c.text;
            EXPECT_EQ(*path, QString::fromUtf8(c.path)) << c.text;
        } else {
            EXPECT_FALSE(path) << c.text;
            // A refusal must always explain itself through the out-parameter.
            EXPECT_FALSE(reason.isEmpty()) << c.text;
        }
    }
}

TEST(AppDelegateUrl, OnlyExistingDocumentsOfThisApplicationOpen)
{
    // Makes sure the controller exists before events are handled.
    documentController();
    QTemporaryDir dir;
    // Fixtures: a folder with the document extension, an empty file with the extension, and a text
    // file. Each temporary QFile creates an empty file and closes it when it goes out of scope.
    QDir(dir.path()).mkdir("Folder.quintora");
    QFile(dir.path() + "/My Diagram.quintora").open(QIODevice::WriteOnly);
    QFile(dir.path() + "/notes.txt").open(QIODevice::WriteOnly);
    VOReruRerAppDelegate delegate;
    QStringList requested;
    QObject::connect(&delegate, &VOReruRerAppDelegate::documentOpenRequested,
                     [&](const QString &path) { requested << path; });
    const QString base =
        "quintora://" + QString::fromLatin1(QUrl::toPercentEncoding(dir.path(), "/"));
    // Refusals are reported on stderr, so it is captured and searched below.
    testing::internal::CaptureStderr();
    delegate.handleGetURLEvent(base + "/Folder.quintora");
    delegate.handleGetURLEvent(base + "/Missing.quintora");
    delegate.handleGetURLEvent(base + "/notes.txt");
    // A path with a malformed escape sequence, refused before any file check.
    delegate.handleGetURLEvent("quintora:///tmp/%C3%28.quintora");
    // The only request that should get through, with "%20" decoded to a space in the requested
    // path.
    delegate.handleGetURLEvent(base + "/My%20Diagram.quintora");
    const std::string log = testing::internal::GetCapturedStderr();
    // Exactly one path is requested, so every other event was refused before the signal was
    // emitted.
    EXPECT_EQ(requested, QStringList{dir.path() + "/My Diagram.quintora"});
    EXPECT_NE(log.find("it is a folder"), std::string::npos) << log;
    EXPECT_NE(log.find("there is no such file"), std::string::npos) << log;
    EXPECT_NE(log.find("it is not a Quintora document"), std::string::npos) << log;
    EXPECT_NE(log.find("does not decode as UTF-8"), std::string::npos) << log;
}

// A file named on the command line (or handed over by a later launch) that cannot be opened is
// refused with a message that names it, as the Open dialog's choice would be.
TEST(AppDelegateUrl, FilesThatCannotBeOpenedAreRefusedWithAMessageNamingThem)
{
    // Same refusals as the URL test, but through the instance-message path, and shown through the
    // controller's error presenter.
    QntDocumentController &controller = documentController();
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("Folder.quintora");
    const QString locked = dir.path() + "/Locked.quintora";
    QFile(locked).open(QIODevice::WriteOnly);
    // Leaves only owner-write permission, so an ordinary user cannot read the file.
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    QFile(dir.path() + "/notes.txt").open(QIODevice::WriteOnly);
    QStringList shown;
    // Collects messages instead of showing dialogs. ScopeExit then installs a no-op presenter, not
    // whatever presenter was there before.
    controller.setErrorPresenter([&](const QString &message, QWidget *) { shown << message; });
    const qnt::test::ScopeExit restore(
        [&] { controller.setErrorPresenter([](const QString &, QWidget *) {}); });
    struct Case {
        QString name;
        QString expected;
    };
    QList<Case> cases{
        {"Folder.quintora", "“Folder.quintora” could not be opened because it is a folder"},
        {"Missing.quintora",
         "“Missing.quintora” could not be opened because there is no such file"},
        {"notes.txt", "“notes.txt” could not be opened because it is not a Quintora document"},
    };
    // Permissions do not keep the superuser out.
    if (!QFileInfo(locked).isReadable())
        cases.append(Case{"Locked.quintora", "“Locked.quintora” could not be opened because you "
                                             "do not have permission to read it"});
    // One delegate handles every case in turn.
    VOReruRerAppDelegate delegate;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        shown.clear();
        // Refusals also go to stderr; they are captured and dropped to keep the test output quiet.
        testing::internal::CaptureStderr();
        delegate.handleInstanceMessage(dir.path() + "/" + c.name);
        testing::internal::GetCapturedStderr();
        // Each refused file gives exactly one shown message; ASSERT stops before first() is called
        // on an empty list.
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.first().contains(c.expected)) << shown.first().toStdString();
    }
    // None of the refused files became a document.
    EXPECT_TRUE(controller.documents().isEmpty());
}

TEST(AppDelegateLaunch, LaunchMakesItsObjectsAndFollowsTheStartUpRule)
{
    // Restores the launch-related settings when the test ends.
    const qnt::test::LaunchSettingsKeeper launchSettings;
    documentController();
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // With the start-up setting absent, the default rule applies and the launch shows the start-up
    // window.
    defaults.removeObjectForKey("QntShowStyleSchooserAfterStart");
    defaults.setBool(true, "iCloudIsAvailable");
    defaults.setBool(true, "DIDizeZozi_defaultQualityModulationFlag");

    // The built-in groups are removed so that the empty "Misc" group before completion, and the
    // full counts after it, both show what the launch itself registered.
    const qnt::test::BuiltinLibrariesKeeper libraries;
    for (const QString &name : QntNotation::builtinLibraryNames())
        libraries.registry().removeGroup(name);
    // A stored drawing default, which the launch applies once the start-up window is painted.
    const bool guides = VRGuideLayer::showSmartGuides();
    // An invalid QVariant here means the key was absent. The ScopeExit then removes the key
    // instead of storing a value, so the defaults end as they began.
    const QVariant storedGuides = defaults.objectForKey(kVRShowSmartGuidesKey);
    const qnt::test::ScopeExit restoreGuides([&] {
        VRGuideLayer::setShowSmartGuides(guides);
        if (storedGuides.isValid())
            defaults.setObject(storedGuides, kVRShowSmartGuidesKey);
        else
            defaults.removeObjectForKey(kVRShowSmartGuidesKey);
    });
    defaults.setBool(!guides, kVRShowSmartGuidesKey);

    VOReruRerAppDelegate delegate;
    // Even before launch the delegate refuses an untitled document.
    EXPECT_FALSE(delegate.applicationShouldOpenUntitledFile());
    EXPECT_FALSE(startUpWindowVisible()); // before launch, nothing is shown
    // The Tools menu stays hidden until the launch is complete.
    EXPECT_FALSE(delegate.toolsMenu()->menuAction()->isVisible());

    // Order matters: will-finish reads settings, and did-finish then shows the window and defers
    // the rest.
    delegate.applicationWillFinishLaunching();
    EXPECT_TRUE(DIDizeZoziDocument::defaultQualityModulation());
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(delegate.applicationHasStarted());
    EXPECT_TRUE(startUpWindowVisible());
    // The rest follows the start-up window's paint, on the event loop.
    EXPECT_FALSE(delegate.launchIsComplete());
    // "Misc" is still empty, since registering the libraries is part of the deferred work.
    EXPECT_TRUE(libraries.registry().prototypesForGroup("Misc").isEmpty());
    // Nor are the hidden inspectors made or the drawings' defaults read before it: only
    // documents need them.
    EXPECT_EQ(delegate.elementModeInspector(), nullptr);
    EXPECT_EQ(VOReruRerAppDelegate::sharedConnectorModeInspector(), nullptr);
    EXPECT_EQ(VRGuideLayer::showSmartGuides(), guides);
    // qWaitFor pumps events, so the paint and the delayed completion can run. Twice the delay
    // leaves room for scheduling.
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.launchIsComplete(); },
                                2 * VOReruRerAppDelegate::kLaunchCompletionDelayMs));
    EXPECT_EQ(VRGuideLayer::showSmartGuides(), !guides);
    // Each of the three items must exist and be visible once the launch is complete.
    for (QAction *item : {delegate.toolsMenuItem(), delegate.smartPolylineMenuItem(),
                          delegate.smartOrthogonalMenuItem()}) {
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isVisible());
    }
    EXPECT_TRUE(ColorPanel::sharedColorPanel().showsAlpha());
    // The notations are installed and the tool registry has the built-in libraries.
    for (const QString &name : QntNotation::builtinLibraryNames()) {
        // Each built-in group must be registered with exactly as many prototypes as the library
        // ships, and at least one.
        const qsizetype shipped = QntNotation::builtinLibraryElementsList(name).size();
        EXPECT_GT(shipped, 0) << name.toStdString();
        EXPECT_EQ(libraries.registry().prototypesForGroup(name).size(), shipped)
            << name.toStdString();
    }
    ASSERT_NE(delegate.elementModeInspector(), nullptr);
    EXPECT_EQ(delegate.elementModeInspector()->windowNibName(), "ElementModeInspector");
    ASSERT_NE(VOReruRerAppDelegate::sharedConnectorModeInspector(), nullptr);
    EXPECT_EQ(VOReruRerAppDelegate::sharedConnectorModeInspector()->windowNibName(),
              "QntConnectorModeInspector");
    ASSERT_NE(VOReruRerAppDelegate::sharedImagesBankController(), nullptr);
    EXPECT_EQ(VOReruRerAppDelegate::sharedImagesBankController()->windowNibName(), "QntImagesBank");
    EXPECT_FALSE(defaults.objectForKey("iCloudIsAvailable").isValid());
    EXPECT_TRUE(defaults.boolForKey("NSApplicationCrashOnExceptions"));
    // The telemetry client reads the application's settings through the hooks launch gave it.
    const std::optional<tel::PlistValue> crashOnExceptions =
        tel::Host::userDefault("NSApplicationCrashOnExceptions");
    // The telemetry hook must see the value launch stored, as a boolean.
    ASSERT_TRUE(crashOnExceptions.has_value());
    EXPECT_TRUE(crashOnExceptions->isBoolean() && crashOnExceptions->toBool());
    // Qt's threads get the crash kit's thread preparation from launch on.
    EXPECT_TRUE(QntThreadPreparation::isInstalled());
    // A nested map with a list checks the conversion: the map becomes a dictionary and the list
    // becomes an array of two items.
    defaults.setObject(QVariantMap{{"list", QVariantList{1, "two"}}}, "QntTestNested");
    const std::optional<tel::PlistValue> nested = tel::Host::userDefault("QntTestNested");
    ASSERT_TRUE(nested && nested->isDictionary());
    ASSERT_NE(nested->find("list"), nullptr);
    EXPECT_EQ(nested->find("list")->array()->size(), 2u);
    // After removal the hook finds nothing, so it reads the live defaults and keeps no copy.
    defaults.removeObjectForKey("QntTestNested");
    EXPECT_FALSE(tel::Host::userDefault("QntTestNested").has_value());
    // The news component's delegate is the delegate that launched.
    EXPECT_EQ(QXNews::sharedNews().delegate(), &delegate);
    EXPECT_EQ(delegate.optionsForQXNews(), "S");
    EXPECT_TRUE(startUpWindowVisible());

    // Reactivation with no window: the start-up window again, never an untitled document.
    hideStartUpWindow();
    EXPECT_FALSE(delegate.applicationShouldOpenUntitledFile());
    EXPECT_TRUE(startUpWindowVisible());
    EXPECT_TRUE(documentController().documents().isEmpty());

    // With the setting at 0, neither launch nor reactivation shows it.
    hideStartUpWindow();
    // With the setting at 0, both reactivation and a second delegate's launch leave the window
    // hidden.
    defaults.setInteger(0, "QntShowStyleSchooserAfterStart");
    EXPECT_FALSE(delegate.applicationShouldOpenUntitledFile());
    EXPECT_FALSE(startUpWindowVisible());
    // A fresh delegate is launched fully under the same setting.
    VOReruRerAppDelegate second;
    second.applicationWillFinishLaunching();
    second.applicationDidFinishLaunching();
    EXPECT_FALSE(startUpWindowVisible());
    // Removes the setting so the default rule applies to later tests.
    defaults.removeObjectForKey("QntShowStyleSchooserAfterStart");
}

// Whether the launch installs the notations itself or takes an installation begun on a thread
// at its start (with the first group's listing read ahead after it), the start-up window lists
// the shipped notations at once.
TEST(AppDelegateLaunch, AFirstLaunchListsTheShippedNotationsInTheStartUpWindowAtOnce)
{
    enum class Begun { No, OnAThread, WithNoThreadToGive };
    for (const Begun begun : {Begun::No, Begun::OnAThread, Begun::WithNoThreadToGive}) {
        SCOPED_TRACE(int(begun));
        // The no-threads guard is made only for the third case. Declared first, it is destroyed
        // last in each iteration.
        std::optional<BackgroundWork::NoThreadsForTesting> noThreads;
        if (begun == Begun::WithNoThreadToGive)
            noThreads.emplace();
        const qnt::test::LaunchSettingsKeeper launchSettings;
        documentController();
        const qnt::test::BuiltinLibrariesKeeper libraries;
        // Moves the notations folder aside so this iteration runs as a first launch; it is
        // restored when the iteration ends.
        const NotationsFolderAside notations;
        ASSERT_TRUE(notations.movedAside());
        const QString &folder = notations.folder();
        // Declared after the folder object, so the window is hidden before the folder comes back.
        const qnt::test::ScopeExit restore([&] { hideStartUpWindow(); });
        UserDefaults::standardUserDefaults().removeObjectForKey("QntShowStyleSchooserAfterStart");

        if (begun != Begun::No) {
            // With no thread to give, the launch installs and lists them itself.
            VOReruRerAppDelegate::beginFirstNotationInstall();
            // Pending only when a thread actually took the installation; with no thread, beginning
            // does the work at once.
            EXPECT_EQ(VOReruRerAppDelegate::firstNotationInstallIsPending(),
                      begun == Begun::OnAThread);
            // Reads the first group's listing ahead, after the installation has begun.
            QntStartUpController::prepareFirstListing();
        }
        VOReruRerAppDelegate delegate;
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
        // In every case the launch has taken the installation by the end of did-finish.
        EXPECT_FALSE(VOReruRerAppDelegate::firstNotationInstallIsPending());
        ASSERT_TRUE(startUpWindowVisible());
        // The launch is not yet complete, yet the listing is already full: that is the "at once"
        // being tested.
        EXPECT_FALSE(delegate.launchIsComplete());
        EXPECT_TRUE(QFileInfo::exists(folder + "/Misc/BuiltinLibraries.db"));
        QntStartUpController *startUp = QntDocumentController::startUpController();
        const QStringList groups = startUp->groupTitles();
        EXPECT_TRUE(groups.contains("Misc")) << groups.join(", ").toStdString();
        // The list widget is found by its object name.
        auto *items = startUp->window()->findChild<QListWidget *>("notationsItems");
        ASSERT_NE(items, nullptr);
        EXPECT_GT(items->count(), 0);
    }
}

// A first launch's installation writes the notations in the support folder while the launch goes
// on: the clean-up of leftovers leaves that folder until the installation is done, and the rest of
// the launch does not wait for it there. The support folder's leftovers go once the launch has
// taken the installation.
TEST(AppDelegateLaunch, LeftoversInTheSupportFolderGoOnceAFirstInstallationIsDone)
{
    const qnt::test::LaunchSettingsKeeper launchSettings;
    documentController();
    const qnt::test::BuiltinLibrariesKeeper libraries;
    const NotationsFolderAside notations;
    ASSERT_TRUE(notations.movedAside());
    const QString &folder = notations.folder();
    // Leftovers with the same name pattern in two folders; only the config one may go while the
    // installation is pending.
    const QString supportLeftover =
        QntPaths::applicationSupportFolder() + "/.Kept.plist.Ab12Cd.quintora-partial";
    const QString configLeftover =
        QntPaths::configFolder() + "/.Kept.plist.Ab12Cd.quintora-partial";
    // Hides the window and removes both files, even when an assertion ended the test early.
    const qnt::test::ScopeExit restore([&] {
        hideStartUpWindow();
        QFile::remove(supportLeftover);
        QFile::remove(configLeftover);
    });
    // mkpath makes the parent folders, which a fresh home may lack.
    for (const QString &path : {supportLeftover, configLeftover}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half");
    }

    // The rest of the test relies on a pending installation, so this is an ASSERT.
    VOReruRerAppDelegate::beginFirstNotationInstall();
    ASSERT_TRUE(VOReruRerAppDelegate::firstNotationInstallIsPending());
    // Clean-up while the installation is pending removes the config leftover and leaves the
    // support folder alone.
    const QStringList removed = VOReruRerAppDelegate::removeLeftoverTemporaryFiles();
    EXPECT_TRUE(removed.contains(configLeftover)) << removed.join(", ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(configLeftover));
    EXPECT_FALSE(removed.contains(supportLeftover)) << removed.join(", ").toStdString();
    EXPECT_TRUE(QFileInfo::exists(supportLeftover));
    // Clean-up neither waits for the installation nor takes it.
    EXPECT_TRUE(VOReruRerAppDelegate::firstNotationInstallIsPending());

    VOReruRerAppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    // Taking the installation during launch also clears the leftovers in the support folder.
    delegate.applicationDidFinishLaunching();
    EXPECT_FALSE(VOReruRerAppDelegate::firstNotationInstallIsPending());
    EXPECT_FALSE(QFileInfo::exists(supportLeftover));
    EXPECT_TRUE(QFileInfo::exists(folder + "/Misc/BuiltinLibraries.db"));
}

TEST(AppDelegateLaunch, ADocumentMadeBeforeTheStartUpWindowIsPaintedCompletesTheLaunchFirst)
{
    const qnt::test::LaunchSettingsKeeper launchSettings;
    QntDocumentController &controller = documentController();
    const qnt::test::BuiltinLibrariesKeeper libraries;
    for (const QString &name : QntNotation::builtinLibraryNames())
        libraries.registry().removeGroup(name);
    const qnt::test::ScopeExit restore([] { hideStartUpWindow(); });
    UserDefaults::standardUserDefaults().removeObjectForKey("QntShowStyleSchooserAfterStart");

    VOReruRerAppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    ASSERT_FALSE(delegate.launchIsComplete());
    QString error;
    // The document is never added to the controller, so the unique_ptr deletes it.
    std::unique_ptr<Document> document(
        controller.makeUntitledDocumentOfType(controller.defaultType(), &error));
    ASSERT_TRUE(document) << error.toStdString();
    // Making a document completes the launch at once, without waiting for the paint.
    EXPECT_TRUE(delegate.launchIsComplete());
    const qsizetype shipped = QntNotation::builtinLibraryElementsList("Misc").size();
    EXPECT_GT(shipped, 0);
    // The deferred work done early still registered every shipped element of "Misc".
    EXPECT_EQ(libraries.registry().prototypesForGroup("Misc").size(), shipped);
    // The images bank controller is made as part of the completed launch.
    EXPECT_NE(VOReruRerAppDelegate::sharedImagesBankController(), nullptr);
}

TEST(AppDelegateLaunch, APlainRelaunchWithNothingOnScreenShowsTheStartUpWindowWhateverTheSetting)
{
    const qnt::test::LaunchSettingsKeeper launchSettings;
    documentController();
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const qnt::test::ScopeExit restore([&] {
        defaults.removeObjectForKey("QntShowStyleSchooserAfterStart");
        hideStartUpWindow();
    });
    // With the setting at 0, the launch itself shows nothing.
    defaults.setInteger(0, "QntShowStyleSchooserAfterStart");
    VOReruRerAppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    // ASSERT, since the relaunch check below means nothing if the window is already shown.
    ASSERT_FALSE(startUpWindowVisible());
    // Whatever earlier tests left on screen is put away, so that nothing is.
    for (QWidget *window : QApplication::topLevelWidgets())
        window->hide();

    // An empty message is a plain relaunch with no file. With nothing on screen it shows the
    // start-up window despite the setting, and makes no document.
    delegate.handleInstanceMessage(QString());
    EXPECT_TRUE(startUpWindowVisible());
    EXPECT_TRUE(documentController().documents().isEmpty());

    // With a window on screen a relaunch only raises it.
    delegate.handleInstanceMessage(QString());
    // The second relaunch still finds the window visible and leaves the documents empty.
    EXPECT_TRUE(startUpWindowVisible());
}

TEST(AppDelegateLaunch, ClosingTheLastWindowLeavesTheApplicationRunning)
{
    documentController();
    VOReruRerAppDelegate delegate;
    // The delegate asks to keep running after the last window closes.
    EXPECT_FALSE(delegate.applicationShouldTerminateAfterLastWindowClosed());
    const bool quitOnLastWindowClosed = QApplication::quitOnLastWindowClosed();
    const qnt::test::ScopeExit restore(
        [&] { QApplication::setQuitOnLastWindowClosed(quitOnLastWindowClosed); });
    // The delegate's answer is applied to Qt's setting, as a launch would do. The ScopeExit
    // restores the earlier setting.
    QApplication::setQuitOnLastWindowClosed(
        delegate.applicationShouldTerminateAfterLastWindowClosed());
    QuitEventCounter counter;
    // A filter on the application sees every event, including a posted Quit.
    qApp->installEventFilter(&counter);
    QntDocumentController::showStartUpPanel();
    // Lets the window show before it is closed.
    QCoreApplication::processEvents();
    QntDocumentController::startUpController()->window()->close();
    // Several passes give any posted Quit time to arrive before the count is checked.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    qApp->removeEventFilter(&counter);
    EXPECT_EQ(counter.quits, 0);
}

TEST(AppDelegateLaunch, StartUpWindowOffersQuit)
{
    documentController();
    QntDocumentController::showStartUpPanel();
    auto *quit =
        QntDocumentController::startUpController()->window()->findChild<QAction *>("quitAction");
    ASSERT_NE(quit, nullptr);
    // The start-up window's Quit uses the standard Ctrl+Q shortcut.
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    hideStartUpWindow();
}

TEST(AppDelegateLaunch, StartUpWindowOffersPreferences)
{
    documentController();
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // Forgets the saved preferences-window frame so that it does not outlive the test.
    const qnt::test::ScopeExit forget([&defaults] {
        defaults.removeObjectForKey(WindowFrameAutosave::defaultsKey("PreferencesWindow"));
    });
    VOReruRerAppDelegate delegate;
    QntDocumentController::showStartUpPanel();
    auto *preferences = QntDocumentController::startUpController()->window()->findChild<QAction *>(
        "preferencesAction");
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(preferences->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // Triggering the action must make and show this delegate's preferences controller.
    preferences->trigger();
    ASSERT_NE(delegate.prefsController(), nullptr);
    EXPECT_TRUE(delegate.prefsController()->window()->isVisible());
    delegate.prefsController()->window()->hide();
    hideStartUpWindow();
}

// Without a drawing the start-up window offers what a drawing window's menus offer that needs
// none: the same Help menu, Preferences, and the application's editors and libraries in its
// Window menu; no Notations or Tools menu. The window is kept for the process: shown again, or
// with another delegate, it doubles nothing and every item reaches the delegate of the day.
TEST(AppDelegateLaunch, StartUpWindowOffersTheApplicationMenusThatNeedNoDrawing)
{
    documentController();
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    QList<QUrl> offered;
    // The opener records URLs and reports success, so the Help item opens nothing outside the
    // test. The ScopeExit puts back the default opener.
    VOReruRerAppDelegate::setURLOpener([&offered](const QUrl &url) {
        offered << url;
        return true;
    });
    const qnt::test::ScopeExit forget([&defaults] {
        VOReruRerAppDelegate::setURLOpener(nullptr);
        defaults.removeObjectForKey(WindowFrameAutosave::defaultsKey("PreferencesWindow"));
        defaults.removeObjectForKey(WindowFrameAutosave::defaultsKey("ImageManager"));
    });
    // Two rounds with a new delegate each: the second round checks the kept window against a
    // delegate it has not seen.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        VOReruRerAppDelegate delegate;
        // Shown twice in a row to check that showing again adds no menus or actions.
        QntDocumentController::showStartUpPanel();
        QntDocumentController::showStartUpPanel();
        QWidget *window = QntDocumentController::startUpController()->window();
        auto *bar = window->findChild<QMenuBar *>();
        ASSERT_NE(bar, nullptr);
        QStringList titles;
        for (QAction *action : bar->actions())
            titles << action->text();
        // Exact menu titles and order: no Notations or Tools menu.
        EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&Window", "&Help"}));
        // The drawing windows' own Help menu.
        EXPECT_EQ(bar->actions().constLast()->menu(), delegate.helpMenu());
        // Each action appears exactly once, even after repeated showing and a second delegate.
        for (const char *name : {"preferencesAction", "styleManagerAction", "imageBankAction",
                                 "colorSchemeEditorAction"})
            EXPECT_EQ(window->findChildren<QAction *>(name).size(), 1) << name;

        // The Help page action is found by object name in the delegate's Help menu.
        auto *help = delegate.helpMenu()->findChild<QAction *>("helpPageAction");
        ASSERT_NE(help, nullptr);
        help->trigger();
        ASSERT_FALSE(offered.isEmpty());
        // Triggering Help passes the delegate's help URL to the opener.
        EXPECT_EQ(offered.constLast(), VOReruRerAppDelegate::helpPageURL());
        for (const char *name : {"aboutAction", "checkNewsAction", "checkForUpdatesAction"})
            EXPECT_NE(delegate.helpMenu()->findChild<QAction *>(name), nullptr) << name;

        // Each action triggered here must reach this round's delegate: its controllers are checked
        // and then hidden.
        window->findChild<QAction *>("preferencesAction")->trigger();
        ASSERT_NE(delegate.prefsController(), nullptr);
        EXPECT_TRUE(delegate.prefsController()->window()->isVisible());
        delegate.prefsController()->window()->hide();
        window->findChild<QAction *>("styleManagerAction")->trigger();
        ASSERT_NE(delegate.styleManager(), nullptr);
        EXPECT_TRUE(delegate.styleManager()->window()->isVisible());
        delegate.styleManager()->window()->hide();
        window->findChild<QAction *>("colorSchemeEditorAction")->trigger();
        ASSERT_NE(delegate.colorSchemeEditor(), nullptr);
        EXPECT_TRUE(delegate.colorSchemeEditor()->isVisible());
        delegate.colorSchemeEditor()->hide();
        window->findChild<QAction *>("imageBankAction")->trigger();
        ASSERT_NE(VOReruRerAppDelegate::sharedImagesBankController(), nullptr);
        EXPECT_TRUE(VOReruRerAppDelegate::sharedImagesBankController()->window()->isVisible());
        VOReruRerAppDelegate::sharedImagesBankController()->window()->hide();
        hideStartUpWindow();
    }
}

TEST(AppDelegateTermination, QuitCommandEndsTheEventLoopThroughTermination)
{
    const qnt::test::LaunchSettingsKeeper launchSettings;
    VOReruRerAppDelegate delegate;
    // Wires the controller and delegate to the application's termination.
    installTerminationHandling(documentController(), delegate);
    QntDocumentController::showStartUpPanel();
    auto *quit =
        QntDocumentController::startUpController()->window()->findChild<QAction *>("quitAction");
    ASSERT_NE(quit, nullptr);
    // Posted with zero delay so that it runs inside the loop started below; triggering before exec
    // would leave no loop to end.
    QTimer::singleShot(0, quit, &QAction::trigger);
    // The loop ends with 0 when it ends through termination.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(delegate.isTerminating());
    EXPECT_TRUE(documentController().isTerminating());
    // Read again from the file to show that the settings were written to disk, with the flag
    // stored as a bool.
    UserDefaults onDisk(QntPaths::configFolder() + "/Quintora.plist");
    EXPECT_EQ(onDisk.objectForKey("DIDizeZozi_defaultQualityModulationFlag").typeId(),
              QMetaType::Bool);
    hideStartUpWindow();
}

TEST(AppDelegateTermination, ATerminationSignalStoresWhatTheQuitCommandStores)
{
    const qnt::test::LaunchSettingsKeeper launchSettings;
    // The tool palette was open: after a quit by signal it comes back, as after Quit.
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const qnt::test::ScopeExit forget(
        [&defaults] { defaults.removeObjectForKey(kQntToolPaletteIsVisible); });
    VOReruRerAppDelegate delegate;
    // A termination-signal source that the test can emit into directly.
    TerminationSignals termination;
    installTerminationHandling(documentController(), delegate, &termination);
    delegate.openToolPalette();
    ASSERT_NE(delegate.toolPalette(), nullptr);
    ASSERT_TRUE(delegate.toolPalette()->window()->isVisible());
    // Opening the palette records it as visible in the defaults.
    ASSERT_TRUE(defaults.boolForKey(kQntToolPaletteIsVisible));
    // Emits the signal from inside the running loop.
    QTimer::singleShot(0, &termination,
                       [&termination] { emit termination.terminationRequested(SIGTERM); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(delegate.isQuitting());
    EXPECT_TRUE(delegate.isTerminating());
    // Closing windows during the quit does not record the palette as hidden, so it comes back next
    // launch.
    EXPECT_TRUE(defaults.boolForKey(kQntToolPaletteIsVisible));
    UserDefaults onDisk(QntPaths::configFolder() + "/Quintora.plist");
    // The file on disk also holds the visible flag.
    EXPECT_TRUE(onDisk.boolForKey(kQntToolPaletteIsVisible));
    delegate.hideToolPalette();
}

// A termination signal that arrives while the Quit question is up ends the question and quits,
// keeping the changes; the log says so instead of telling of a cancelled quit.
TEST(AppDelegateTermination, ASignalDuringTheQuitQuestionQuitsAndIsLoggedAsSuch)
{
    const qnt::test::LaunchSettingsKeeper launchSettings;
    QntDocumentController &controller = documentController();
    VOReruRerAppDelegate delegate;
    TerminationSignals termination;
    installTerminationHandling(controller, delegate, &termination);
    // Marking a change makes the document dirty, so terminate asks the close question.
    auto *document = new DIDizeZoziDocument;
    controller.addDocument(document);
    document->updateChangeCount(Document::ChangeType::Done);
    int questions = 0;
    // The prompt emits the signal while it is up, then returns Cancel, as an unanswered question
    // would.
    controller.setClosePrompt([&termination, &questions](Document *, QWidget *) {
        ++questions;
        emit termination.terminationRequested(SIGTERM);
        // The question's own loop ends with the application's, as if nobody answered.
        return DocumentController::CloseChoice::Cancel;
    });
    // Puts back a prompt that answers DontSave, for later tests.
    const qnt::test::ScopeExit answerAgain([&controller] {
        controller.setClosePrompt(
            [](Document *, QWidget *) { return DocumentController::CloseChoice::DontSave; });
    });
    // Collects the log from here on to check how the quit is reported.
    const LogLines log;
    bool quits = false;
    // Keeps terminate's result: true means the quit went ahead.
    QTimer::singleShot(0, &delegate, [&delegate, &quits] { quits = delegate.terminate(); });
    EXPECT_EQ(QApplication::exec(), 0);
    // One question only: the signal stops any further prompting.
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(quits);
    EXPECT_TRUE(delegate.isQuitting());
    EXPECT_TRUE(controller.isTerminating());
    // The log must not report a cancelled quit, and must say the signal took over.
    EXPECT_FALSE(log.contains("quitting was cancelled")) << log.text().toStdString();
    EXPECT_TRUE(log.contains("the quit question gave way to a termination signal"))
        << log.text().toStdString();
}

// A box put up before the event loop runs (an error about a file named at launch) gives way
// to a termination signal; the loop, once it starts, ends at once; every later signal quits
// again, and a box put up after the signal does not wait for an answer.
TEST(AppDelegateTermination, ASignalDuringALaunchTimeBoxQuitsOnceTheLoopRuns)
{
    const qnt::test::LaunchSettingsKeeper launchSettings;
    QntDocumentController &controller = documentController();
    VOReruRerAppDelegate delegate;
    TerminationSignals termination;
    installTerminationHandling(controller, delegate, &termination);
    int boxesEnded = 0;
    // Runs a modal box in its own nested loop. The signal fires 50 ms in when asked for; the 8000
    // ms timer ends the box with 12345, so any other result means the signal ended it.
    const auto runBox = [&boxesEnded](bool signalWhileUp, TerminationSignals &source) {
        QMessageBox box(QMessageBox::Warning, "Quintora", "The file is empty.", QMessageBox::Ok);
        if (signalWhileUp)
            QTimer::singleShot(50, &source,
                               [&source] { emit source.terminationRequested(SIGTERM); });
        // Nobody presses anything: only the signal can end the box; this limit ends a failed
        // test.
        QTimer::singleShot(8000, &box, [&box] { box.done(12345); });
        if (box.exec() != 12345)
            ++boxesEnded;
    };
    // First box: the signal arrives while it is up.
    runBox(true, termination);
    EXPECT_EQ(boxesEnded, 1);
    EXPECT_TRUE(delegate.isQuitting());
    EXPECT_TRUE(controller.isTerminating());
    // Another file of the launch fails after the signal: its box does not wait either.
    runBox(false, termination);
    EXPECT_EQ(boxesEnded, 2);
    // A single-shot guard exits with 99 after 8000 ms, so a hung loop fails the check instead of
    // blocking.
    QTimer guard;
    guard.setSingleShot(true);
    guard.callOnTimeout([] { QCoreApplication::exit(99); });
    guard.start(8000);
    // The loop started after the signal ends at once with 0.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(delegate.isTerminating());
    // A later signal, once more in a running loop, quits again instead of being ignored.
    QTimer::singleShot(0, &termination,
                       [&termination] { emit termination.terminationRequested(SIGTERM); });
    // Restarting the guard resets its countdown for the second loop.
    guard.start(8000);
    EXPECT_EQ(QApplication::exec(), 0);
}

// Quitting closes each window once before it tells the application's loop to end: Qt's own
// closing at that point goes through every widget of the application again after each window
// it closes, which with a hundred document windows open took longer than a quit may.
TEST(AppDelegateTermination, QuittingClosesEveryWindowOnceBeforeTheLoopIsToldToEnd)
{
    const qnt::test::LaunchSettingsKeeper launchSettings;
    // Watches the document windows for Close events and counts how many are still visible at the
    // first Quit.
    class Watch : public QObject
    {
    public:
        // QPointer turns to null if a window is deleted, so the checks never touch a dead widget.
        QList<QPointer<QWidget>> windows;
        int closes = 0;
        int visibleAtQuit = -1;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Close && watched->isWidgetType()
                && windows.contains(static_cast<QWidget *>(watched)))
                ++closes;
            // Only the first Quit is recorded, since visibleAtQuit stays below zero until then.
            if (event->type() == QEvent::Quit && visibleAtQuit < 0)
                visibleAtQuit = int(std::count_if(
                    windows.cbegin(), windows.cend(),
                    [](const QPointer<QWidget> &window) { return window && window->isVisible(); }));
            return false;
        }
    };
    // Runs once with the Quit command and once with a signal.
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "termination signal" : "Quit command");
        QntDocumentController &controller = documentController();
        VOReruRerAppDelegate delegate;
        TerminationSignals termination;
        installTerminationHandling(controller, delegate, &termination);
        Watch watch;
        // Four documents, each with a shown window.
        for (int i = 0; i < 4; ++i) {
            auto *document = new DIDizeZoziDocument;
            controller.addDocument(document);
            document->makeWindowControllers();
            document->showWindows();
            watch.windows.append(QPointer<QWidget>(document->window()));
        }
        qApp->installEventFilter(&watch);
        // Posted so that the quit starts inside the running loop.
        QTimer::singleShot(0, &delegate, [&] {
            if (bySignal)
                emit termination.terminationRequested(SIGTERM);
            else
                delegate.terminate();
        });
        EXPECT_EQ(QApplication::exec(), 0);
        qApp->removeEventFilter(&watch);
        // No window is still visible when Quit reaches the application, so all of them were closed
        // before the loop was told to end.
        EXPECT_EQ(watch.visibleAtQuit, 0);
        // Each watched window is closed exactly once: four Close events in all.
        EXPECT_EQ(watch.closes, int(watch.windows.size()));
        // Removes and deletes the documents so the next round starts without them.
        for (Document *document : controller.documents()) {
            controller.removeDocument(document);
            delete document;
        }
        hideStartUpWindow();
    }
}

// From the moment quitting begins, by the Quit command or by a signal, a later launch is not
// handed to this instance (which would open its document while closing, after the launch had
// ended): the socket is gone, so the launch starts an instance of its own. A document handed
// over just before is not opened either.
TEST(AppDelegateTermination, QuittingLeavesLaterLaunchesToAnInstanceOfTheirOwn)
{
    const qnt::test::LaunchSettingsKeeper launchSettings;
    QTemporaryDir dir;
    const QString path = dir.path() + "/Handed.quintora";
    // The file exists, so handing it over would otherwise have opened it.
    QFile(path).open(QIODevice::WriteOnly);
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "termination signal" : "Quit command");
        documentController();
        SingleInstance instance;
        // Claims the single-instance socket for this round.
        ASSERT_TRUE(instance.listen());
        VOReruRerAppDelegate delegate;
        // The delegate needs the server so that quitting can stop it listening.
        delegate.setInstanceServer(&instance);
        TerminationSignals termination;
        installTerminationHandling(documentController(), delegate, &termination);
        QStringList requested;
        QObject::connect(&delegate, &VOReruRerAppDelegate::documentOpenRequested,
                         [&](const QString &opened) { requested << opened; });
        bool listeningWhileQuitting = true;
        QTimer::singleShot(0, &delegate, [&] {
            if (bySignal)
                emit termination.terminationRequested(SIGTERM);
            else
                delegate.terminate();
            // Checked right after the quit starts, then a document is handed over while quitting.
            listeningWhileQuitting = instance.isListening();
            delegate.handleInstanceMessage(path);
        });
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_FALSE(listeningWhileQuitting);
        // The handed-over document is not requested.
        EXPECT_TRUE(requested.isEmpty());
        // With the socket gone, a later launch finds no instance to hand its file to within 2000
        // ms.
        EXPECT_FALSE(SingleInstance::sendToRunningInstance({path}, 2000));
        SingleInstance later;
        // A new instance can claim the socket.
        EXPECT_TRUE(later.listen());
    }
}

TEST(AppDelegateTermination, StoresTheQualityFlagAndFlushesTheSettings)
{
    const qnt::test::LaunchSettingsKeeper launchSettings;
    documentController();
    VOReruRerAppDelegate delegate;
    EXPECT_FALSE(delegate.isTerminating());
    // Set true so the stored value can be told apart from a missing key.
    DIDizeZoziDocument::setDefaultQualityModulation(true);
    // Termination stores the flag and writes the settings to disk.
    delegate.applicationWillTerminate();
    EXPECT_TRUE(delegate.isTerminating());
    UserDefaults onDisk(QntPaths::configFolder() + "/Quintora.plist");
    // Read back from the file to check its type and value.
    const QVariant stored = onDisk.objectForKey("DIDizeZozi_defaultQualityModulationFlag");
    EXPECT_EQ(stored.typeId(), QMetaType::Bool);
    EXPECT_TRUE(stored.toBool());
}

TEST(AppDelegate, PlatformAnswers)
{
    VOReruRerAppDelegate delegate;
    // In this build the delegate reports no cloud storage, an empty OS version and no sandbox.
    EXPECT_FALSE(delegate.iCloudIsAvailable());
    EXPECT_TRUE(delegate.OSVersion().isEmpty());
    EXPECT_FALSE(delegate.isAppSandboxed());
}
