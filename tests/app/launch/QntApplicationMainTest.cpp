// The application's window icons: a small picture while a launch makes its first window, the full
// icon from then on; the session bus, asked of or reached beside the launch.

#include "app/launch/QntApplicationMain.h"

#include "common/ChildProcess.h"
#include "common/ScopeExit.h"
#include "common/ScopedEnvironment.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QFile>
#include <QFileInfo>

#include <QIcon>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The window system is handed every size the icon has as a window is made: the launch's icon has
// one small picture, read only when the window asks for it.
TEST(QntApplicationMain, LaunchWindowIconIsOneSmallPicture)
{
    const QIcon icon = launchWindowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(64, 64)});
    const QPixmap picture = icon.pixmap(QSize(64, 64));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(64, 64));
    EXPECT_TRUE(picture.hasAlphaChannel());
}

// Without an icon theme that has the application's icon, the full icon is the bundle's large
// picture.
TEST(QntApplicationMain, FullWindowIconIsTheBundlesLargePictureWithoutATheme)
{
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    const qnt::test::ScopeExit restore([&] {
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setThemeName(themeName);
    });
    QTemporaryDir emptyThemes;
    QIcon::setThemeSearchPaths({emptyThemes.path()});
    QIcon::setThemeName(QStringLiteral("hicolor"));
    const QIcon icon = fullWindowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(256, 256)});
    EXPECT_EQ(icon.pixmap(QSize(256, 256)).size(), QSize(256, 256));
}

// A session bus is reachable where its address is given or its socket is in the runtime folder;
// otherwise a launch asks none (it would try to start one).
TEST(QntApplicationMain, SessionBusIsReachableByItsAddressOrItsSocket)
{
    QTemporaryDir withBus;
    QTemporaryDir withoutBus;
    QFile socket(withBus.path() + "/bus");
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();
    struct Case {
        std::optional<std::string> address;
        std::optional<std::string> runtime;
        bool reachable;
    };
    const Case cases[] = {
        {"unix:path=/run/user/1000/bus", std::nullopt, true},
        {"unix:path=/run/user/1000/bus", withoutBus.path().toStdString(), true},
        {std::nullopt, withBus.path().toStdString(), true},
        {"", withBus.path().toStdString(), true},
        {std::nullopt, withoutBus.path().toStdString(), false},
        {"", std::nullopt, false},
        {std::nullopt, std::nullopt, false},
    };
    for (const Case &c : cases) {
        const qnt::test::ScopedEnvironmentVariable address("DBUS_SESSION_BUS_ADDRESS", c.address);
        const qnt::test::ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(sessionBusIsReachable(), c.reachable)
            << c.address.value_or("(unset)") << " " << c.runtime.value_or("(unset)");
    }
}

namespace {

// A folder holding a `dbus-launch`, runnable or not.
void putLauncher(const QString &folder, bool runnable)
{
    QFile launcher(folder + "/dbus-launch");
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
    launcher.write("#!/bin/sh\nexit 1\n");
    launcher.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (runnable)
        permissions |= QFile::ExeOwner;
    ASSERT_TRUE(launcher.setPermissions(permissions));
}

// The D-Bus library's own folder has a `dbus-launch`: a bus can always be started.
bool systemHasALauncher()
{
    return QFileInfo(QStringLiteral("/usr/bin/dbus-launch")).isExecutable();
}

} // namespace

// A session bus can be started where the D-Bus library finds a `dbus-launch` it can run, in its
// own folder or on the search path.
TEST(QntApplicationMain, SessionBusCanBeStartedWhereItsLauncherCanBeRun)
{
    QTemporaryDir runnable;
    QTemporaryDir notRunnable;
    QTemporaryDir empty;
    putLauncher(runnable.path(), true);
    putLauncher(notRunnable.path(), false);
    const std::string withLauncher =
        empty.path().toStdString() + ":" + runnable.path().toStdString();
    struct Case {
        QString libraryFolder;
        std::optional<std::string> path;
        bool startable;
    };
    const Case cases[] = {
        {runnable.path(), std::nullopt, true},
        {runnable.path(), empty.path().toStdString(), true},
        {empty.path(), withLauncher, true},
        {notRunnable.path(), notRunnable.path().toStdString(), false},
        {empty.path(), empty.path().toStdString(), false},
        {empty.path(), "", false},
        {empty.path(), std::nullopt, false},
    };
    for (const Case &c : cases) {
        const qnt::test::ScopedEnvironmentVariable path("PATH", c.path);
        EXPECT_EQ(sessionBusCanBeStarted(c.libraryFolder), c.startable)
            << c.libraryFolder.toStdString() << " " << c.path.value_or("(unset)");
    }
}

