#pragma once

// An X server of the test's own with a window manager, for end-to-end tests that run the real
// binary on the real platform and drive it with xdotool.

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

namespace qnt::test {

// Xvfb on a display it picks itself, with openbox managing its windows.
class XSession
{
public:
    // Every wait ends as soon as what it waits for has happened; the limit only ends a wait that
    // failed.
    static constexpr int kTimeoutMs = 90000;

    XSession()
    {
        // Without -noreset the server starts afresh whenever its last client leaves, and drops
        // every connection still being set up: a short-lived client (the xprop below) leaving
        // before a slow openbox has finished connecting would leave the session without a
        // window manager.
        m_server.setProgram("Xvfb");
        m_server.setArguments(
            {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"});
        m_server.start();
        if (!m_server.waitForStarted(kTimeoutMs))
            return;
        QElapsedTimer timer;
        timer.start();
        while (!m_server.canReadLine() && timer.elapsed() < kTimeoutMs)
            m_server.waitForReadyRead(200);
        const QByteArray number = m_server.readLine().trimmed();
        if (number.isEmpty())
            return;
        m_display = ":" + QString::fromLatin1(number);
        m_manager.setProcessEnvironment(environment());
        m_manager.setProgram("openbox");
        m_manager.start();
        if (!m_manager.waitForStarted(kTimeoutMs))
            return;
        // The window manager is up once it announces itself on the root window and has read its
        // theme, which openbox does just before it takes over the windows already there: a
        // window mapped while it is still starting (on a busy machine) may never be mapped at
        // all. One that ended before that leaves the session down.
        while (timer.elapsed() < kTimeoutMs && m_manager.state() == QProcess::Running) {
            if (run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id")
                && run("xprop", {"-root", "_OB_THEME"}).contains(" = ")) {
                m_managerUp = true;
                return;
            }
            m_manager.waitForFinished(100);
        }
    }

    ~XSession()
    {
        for (QProcess *process : {&m_manager, &m_server}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000)) {
                    process->kill();
                    process->waitForFinished(5000);
                }
            }
        }
    }

    bool isUp() const { return m_managerUp && m_manager.state() == QProcess::Running; }

    // What the window manager said, for a session that did not come up.
    QString managerOutput()
    {
        return QString::fromUtf8(m_manager.readAllStandardOutput()
                                 + m_manager.readAllStandardError());
    }
    QString display() const { return m_display; }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_display);
        env.remove("XAUTHORITY");
        return env;
    }

    // Runs an X client to its end and answers what it printed.
    QString run(const QString &program, const QStringList &arguments,
                int timeoutMs = kTimeoutMs) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, arguments);
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
        }
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // The application's visible windows whose title matches the pattern.
    QStringList windows(const QString &titlePattern) const
    {
        const QRegularExpression pattern(titlePattern);
        QStringList found;
        const QStringList all = run("xdotool", {"search", "--onlyvisible", "--class", "Quintora"})
                                    .split('\n', Qt::SkipEmptyParts);
        for (const QString &window : all) {
            if (pattern.match(title(window)).hasMatch())
                found << window;
        }
        return found;
    }

    // Checks the condition every tenth of a second until it holds; false if it never did.
    static bool waitFor(const std::function<bool()> &condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > kTimeoutMs)
                return false;
            QThread::msleep(100);
        }
        return true;
    }

    // Waits until exactly one visible window matches; its id, else empty.
    QString waitForWindow(const QString &titlePattern) const
    {
        QStringList found;
        return waitFor([&] { return (found = windows(titlePattern)).size() == 1; }) ? found.first()
                                                                                    : QString();
    }

    bool waitForNoWindow(const QString &titlePattern) const
    {
        return waitFor([&] { return windows(titlePattern).isEmpty(); });
    }

    QString title(const QString &window) const { return run("xdotool", {"getwindowname", window}); }

    // Asks the window manager to activate the window and waits a while for it; the input
    // focus is set directly too, so a busy window manager cannot hold the test up.
    void activate(const QString &window) const
    {
        run("xdotool", {"windowactivate", "--sync", window}, 5000);
        run("xdotool", {"windowfocus", window}, 5000);
    }

    void keys(const QString &window, const QStringList &keys) const
    {
        activate(window);
        for (const QString &key : keys)
            run("xdotool", {"key", "--clearmodifiers", key});
    }

    // Clicks at a point of the window, given from its top-left corner.
    void click(const QString &window, int x, int y) const
    {
        activate(window);
        run("xdotool", {"mousemove", "--window", window, QString::number(x), QString::number(y),
                        "click", "1"});
    }

    // Window ids, bottom first, as the window manager stacks its frames' clients.
    QStringList stacking() const
    {
        const QString line = run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
        QStringList ids;
        for (const QString &part : line.mid(line.indexOf('#') + 1).split(',', Qt::SkipEmptyParts))
            ids << QString::number(part.trimmed().toULongLong(nullptr, 16));
        return ids;
    }

    // The frame's rectangle: the window's own geometry grown by the frame the manager drew.
    QRect frameGeometry(const QString &window) const
    {
        const QString info = run("xwininfo", {"-id", window});
        const auto value = [&info](const QString &label) {
            const qsizetype at = info.indexOf(label);
            return at < 0 ? 0 : info.mid(at + label.size()).section('\n', 0, 0).trimmed().toInt();
        };
        const QRect inner(value("Absolute upper-left X:"), value("Absolute upper-left Y:"),
                          value("Width:"), value("Height:"));
        const QString extents = run("xprop", {"-id", window, "_NET_FRAME_EXTENTS"});
        const QStringList numbers = extents.mid(extents.indexOf('=') + 1).split(',');
        if (numbers.size() != 4)
            return inner;
        return inner.adjusted(-numbers[0].trimmed().toInt(), -numbers[2].trimmed().toInt(),
                              numbers[1].trimmed().toInt(), numbers[3].trimmed().toInt());
    }

private:
    QProcess m_server;
    QProcess m_manager;
    QString m_display;
    bool m_managerUp = false;
};

} // namespace qnt::test
