/*
 * Runs a pop-up menu window around one content view as a blocking step. popUpWindowMenu places and
 * shows the menu, and beginTracking installs the menu as an application-wide event filter. A
 * nested event loop then runs until endTracking quits it. While tracking, eventFilter swallows the
 * input events sent to widgets and hands them to trackEvent, which re-sends mouse and wheel events
 * to the content view in the view's own coordinates, with m_forwarding set so the filter lets
 * those copies pass. Afterwards the menu fades out on a timer and deletes itself.
 */
#include "style/VKWindowMenu.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

// Written by every fadeWithTimeInterval call and read by every menu's timer, so starting one fade
// restarts the clock of any menu still fading.
qint64 VKWindowMenu::s_fadeStartTime = 0;

namespace {
// A release this soon after the opening press was a click: the menu stays open.
constexpr qulonglong kClickInterval = 250;
// Fade timer period in seconds; as whole milliseconds it becomes 33.
constexpr double kFadeTick = 1.0 / 30.0;

// Keys whose press or release only changes the modifier state passed on to VKWindowMenuContent.
bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt
           || key == Qt::Key_Meta || key == Qt::Key_AltGr;
}
} // namespace

bool isMouseEventType(const QEvent &event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: return true;
    case QEvent::MouseMove:
        return static_cast<const QMouseEvent &>(event).buttons() != Qt::NoButton;
    default: return false;
    }
}

VKWindowMenu::VKWindowMenu()
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("windowMenu"));
    // Showing the pop-up leaves activation with the window that opened it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowOpacity(0.95);
    // Placeholder size until setMainView with sizeToFit sizes the menu to its content.
    setGeometry(0, 0, 100, 28);
    // Leaving the application ends tracking, which quits the nested loop so the pop-up call goes
    // on to fade the menu.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive && m_tracking)
                    endTracking();
            });
}

VKWindowMenu::~VKWindowMenu()
{
    // A menu deleted while tracking must not stay installed as the application's event filter.
    if (m_tracking)
        qApp->removeEventFilter(this);
}

VKWindowMenu *VKWindowMenu::windowMenu()
{
    return new VKWindowMenu;
}

VKWindowMenu *VKWindowMenu::windowMenuWithContentView(QWidget *view)
{
    VKWindowMenu *menu = windowMenu();
    menu->setMainView(view, true);
    return menu;
}

void VKWindowMenu::setMainView(QWidget *view, bool sizeToFit)
{
    mMainViewRef = view;
    // As the menu's child, the view's geometry is in menu coordinates, which the outside-press
    // test in trackEvent relies on.
    if (view)
        view->setParent(this);
    if (sizeToFit) {
        const QSize size = view ? view->size() : QSize();
        if (view)
            view->move(0, 0);
        // A null view or one of empty size gives a 1×1 window rather than an empty size.
        resize(size.isEmpty() ? QSize(1, 1) : size);
    }
    if (view) {
        view->show();
        view->update();
    }
}

void VKWindowMenu::popUpWindowMenu(VKWindowMenu *menu, const QMouseEvent *event, QWidget *view)
{
    // Stays (0, 0) unless both an event and a view are given; e.g. a press at global (500, 300)
    // over a window whose origin is at (400, 200) gives (90, 95).
    QPoint point;
    if (event && view) {
        const QPoint global = event->globalPosition().toPoint();
        point = view->window()->mapFromGlobal(global) + QPoint(-10, -5);
    }
    popUpWindowMenu(menu, point, event, view);
}

void VKWindowMenu::popUpWindowMenu(VKWindowMenu *menu, QPoint point, const QMouseEvent *event,
                                   QWidget *view)
{
    if (!menu)
        menu = windowMenu();
    // The nested loop can run code that deletes the menu; the guard then turns null and the menu
    // is not touched again.
    QPointer<VKWindowMenu> guard(menu);
    // Without a view, point is taken as already global.
    QPoint topLeft = view ? view->window()->mapToGlobal(point) : point;
    // Kept on the screen, as menus are.
    if (QScreen *screen = QGuiApplication::screenAt(topLeft)) {
        const QRect room = screen->availableGeometry();
        // On a screen spanning x 0 to 1919, a 100-wide menu at x 1900 moves to 1820; a menu wider
        // than the screen keeps its left edge at the screen's left.
        topLeft.setX(
            std::max(room.left(), std::min(topLeft.x(), room.right() + 1 - menu->width())));
        topLeft.setY(
            std::max(room.top(), std::min(topLeft.y(), room.bottom() + 1 - menu->height())));
    }
    menu->move(topLeft);
    menu->show();
    menu->raise();
    // The opening press reaches the content before the loop starts, so the content sees the whole
    // press, drag and release.
    menu->beginTracking(event);
    // The loop blocks this call until endTracking quits it through m_loop.
    if (menu->m_tracking) {
        QEventLoop loop;
        menu->m_loop = &loop;
        loop.exec();
        if (!guard)
            return;
        menu->m_loop = nullptr;
    }
    // Set before the fade so timerFadeCallback deletes the menu when the fade ends.
    menu->m_deleteWhenFaded = true;
    menu->fadeWithTimeInterval(0.15);
    // A menu already hidden starts no fade, so it is deleted here instead.
    if (!menu->isFading())
        menu->deleteLater();
}

void VKWindowMenu::beginTracking(const QMouseEvent *event)
{
    m_tracking = true;
    // Presses are swallowed until the first release; only after it can a press land inside or
    // outside the content.
    m_acceptsPresses = false;
    // With no event the opening time is 0, and the click test compares releases with 250 ms.
    m_openingTime = event ? event->timestamp() : 0;
    qApp->installEventFilter(this);
    if (mMainViewRef && event)
        forwardMouse(QEvent::MouseButtonPress, *event);
}

