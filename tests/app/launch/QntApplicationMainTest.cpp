// The application's window icons: a small picture while a launch makes its first window, the full
// icon from then on; the session bus, asked of or reached beside the launch.

#include "app/launch/QntApplicationMain.h"

#include "common/ScopeExit.h"
#include "common/ScopedEnvironment.h"

#include <QFile>

#include <QIcon>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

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
    BesideThread connecting = connectSessionBusBeside();
    if (!connecting.joinable())
        return 3;
    pollfd waiting{listener, POLLIN, 0};
    if (::poll(&waiting, 1, 20000) != 1)
        return 4;
    const int peer = ::accept(listener, nullptr, nullptr);
    if (peer < 0)
        return 5;
    // The connection fails at once: the thread ends.
    ::close(peer);
    connecting.join();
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
