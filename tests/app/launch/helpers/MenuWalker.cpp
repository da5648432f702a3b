// Loaded into the real quintora binary with LD_PRELOAD by the menu walk end-to-end test. Once a
// document window shows, it chooses every enabled command of every menu of that window's menu
// bar, one after the other, as a user does: the menus on the way open first (each validates its
// items), then the command is triggered. Whatever the command opens (a dialog, a sheet, a panel,
// a pop-up) is dismissed before the next one: with Escape, else with its Cancel or Close button,
// else by closing it. Left out are the commands that end the window or the program (Close and
// Quit) and Help > Crash Reporting's deliberate test crashes.
//
// QNT_MENU_WALK names the file the walk writes its lines into, flushed one by one (the last line
// tells which command a crash came in):
//   command <menu> > <item>            before a command is triggered
//   dismissed <how> <class> "<title>"  what it opened and how that went away
//   stuck <class> "<title>"            what would not go away
//   walk done <n> commands             after the last one, once the document is saved
// At the end the document is saved, so that closing its window asks nothing.
// The library is the test's own; the program is the one users run.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace {

const QString kDocumentWindow = QStringLiteral("DIDizeZoziDocument");
// How long a command has to show what it opens, and how often a dismissal is looked after.
constexpr int kSettleMs = 120;
constexpr int kTidyMs = 60;
// Dismissals tried on one window before it is reported as stuck.
constexpr int kTries = 12;

bool leftOut(const QAction *action)
{
    static const QStringList names{QStringLiteral("closeAction"), QStringLiteral("quitAction"),
                                   QStringLiteral("testCrashAction"),
                                   QStringLiteral("testExceptionAction"),
                                   QStringLiteral("testWorkerCrashAction")};
    return names.contains(action->objectName()) || action->menuRole() == QAction::QuitRole;
}

QString title(const QString &text)
{
    return QString(text).remove(QLatin1Char('&'));
}

// One command: the menus leading to it and its place in the last of them. The place is looked
// up again when the command's turn comes, since menus that are filled afresh whenever they open
// make their items anew.
struct Command {
    std::vector<QPointer<QMenu>> menus;
    int index = 0;
    QString text;
    QString path;
};

class Walker : public QObject
{
public:
    explicit Walker(const QString &reportPath)
        : m_report(reportPath)
    {
        m_report.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    }

    void waitForTheDocument()
    {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                auto *main = qobject_cast<QMainWindow *>(window);
                if (main && main->objectName() == kDocumentWindow && main->isVisible()
                    && main->isActiveWindow()) {
                    timer->stop();
                    m_window = main;
                    // Launch-time work (the start-up window leaving, the palettes) settles first.
                    QTimer::singleShot(1000, this, &Walker::begin);
                    return;
                }
            }
        });
        timer->start(100);
    }

