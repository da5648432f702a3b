#include "app/common/QntApplicationStyle.h"

#include "common/ScopeExit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

// The standard icons the application's style reads itself look as Fusion's own, at every size
// Fusion has them, and are read once.
TEST(QntApplicationStyle, StandardIconsLookAsFusionsOwn)
{
    if (!QIcon::themeName().isEmpty())
        GTEST_SKIP() << "a desktop icon theme gives these icons";
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create("fusion"));
    ASSERT_NE(fusion, nullptr);
    QntApplicationStyle style("fusion");
    // The last is left to Fusion.
    for (const QStyle::StandardPixmap kind :
         {QStyle::SP_DirIcon, QStyle::SP_FileDialogDetailedView, QStyle::SP_FileDialogListView,
          QStyle::SP_BrowserReload, QStyle::SP_ToolBarHorizontalExtensionButton,
          QStyle::SP_ToolBarVerticalExtensionButton, QStyle::SP_TrashIcon}) {
        const QIcon expected = fusion->standardIcon(kind);
        const QIcon icon = style.standardIcon(kind);
        ASSERT_FALSE(icon.isNull()) << kind;
        EXPECT_EQ(icon.availableSizes(), expected.availableSizes()) << kind;
        for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
            for (const QSize &size : expected.availableSizes(QIcon::Normal, state))
                EXPECT_EQ(icon.pixmap(size, QIcon::Normal, state).toImage(),
                          expected.pixmap(size, QIcon::Normal, state).toImage())
                    << kind << " " << size.width() << " " << state;
        }
        if (kind != QStyle::SP_TrashIcon) {
            EXPECT_EQ(style.standardIcon(kind).cacheKey(), icon.cacheKey()) << kind;
        }
    }
}

// The desktop's icon theme comes first: where it has an icon the style gives the theme's, else
// its own picture; whether the theme has them is found out by the style itself or, handed over,
// on another thread.
TEST(QntApplicationStyle, TheDesktopThemesIconsComeFirst)
{
    QTemporaryDir dir;
    const QString theme = dir.path() + "/probe-theme";
    ASSERT_TRUE(QDir().mkpath(theme + "/16x16/places"));
    {
        QFile index(theme + "/index.theme");
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Probe\nDirectories=16x16/places\n\n"
                    "[16x16/places]\nSize=16\nType=Fixed\n");
    }
    QImage folder(16, 16, QImage::Format_ARGB32);
    folder.fill(Qt::red);
    ASSERT_TRUE(folder.save(theme + "/16x16/places/folder.png", "PNG"));
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    const QString styleName = QApplication::style()->name();
    const qnt::test::ScopeExit restore([&] {
        QApplication::setStyle(QStyleFactory::create(styleName));
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setThemeName(themeName);
    });
    QIcon::setThemeSearchPaths({dir.path()});
    QIcon::setThemeName("probe-theme");
    for (const bool onAnotherThread : {false, true}) {
        SCOPED_TRACE(onAnotherThread ? "found out on another thread" : "by the style itself");
        QApplication::setStyle(QStyleFactory::create("fusion"));
        QntApplicationStyle::install();
        QStyle *style = QApplication::style();
        ASSERT_NE(qobject_cast<QntApplicationStyle *>(style), nullptr);
        std::thread prober;
        if (onAnotherThread) {
            std::function<void()> probe = QntApplicationStyle::takeThemeProbe();
            ASSERT_TRUE(probe);
            EXPECT_FALSE(QntApplicationStyle::takeThemeProbe());
            prober = std::thread(probe);
        }
        const QIcon themed = style->standardIcon(QStyle::SP_DirIcon);
        if (prober.joinable())
            prober.join();
        EXPECT_EQ(themed.name(), "folder");
        EXPECT_EQ(themed.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
        // The theme has no list icon: the style's own picture.
        const QIcon own = style->standardIcon(QStyle::SP_FileDialogListView);
        EXPECT_FALSE(own.isNull());
        EXPECT_TRUE(own.name().isEmpty());
    }
}
