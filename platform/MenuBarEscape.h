#pragma once

#include <QObject>

class QMenu;
class QMenuBar;

// Escape closing a menu of a window's menu bar gives the keys back to where they were typed
// before the menu opened, as a click beside the menu does. Qt keeps them on the bar instead, for
// moving along it by keyboard, with nothing on screen to show it: the next arrow key moved along
// the bar, a letter opened the menu it stands for and any other key was lost. Installed on the
// application; a submenu's Escape still closes that submenu only. GUI thread only.
class MenuBarEscape : public QObject
{
    Q_OBJECT
public:
    explicit MenuBarEscape(QObject *parent = nullptr);

    // The menu bar the menu drops down from, or null for a submenu, a context menu or a pop-up.
    static QMenuBar *menuBarOf(const QMenu *menu);

    bool eventFilter(QObject *watched, QEvent *event) override;
};