private:
    void write(const QString &line)
    {
        m_report.write(line.toUtf8() + '\n');
        m_report.flush();
    }

    void collect(std::vector<QPointer<QMenu>> menus, const QString &path)
    {
        QMenu *menu = menus.back();
        emit menu->aboutToShow();
        const QList<QAction *> actions = menu->actions();
        emit menu->aboutToHide();
        for (int i = 0; i < actions.size(); ++i) {
            QAction *action = actions.at(i);
            if (action->isSeparator() || !action->isVisible())
                continue;
            const QString here = path + QStringLiteral(" > ") + title(action->text());
            if (QMenu *sub = action->menu()) {
                std::vector<QPointer<QMenu>> deeper = menus;
                deeper.emplace_back(sub);
                collect(deeper, here);
            } else if (!leftOut(action)) {
                m_commands.push_back({menus, i, action->text(), here});
            }
        }
    }

    void begin()
    {
        if (!m_window) {
            write(QStringLiteral("stuck: the document window went away before the walk"));
            return;
        }
        for (QAction *top : m_window->menuBar()->actions())
            if (QMenu *menu = top->menu(); menu && top->isVisible())
                collect({QPointer<QMenu>(menu)}, title(top->text()));
        write(QStringLiteral("walking %1 commands").arg(m_commands.size()));
        next();
    }

    // The command's item, with its menus opened on the way; null when it is gone or disabled.
    QAction *open(const Command &command)
    {
        for (const QPointer<QMenu> &menu : command.menus) {
            if (!menu)
                return nullptr;
            emit menu->aboutToShow();
        }
        const QList<QAction *> actions = command.menus.back()->actions();
        QAction *action = actions.value(command.index);
        if (!action || action->text() != command.text) {
            action = nullptr;
            for (QAction *candidate : actions)
                if (candidate->text() == command.text)
                    action = candidate;
        }
        return action && action->isEnabled() && !action->menu() ? action : nullptr;
    }

    void close(const Command &command)
    {
        for (auto menu = command.menus.rbegin(); menu != command.menus.rend(); ++menu)
            if (*menu)
                emit(*menu)->aboutToHide();
    }

    QList<QWidget *> shownWindows() const
    {
        QList<QWidget *> shown;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->windowType() != Qt::ToolTip)
                shown << window;
        return shown;
    }

    void next()
    {
        if (m_next >= m_commands.size()) {
            finish();
            return;
        }
        const Command &command = m_commands[m_next++];
        QAction *action = open(command);
        if (!action) {
            close(command);
            write(QStringLiteral("disabled ") + command.path);
            QTimer::singleShot(0, this, &Walker::next);
            return;
        }
        ++m_walked;
        write(QStringLiteral("command ") + command.path);
        m_before = shownWindows();
        m_tries = 0;
        m_triggering = true;
        // Commands that run a dialog of their own return only once it is gone: the tidying
        // runs inside its event loop.
        QTimer::singleShot(kSettleMs, this, &Walker::tidy);
        action->trigger();
        m_triggering = false;
        close(command);
    }

    // Dismisses what the last command opened; the next command comes once nothing is left.
    void tidy()
    {
        QList<QWidget *> opened;
        if (QWidget *popUp = QApplication::activePopupWidget())
            opened << popUp;
        for (QWidget *window : shownWindows())
            if (!m_before.contains(window) && !opened.contains(window))
                opened << window;
        if (opened.isEmpty()) {
            if (m_triggering)
                QTimer::singleShot(kTidyMs, this, &Walker::tidy);
            else
                QTimer::singleShot(kTidyMs, this, &Walker::next);
            return;
        }
        if (++m_tries > kTries) {
            for (QWidget *window : opened) {
                write(QStringLiteral("stuck %1 \"%2\"")
                          .arg(QString::fromLatin1(window->metaObject()->className()),
                               window->windowTitle()));
                // Out of the way, so that the walk goes on.
                window->hide();
            }
            QTimer::singleShot(kTidyMs, this, &Walker::tidy);
            return;
        }
        dismiss(opened.first());
        QTimer::singleShot(kTidyMs, this, &Walker::tidy);
    }

    void dismiss(QWidget *window)
    {
        const QString what =
            QStringLiteral("%1 \"%2\"")
                .arg(QString::fromLatin1(window->metaObject()->className()), window->windowTitle());
        QPointer<QWidget> guard(window);
        const auto gone = [&guard] { return !guard || !guard->isVisible(); };
        // Escape, sent where the keyboard is.
        QWidget *target = window->focusWidget() ? window->focusWidget() : window;
        if (m_tries <= kTries / 3) {
            QTest::keyClick(target, Qt::Key_Escape);
            if (gone())
                write(QStringLiteral("dismissed escape ") + what);
            return;
        }
        // The Cancel or Close button.
        if (m_tries <= 2 * kTries / 3) {
            for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
                auto *box = qobject_cast<QDialogButtonBox *>(button->parentWidget());
                const bool cancel =
                    box ? (box->buttonRole(button) == QDialogButtonBox::RejectRole)
                        : QStringList{QStringLiteral("Cancel"), QStringLiteral("Close")}.contains(
                            title(button->text()));
                if (cancel && button->isVisible() && button->isEnabled()) {
                    button->click();
                    if (gone())
                        write(QStringLiteral("dismissed cancel ") + what);
                    return;
                }
            }
        }
        // The window's own close button.
        window->close();
        if (gone())
            write(QStringLiteral("dismissed close ") + what);
    }

    void finish()
    {
        // Saved, so that closing the window asks nothing.
        if (m_window)
            if (QAction *save = m_window->findChild<QAction *>(QStringLiteral("saveAction")))
                save->trigger();
        write(QStringLiteral("walk done %1 commands").arg(m_walked));
    }

    QFile m_report;
    QPointer<QMainWindow> m_window;
    std::vector<Command> m_commands;
    std::size_t m_next = 0;
    int m_walked = 0;
    QList<QWidget *> m_before;
    int m_tries = 0;
    bool m_triggering = false;
};

void start()
{
    const QString report = qEnvironmentVariable("QNT_MENU_WALK");
    if (report.isEmpty())
        return;
    auto *walker = new Walker(report);
    walker->setParent(QCoreApplication::instance());
    walker->waitForTheDocument();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
