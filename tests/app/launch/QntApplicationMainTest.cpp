// The application's window icons: a small picture while a launch makes its first window, the full
// icon from then on.

#include "app/launch/QntApplicationMain.h"

#include "common/ScopeExit.h"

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
