// The real quintora binary on an X server with a window manager, its crash kit running: a
// document opens, every command of every menu of its window is chosen one after the other and
// whatever each opens is dismissed (the preloaded walk library, helpers/MenuWalker.cpp), then
// the window is closed with its key and the program quit with its key. The program must end by
// itself with exit code 0 and leave no crash report behind.

#include "app/launch/helpers/ReportServer.h"
#include "app/launch/helpers/XSession.h"
#include "framework/document/VRDrawingDocument.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using qnt::test::XSession;

const QString kBinary = QStringLiteral(QNT_BIN_DIR "/quintora");
const QString kWalker = QStringLiteral(QNT_MENU_WALKER_LIBRARY);
constexpr int kTimeoutMs = XSession::kTimeoutMs;

// The sanitizer runtime this test runs with, which must come before any preloaded library.
QString sanitizerRuntime()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf('/');
        if (at >= 0 && line.contains("/libasan.so"))
            return QString::fromUtf8(line.mid(at));
    }
    return {};
}

class MenuWalkEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(kBinary)) << kBinary.toStdString();
        ASSERT_TRUE(QFile::exists(kWalker)) << kWalker.toStdString();
        ASSERT_TRUE(m_x.isUp()) << "Xvfb and openbox are needed (scripts/install-deps.sh) "
                                << m_x.managerOutput().toStdString();
        m_home = m_dir.path() + "/home";
        QDir().mkpath(m_home + "/run");
        QFile::setPermissions(m_home + "/run",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(qnt::test::makeBundleWithAPIKey(m_dir.path() + "/bundle"));
        // Help's links and mail go to an opener that does nothing.
        const QString tools = m_dir.path() + "/tools";
        QDir().mkpath(tools);
        QFile opener(tools + "/xdg-open");
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nexit 0\n");
        opener.setPermissions(opener.permissions() | QFile::ExeOwner);
    }

    QString makeDocument() const
    {
        const QString path = m_home + "/Plan.quintora";
        VRDrawingDocument drawing;
        auto *layer = drawing.drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
        layer->addObject(VRDrawableShape::shapeWithRect(QRectF(100, 100, 200, 100)));
        layer->addObject(VRDrawableShape::shapeWithRect(QRectF(400, 150, 120, 80)));
        layer->addObject(VRDrawableShape::shapeWithRect(QRectF(200, 300, 100, 100)));
        QString error;
        EXPECT_TRUE(drawing.writeToURL(path, &error)) << error.toStdString();
        return path;
    }

    void start(const QString &document)
    {
        QProcessEnvironment env = m_x.environment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("HOME", m_home);
        env.insert("XDG_CONFIG_HOME", m_home + "/.config");
        env.insert("XDG_DATA_HOME", m_home + "/.local/share");
        env.insert("XDG_CACHE_HOME", m_home + "/.cache");
        env.insert("XDG_RUNTIME_DIR", m_home + "/run");
        env.insert("QNT_BUNDLE_DIR", m_dir.path() + "/bundle");
        env.insert("SettingsEndpoint", m_server.address());
        env.insert("ConfigureEndpoint", m_server.address());
        env.insert("FaultlineReportsEndpoint", m_server.address());
        env.insert("PATH", m_dir.path() + "/tools:" + env.value("PATH"));
        const QString runtime = sanitizerRuntime();
        env.insert("LD_PRELOAD", runtime.isEmpty() ? kWalker : runtime + ":" + kWalker);
        env.insert("QNT_MENU_WALK", reportPath());
        m_process.setProcessEnvironment(env);
        m_process.setProgram(kBinary);
        m_process.setArguments({document});
        m_process.start();
        ASSERT_TRUE(m_process.waitForStarted(kTimeoutMs));
    }

    QString reportPath() const { return m_dir.path() + "/walk.txt"; }
    QString report() const
    {
        QFile file(reportPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString log()
    {
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_log;
    }
    std::string both() { return ("walk:\n" + report() + "\nlog:\n" + log()).toStdString(); }

    // Until the walk has written the line, while the program runs. The walk takes a minute on
    // a quiet machine; a loaded one with two cores may take several.
    bool waitForReport(const QString &line)
    {
        QElapsedTimer timer;
        timer.start();
        while (!report().contains(line)) {
            if (timer.elapsed() > 5 * kTimeoutMs || m_process.state() != QProcess::Running)
                return report().contains(line);
            m_process.waitForFinished(100);
            log();
        }
        return true;
    }

    // The records a crash leaves in the crash kit's folders.
    QStringList crashRecords() const
    {
        QStringList found;
        QDirIterator it(m_home + "/.cache/com.faultline.data", QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith("/signal.fltrecord") || path.endsWith("/exception.fltrecord"))
                found << path;
        }
        return found;
    }

    XSession m_x;
    qnt::test::ReportServer m_server;
    QTemporaryDir m_dir;
    QString m_home;
    QProcess m_process;
    QString m_log;
};

} // namespace

TEST_F(MenuWalkEndToEnd, EveryCommandOfTheDocumentWindowThenCloseAndQuitEndCleanly)
{
    start(makeDocument());
    ASSERT_TRUE(waitForReport("walk done")) << both();
    const QString walk = report();
    EXPECT_FALSE(walk.contains("\nstuck")) << both();
    // The export choosers, as the walk met them: opened, dismissed, then the window closes.
    EXPECT_TRUE(walk.contains("command File > Export…")) << both();
    EXPECT_TRUE(walk.contains("command File > Export as SVG…")) << both();

    const QString window = m_x.waitForWindow("^Plan — Quintora$");
    ASSERT_FALSE(window.isEmpty()) << both();
    m_x.keys(window, {"ctrl+w"});
    ASSERT_TRUE(m_x.waitForNoWindow("^Plan")) << both();
    // Closing the last document window brings the start-up window, where Quit is at hand too.
    const QString startUp = m_x.waitForWindow("Quintora");
    ASSERT_FALSE(startUp.isEmpty()) << both();
    m_x.keys(startUp, {"ctrl+q"});
    ASSERT_TRUE(m_process.waitForFinished(kTimeoutMs)) << both();
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit) << both();
    EXPECT_EQ(m_process.exitCode(), 0) << both();
    EXPECT_EQ(crashRecords(), QStringList()) << both();
}
