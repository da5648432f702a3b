// The application's window icons: a small picture while a launch makes its first window, the full
// icon from then on.

#include "app/launch/QntApplicationMain.h"

#include "common/ScopeExit.h"
#include "common/ScopedEnvironment.h"

#include <QFile>

#include <QIcon>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
