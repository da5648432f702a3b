#include "platform/MenuBarEscape.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

MenuBarEscape::MenuBarEscape(QObject *parent)
    : QObject(parent)
{
}

QMenuBar *MenuBarEscape::menuBarOf(const QMenu *menu)
{
    if (!menu)
        return nullptr;
    const QList<QObject *> holders = menu->menuAction()->associatedObjects();
    for (QObject *holder : holders) {
        if (auto *bar = qobject_cast<QMenuBar *>(holder))
            return bar;
    }
    return nullptr;
}

bool MenuBarEscape::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *menu = qobject_cast<QMenu *>(watched);
    if (!menu || !menu->isVisible()
        || !static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel))
        return false;
    QMenuBar *bar = menuBarOf(menu);
    if (!bar)
        return false;
    // Hidden as by a click beside it: the bar lets go of the menu's title.
    menu->hide();
    // A menu opened by its Alt key had the bar take the keys already; Escape there gives them
    // back.
    if (bar->hasFocus()) {
        QKeyEvent leave(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &leave);
    }
    return true;
}
