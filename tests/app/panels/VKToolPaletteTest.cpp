#include "app/panels/VKToolPalette.h"
#include "framework/styles/VRStyle.h"
#include "framework/styles/VRStyleRegistry.h"
#include "framework/view/VRObjectCreationTool.h"
#include "framework/view/VRToolRegistry.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

TEST(VKToolPalette, ToolNamesAndButtonTitles)
{
    EXPECT_EQ(VKToolPalette::toolName2ButtonTitle(QStringLiteral("Oval")),
              QStringLiteral("Circle Tool"));
    EXPECT_EQ(VKToolPalette::toolName2ButtonTitle(QStringLiteral("Round Rectangle")),
              QStringLiteral("Rounded Rectangle Tool"));
    EXPECT_EQ(VKToolPalette::toolName2ButtonTitle(QStringLiteral("Select")),
              QStringLiteral("Select"));
    EXPECT_EQ(VKToolPalette::buttonTitle2ToolName(QStringLiteral("Text Tool")),
              QStringLiteral("Text"));
}

TEST(VKToolPalette, FollowsTheToolAndOffersLibraryStyles)
{
    // The shared registry registers the standard tools when it is first made.
    ASSERT_NE(VRToolRegistry::sharedToolRegistry().drawingToolWithName(QStringLiteral("Oval")),
              nullptr);
    VRStyleRegistry::resetRegistry();
    for (const VRStyleRef &style : VRStyleRegistry::standardStyles())
        VRStyleRegistry::registerStyle(style);
    VRObjectCreationTool::setStyleForCreatedObjects(nullptr);

    VKToolPalette palette;
    palette.window();
    Notification changed;
    changed.userInfo.insert(QStringLiteral("name"), QStringLiteral("Oval"));
    palette.toolChangedNotification(changed);
    ASSERT_NE(palette.selectedButton(), nullptr);
    EXPECT_EQ(palette.selectedButton()->property("title").toString(),
              QStringLiteral("Circle Tool"));
    // Without a chosen style the preview shows the tool's own prototype.
    EXPECT_FALSE(palette.stylePreviewView()->pixmap().isNull());

    palette.toolChangedNotification(Notification{});
    EXPECT_EQ(palette.selectedButton()->property("title").toString(), QStringLiteral("Select"));
    palette.selectToolWithName(QStringLiteral("No Such Tool"));
    EXPECT_EQ(palette.selectedButton(), palette.toolButtons().first());

    // Choosing a library style makes it the style of new objects, with a check mark.
    auto firstItem = [](QMenu *menu, const QString &key) {
        QAction *found = nullptr;
        std::function<void(QMenu *)> find = [&](QMenu *m) {
            for (QAction *a : m->actions()) {
                if (a->menu())
                    find(a->menu());
                else if (!found && a->data().isValid()
                         && (key.isEmpty() || a->data().toString() == key))
                    found = a;
            }
        };
        find(menu);
        return found;
    };
    ASSERT_NE(palette.stylePopUpButton()->menu(), nullptr);
    QAction *item = firstItem(palette.stylePopUpButton()->menu(), QString());
    ASSERT_NE(item, nullptr);
    const QString key = item->data().toString();
    palette.libraryItemAction(item);
    ASSERT_NE(VRObjectCreationTool::styleForCreatedObjects(), nullptr);
    EXPECT_EQ(VRObjectCreationTool::styleForCreatedObjects()->uniqueKey(), key);
    palette.validateMenuItems();
    QAction *shown = firstItem(palette.stylePopUpButton()->menu(), key);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isChecked());
    VRObjectCreationTool::setStyleForCreatedObjects(nullptr);
}

// A click on a tool in the palette, or on its style menu, leaves the keys with the window typed
// in: the palette took them when the window system made it the active window on the click, so
// arrow keys, Delete and shortcuts typed next reached none of the drawing.
TEST(VKToolPalette, ChoosingAToolLeavesTheKeysWithTheWindowTypedIn)
{
    VKToolPalette palette;
    QWidget *window = palette.window();
    // Shown first: the offscreen platform makes every window it shows the active one.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QWidget document;
    auto *field = new QLineEdit(&document);
    document.show();
    document.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor(
        [&document] { return QGuiApplication::focusWindow() == document.windowHandle(); }));
    field->setFocus();

    QToolButton *text = nullptr;
    for (QToolButton *button : palette.toolButtons()) {
        if (button->property("title").toString() == QLatin1String("Text Tool"))
            text = button;
    }
    ASSERT_NE(text, nullptr);
    QTest::mouseClick(text, Qt::LeftButton);
    EXPECT_TRUE(text->isChecked());
    // What a window manager does on a click in a window that takes the keys.
    window->activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(QGuiApplication::focusWindow(), document.windowHandle());
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    window->hide();
}