// The launch leaves the session bus's address as it is wherever a bus can be reached or started,
// and gives an address the D-Bus library refuses only where neither can be.
TEST(QntApplicationMain, RefusesOnlyASessionBusThatCanNeitherBeReachedNorStarted)
{
    if (systemHasALauncher())
        GTEST_SKIP() << "this system has a dbus-launch";
    QTemporaryDir withBus;
    QTemporaryDir withLauncher;
    QTemporaryDir empty;
    QFile socket(withBus.path() + "/bus");
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();
    putLauncher(withLauncher.path(), true);
    struct Case {
        std::optional<std::string> address;
        std::string runtime;
        std::string path;
        std::optional<std::string> addressAfter;
    };
    const Case cases[] = {
        {"unix:path=/run/user/1000/bus", empty.path().toStdString(), empty.path().toStdString(),
         "unix:path=/run/user/1000/bus"},
        {std::nullopt, withBus.path().toStdString(), empty.path().toStdString(), std::nullopt},
        {std::nullopt, empty.path().toStdString(), withLauncher.path().toStdString(), std::nullopt},
        {"", empty.path().toStdString(), withLauncher.path().toStdString(), ""},
        {std::nullopt, empty.path().toStdString(), empty.path().toStdString(), "disabled:"},
        {"", empty.path().toStdString(), empty.path().toStdString(), "disabled:"},
    };
    for (const Case &c : cases) {
        const qnt::test::ScopedEnvironmentVariable address("DBUS_SESSION_BUS_ADDRESS", c.address);
        const qnt::test::ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", c.runtime);
        const qnt::test::ScopedEnvironmentVariable path("PATH", c.path);
        refuseUnstartableSessionBus();
        const char *after = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt, c.addressAfter)
            << c.address.value_or("(unset)") << " " << c.runtime << " " << c.path;
    }
}

namespace {

// In a process of its own, with no session bus to reach and nothing to start one with: asking
// for the session bus after the launch's refusal fails for its address, and starts no process to
// find out (the library's failure to start `dbus-launch` would say so).
int unstartableSessionBusFailsAtOnce()
{
    QTemporaryDir empty;
    const QByteArray folder = QFile::encodeName(empty.path());
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", folder.constData(), 1);
    ::setenv("PATH", folder.constData(), 1);
    // The library starts a bus only for an X display.
    ::setenv("DISPLAY", ":0", 1);
    refuseUnstartableSessionBus();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        return 1;
    if (bus.lastError().name().contains(QLatin1String("Spawn")))
        return 2;
    return 0;
}

} // namespace

// Where a session bus can neither be reached nor started, asking for it forks no process.
TEST(QntApplicationMainDeathTest, AnUnstartableSessionBusIsRefusedWithoutStartingAProcess)
{
    if (systemHasALauncher())
        GTEST_SKIP() << "this system has a dbus-launch";
    const std::string style = GTEST_FLAG_GET(death_test_style);
    const qnt::test::ScopeExit restore([&] { GTEST_FLAG_SET(death_test_style, style); });
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(unstartableSessionBusFailsAtOnce()), ::testing::ExitedWithCode(0), "");
}

namespace {

// In a process of its own, whose session bus connection is made once: a socket named as the
// session bus takes the connection, while the caller goes on, and closes it.
int sessionBusReachedBeside()
{
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.path() + "/bus");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (listener < 0 || size_t(path.size()) >= sizeof(address.sun_path))
        return 1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0
        || ::listen(listener, 1) != 0)
        return 2;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).constData(), 1);
    BackgroundWork connecting = connectSessionBusBeside();
    if (!connecting.isStarted())
        return 3;
    pollfd waiting{listener, POLLIN, 0};
    if (::poll(&waiting, 1, 20000) != 1)
        return 4;
    const int peer = ::accept(listener, nullptr, nullptr);
    if (peer < 0)
        return 5;
    // The connection fails at once: the thread ends.
    ::close(peer);
    connecting.wait();
    ::close(listener);
    return 0;
}

} // namespace

// The launch connects to the session bus on a thread of its own, so the start-up window finds the
// connection (or its failure) made: the caller goes on while it is made.
TEST(QntApplicationMainDeathTest, ConnectsToTheSessionBusOnAThreadOfItsOwn)
{
    // A child started afresh: one forked from this process would share its bus connections.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    const qnt::test::ScopeExit restore([&] { GTEST_FLAG_SET(death_test_style, style); });
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(sessionBusReachedBeside()), ::testing::ExitedWithCode(0), "");
}

// Nothing a launch begins on threads of its own touches Qt before the application object exists:
// Qt would take that thread for the application's main thread, and the application object, made
// on the real one, would take no input. Begun as the launch begins it, in a fresh home (so a first
// launch's installation of the notations runs too), each is let run its course before the
// application object is made: Qt still takes the launch's thread for the main one, and the
// notations are installed on a thread of their own once the object exists.
TEST(QntApplicationMain, NothingTouchesQtOnAnotherThreadBeforeTheApplicationObjectExists)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const std::string root = home.path().toStdString();
    qnt::test::ChildOptions options;
    options.standardError = qnt::test::ChildOptions::StandardError::Merged;
    options.environment = {"HOME=" + root,
                           "XDG_DATA_HOME=" + root + "/.local/share",
                           "XDG_CONFIG_HOME=" + root + "/.config",
                           "XDG_CACHE_HOME=" + root + "/.cache",
                           "XDG_RUNTIME_DIR=" + root,
                           "QT_QPA_PLATFORM=offscreen"};
    const qnt::test::ChildResult result =
        qnt::test::runChild({QNT_LAUNCH_BESIDE_APPLICATION}, options);
    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
