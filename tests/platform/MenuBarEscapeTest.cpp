#include "platform/MenuBarEscape.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// A window typed in, with a menu bar of two menus (the first with a submenu) and a context
// menu of its own. The letter A stands for the second menu.
struct Window {
    QMainWindow window;
    QLineEdit *field = new QLineEdit;
    QMenu *edit = nullptr;
    QMenu *align = nullptr;
    QMenu *arrange = nullptr;
    QMenu context;
    MenuBarEscape escape;

    Window()
    {
        window.setCentralWidget(field);
        edit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
        edit->addAction(QStringLiteral("Copy"));
        align = edit->addMenu(QStringLiteral("Align"));
        align->addAction(QStringLiteral("Left"));
        arrange = window.menuBar()->addMenu(QStringLiteral("&Arrange"));
        arrange->addAction(QStringLiteral("Group"));
        context.addAction(QStringLiteral("Paste"));
        qApp->installEventFilter(&escape);
        window.resize(400, 200);
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        field->setFocus();
    }
    ~Window()
    {
        qApp->removeEventFilter(&escape);
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->hide();
    }

    // Opens a menu of the bar as a click on its title does.
    void openFromBar(QMenu *menu)
    {
        QMenuBar *bar = window.menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(menu->menuAction()).center());
        (void)QTest::qWaitFor([menu] { return menu->isVisible(); });
    }
    // Escape in the open menu; the window under it is the active one again (the offscreen
    // platform leaves that to us).
    void typeEscape()
    {
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QApplication::processEvents();
        window.activateWindow();
        QWindow *handle = window.windowHandle();
        (void)QTest::qWaitFor([handle] { return QGuiApplication::focusWindow() == handle; });
        QApplication::processEvents();
    }
};

} // namespace

TEST(MenuBarEscape, FindsTheBarAMenuDropsDownFrom)
{
    Window w;
    EXPECT_EQ(MenuBarEscape::menuBarOf(w.edit), w.window.menuBar());
    EXPECT_EQ(MenuBarEscape::menuBarOf(w.arrange), w.window.menuBar());
    EXPECT_EQ(MenuBarEscape::menuBarOf(w.align), nullptr);
    EXPECT_EQ(MenuBarEscape::menuBarOf(&w.context), nullptr);
    EXPECT_EQ(MenuBarEscape::menuBarOf(nullptr), nullptr);
}

// Qt left the bar holding the keys after Escape: the letter typed next opened the Arrange menu
// instead of reaching the field.
TEST(MenuBarEscape, KeysAfterEscapeGoWhereTheyWereTyped)
{
    struct Case {
        const char *name;
        bool fromKeyboard; // opened with its Alt key instead of a click on the title
    };
    const Case cases[] = {{"clicked", false}, {"Alt key", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        ASSERT_EQ(QApplication::focusWidget(), w.field);
        if (c.fromKeyboard) {
            QTest::keyClick(w.field, Qt::Key_E, Qt::AltModifier);
            ASSERT_TRUE(QTest::qWaitFor([&w] { return w.edit->isVisible(); }));
        } else {
            w.openFromBar(w.edit);
            ASSERT_TRUE(w.edit->isVisible());
        }
        w.typeEscape();
        EXPECT_FALSE(w.edit->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), w.field);
        EXPECT_EQ(w.window.menuBar()->activeAction(), nullptr);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("c"));
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(w.field->text(), QStringLiteral("acb"));
    }
}

// Escape in a submenu closes the submenu only; a context menu closes as Qt closes it.
TEST(MenuBarEscape, OtherMenusCloseAsBefore)
{
    Window w;
    w.openFromBar(w.edit);
    w.edit->setActiveAction(w.align->menuAction());
    w.edit->setActiveAction(w.align->menuAction()); // a second time opens the submenu
    w.align->popup(w.edit->mapToGlobal(w.edit->actionGeometry(w.align->menuAction()).topRight()));
    ASSERT_TRUE(QTest::qWaitFor([&w] { return w.align->isVisible(); }));
    w.typeEscape();
    EXPECT_FALSE(w.align->isVisible());
    EXPECT_TRUE(w.edit->isVisible());
    w.typeEscape();
    EXPECT_FALSE(w.edit->isVisible());

    w.context.popup(w.field->mapToGlobal(QPoint(5, 5)));
    ASSERT_TRUE(QTest::qWaitFor([&w] { return w.context.isVisible(); }));
    w.typeEscape();
    EXPECT_FALSE(w.context.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), w.field);
}