bool VKWindowMenu::trackEvent(QEvent *event)
{
    if (!m_tracking)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        if (!m_acceptsPresses)
            return true;
        const auto &mouse = static_cast<const QMouseEvent &>(*event);
        // With no content the rect is empty, so any press ends tracking.
        const QRect frame = mMainViewRef ? mMainViewRef->geometry() : QRect();
        if (!frame.contains(mapFromGlobal(mouse.globalPosition()).toPoint())) {
            endTracking();
            return false;
        }
        // A double click inside reaches the content as a plain press.
        forwardMouse(QEvent::MouseButtonPress, mouse);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto &mouse = static_cast<const QMouseEvent &>(*event);
        m_acceptsPresses = true;
        // Opened by a press at 1000 ms, a release at 1200 ms (below 1250) was a click and leaves
        // the menu open; a release at 1400 ms ends a press-drag-release choice.
        if (mouse.timestamp() < m_openingTime + kClickInterval)
            return true;
        // The release reaches the content before tracking ends, so the content can act on the
        // final position.
        forwardMouse(QEvent::MouseButtonRelease, mouse);
        endTracking();
        return false;
    }
    case QEvent::MouseMove: {
        const auto &mouse = static_cast<const QMouseEvent &>(*event);
        // Hover moves are dropped; only drags reach the content.
        if (mouse.buttons() != Qt::NoButton)
            forwardMouse(QEvent::MouseMove, mouse);
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto &key = static_cast<const QKeyEvent &>(*event);
        // Only the new modifier state is passed on; every key event is used up, so no key ends
        // tracking.
        if (isModifierKey(key.key())) {
            if (auto *content = dynamic_cast<VKWindowMenuContent *>(mMainViewRef.data()))
                content->flagsChanged(key.modifiers());
        }
        return true;
    }
    case QEvent::Wheel: {
        const auto &wheel = static_cast<const QWheelEvent &>(*event);
        if (mMainViewRef) {
            const QPointF local = mMainViewRef->mapFromGlobal(wheel.globalPosition());
            QWheelEvent copy(local, wheel.globalPosition(), wheel.pixelDelta(), wheel.angleDelta(),
                             wheel.buttons(), wheel.modifiers(), wheel.phase(), wheel.inverted());
            // Keeps this menu's own event filter from catching the copy again.
            m_forwarding = true;
            QCoreApplication::sendEvent(mMainViewRef, &copy);
            m_forwarding = false;
        }
        return true;
    }
    default: return true;
    }
}

void VKWindowMenu::forwardMouse(QEvent::Type type, const QMouseEvent &event)
{
    if (!mMainViewRef)
        return;
    const QPointF global = event.globalPosition();
    const QPointF local = mMainViewRef->mapFromGlobal(global);
    // The local and scene positions are both given in content coordinates.
    QMouseEvent copy(type, local, local, global, event.button(), event.buttons(),
                     event.modifiers());
    // The copy keeps the original timestamp, so the content sees the same timing.
    copy.setTimestamp(event.timestamp());
    m_forwarding = true;
    QCoreApplication::sendEvent(mMainViewRef, &copy);
    m_forwarding = false;
}

void VKWindowMenu::endTracking()
{
    // Repeated calls do nothing once tracking has ended.
    if (!m_tracking)
        return;
    m_tracking = false;
    qApp->removeEventFilter(this);
    if (m_loop)
        m_loop->quit();
}

bool VKWindowMenu::eventFilter(QObject *watched, QEvent *event)
{
    // Events for non-widget objects pass, so each input event is judged where a widget receives
    // it.
    if (m_forwarding || !m_tracking || !watched->isWidgetType())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    // Input events are used up whatever trackEvent answers, so the press that ends tracking
    // outside the content reaches no widget.
    case QEvent::ShortcutOverride: trackEvent(event); return true;
    case QEvent::Hide:
    case QEvent::Close:
        // The window system took the menu away.
        if (watched == this)
            endTracking();
        return false;
    default: return false;
    }
}

void VKWindowMenu::fadeWithTimeInterval(double seconds)
{
    // A hidden menu starts no timer, which popUpWindowMenu learns through isFading.
    if (!isVisible())
        return;
    s_fadeStartTime = QDateTime::currentMSecsSinceEpoch();
    // A zero or negative interval becomes 1 ms, keeping the divisor in timerFadeCallback positive.
    m_fadeInterval = seconds > 0 ? seconds : 0.001;
    // The timer is made once, as the menu's child, and restarted by later calls.
    if (!m_fadeTimer) {
        m_fadeTimer = new QTimer(this);
        m_fadeTimer->setInterval(int(kFadeTick * 1000));
        connect(m_fadeTimer, &QTimer::timeout, this, &VKWindowMenu::timerFadeCallback);
    }
    m_fadeTimer->start();
}

bool VKWindowMenu::isFading() const
{
    return m_fadeTimer && m_fadeTimer->isActive();
}

void VKWindowMenu::timerFadeCallback()
{
    // E.g. 0.075 s into a 0.15 s fade gives opacity 0.5; the opacity falls linearly from 1 and is
    // held at 0 past the end.
    const double elapsed = (QDateTime::currentMSecsSinceEpoch() - s_fadeStartTime) / 1000.0;
    setWindowOpacity(std::max(0.0, 1.0 - elapsed / m_fadeInterval));
    // The first tick past the interval stops the timer and hides the menu.
    if (elapsed <= m_fadeInterval)
        return;
    m_fadeTimer->stop();
    hide();
    if (m_deleteWhenFaded)
        deleteLater();
}
