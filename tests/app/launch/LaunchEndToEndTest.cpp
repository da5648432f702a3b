// Starts the real quintora binary offscreen with a private HOME and talks to it the way the
// desktop does: launch, a second launch with a URL, SIGTERM.

#include "framework/document/VRDrawingDocument.h"
#include "framework/model/VRDrawableShape.h"
#include "framework/model/VRDrawing.h"
#include "framework/model/VRObjectDrawingLayer.h"
#include "framework/notations/FMDatabase.h"
#include "framework/notations/QntNotation.h"
#include "framework/styles/VRStyle.h"
#include "framework/undo/VRUndoManager.h"
#include "platform/UserDefaults.h"
#include "app/launch/helpers/XSession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QString kBinary = QStringLiteral(QNT_BIN_DIR "/quintora");
// Every wait ends as soon as what it waits for has happened; the limit only ends a wait that
// failed, and is generous because a loaded machine starts the binary and its windows slowly.
constexpr int kTimeoutMs = 90000;

class QuintoraProcess
{
public:
    explicit QuintoraProcess(const QString &home,
                             QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
    {
        // The X server checks run the real platform; all others run offscreen.
        const bool ownPlatform = env.value("QT_QPA_PLATFORM") == "xcb";
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("XDG_RUNTIME_DIR", home + "/run");
        if (!ownPlatform)
            env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("QNT_BUNDLE_DIR");
        m_process.setProcessEnvironment(env);
        m_process.setProgram(kBinary);
        // The program's output goes to a file, never to a pipe: nothing reads a pipe while a
        // test waits for windows, and a program that filled one waited in its next write, its
        // windows dead to the keys the test sent.
        m_logFile.setFileTemplate(QDir::tempPath() + "/quintora-e2e-log-XXXXXX");
        if (m_logFile.open()) {
            m_process.setProcessChannelMode(QProcess::MergedChannels);
            m_process.setStandardOutputFile(m_logFile.fileName());
        }
    }

    ~QuintoraProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kTimeoutMs);
        }
    }

    void start(const QStringList &arguments = {})
    {
        m_process.setArguments(arguments);
        m_process.start();
        ASSERT_TRUE(m_process.waitForStarted(kTimeoutMs));
    }

    // Waits until the log holds the text; false on timeout or exit.
    bool waitForLog(const QString &text)
    {
        QElapsedTimer timer;
        timer.start();
        while (!log().contains(text)) {
            if (timer.elapsed() > kTimeoutMs)
                return false;
            if (m_process.state() == QProcess::NotRunning)
                return log().contains(text);
            m_process.waitForFinished(100);
        }
        return true;
    }

    bool finish(int timeoutMs = kTimeoutMs)
    {
        const bool done = m_process.waitForFinished(timeoutMs);
        log();
        return done;
    }

    // What the program wrote so far (its output and its log), in whole lines while it runs.
    QString log()
    {
        QFile file(m_logFile.fileName());
        if (!file.open(QIODevice::ReadOnly) || !file.seek(m_logBytes))
            return m_log;
        QByteArray more = file.readAll();
        if (m_process.state() != QProcess::NotRunning)
            more.truncate(more.lastIndexOf('\n') + 1);
        m_logBytes += more.size();
        m_log += QString::fromUtf8(more);
        return m_log;
    }

    void terminate() { signal(SIGTERM); }
    // A process that has already ended has no id; kill(0, ...) would signal the test's own
    // process group instead.
    void signal(int number)
    {
        if (const qint64 id = m_process.processId(); id > 0)
            ::kill(pid_t(id), number);
    }
    void kill()
    {
        signal(SIGKILL);
        m_process.waitForFinished(kTimeoutMs);
    }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // The shared libraries the running process has mapped.
    QString mappedLibraries() const
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(m_process.processId()));
        return maps.open(QIODevice::ReadOnly) ? QString::fromUtf8(maps.readAll()) : QString();
    }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }

private:
    QProcess m_process;
    QTemporaryFile m_logFile;
    qint64 m_logBytes = 0;
    QString m_log;
};

class LaunchEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(kBinary)) << kBinary.toStdString();
        home = m_dir.path() + "/home";
        QDir().mkpath(home + "/run");
        QFile::setPermissions(home + "/run",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString defaultsPath() const { return home + "/.config/Quintora/Quintora.plist"; }

    QString home;

private:
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(LaunchEndToEnd, FreshHomeShowsTheStartUpWindowAndSigtermQuitsCleanly)
{
    QuintoraProcess app(home);
    app.start();
    ASSERT_TRUE(app.waitForLog("launch finished")) << app.log().toStdString();
    EXPECT_TRUE(app.log().contains("showing the start-up window")) << app.log().toStdString();
    app.terminate();
    ASSERT_TRUE(app.finish());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(app.log().contains("terminated")) << app.log().toStdString();
    UserDefaults stored(defaultsPath());
    const QVariant flag = stored.objectForKey("DIDizeZozi_defaultQualityModulationFlag");
    EXPECT_EQ(flag.typeId(), QMetaType::Bool);
    EXPECT_FALSE(flag.toBool());
}

// The web engine Mermaid renders in comes with its plugin, on the first Mermaid build: a launch
// that builds no Mermaid text maps neither.
TEST_F(LaunchEndToEnd, ALaunchLoadsNoWebEngine)
{
    QuintoraProcess app(home);
    app.start();
    ASSERT_TRUE(app.waitForLog("launch finished")) << app.log().toStdString();
    const QString maps = app.mappedLibraries();
    EXPECT_TRUE(maps.contains("libQt6Core")) << maps.toStdString();
    EXPECT_FALSE(maps.contains("WebEngine")) << maps.toStdString();
    EXPECT_FALSE(maps.contains("libqnt_mermaid")) << maps.toStdString();
    app.terminate();
    ASSERT_TRUE(app.finish());
}

// What only uploading, layout or the news need is opened by its first use: a launch maps none
// of it.
TEST_F(LaunchEndToEnd, ALaunchLoadsNoLibraryItDoesNotUse)
{
    QuintoraProcess app(home);
    app.start();
    ASSERT_TRUE(app.waitForLog("launch finished")) << app.log().toStdString();
    const QString maps = app.mappedLibraries();
    EXPECT_TRUE(maps.contains("libQt6Core")) << maps.toStdString();
    for (const char *library : {"libcurl", "libssl.", "libcrypto.", "libgnutls", "libldap",
                                "libgvc", "libcgraph", "libQt6Network", "libkrb5", "libproxy"})
        EXPECT_FALSE(maps.contains(QLatin1String(library))) << library;
    app.terminate();
    ASSERT_TRUE(app.finish());
}

TEST_F(LaunchEndToEnd, SettingAtZeroKeepsTheStartUpWindowClosedAtLaunchButARelaunchShowsIt)
{
    {
        UserDefaults defaults(defaultsPath());
        defaults.setInteger(0, "QntShowStyleSchooserAfterStart");
        ASSERT_TRUE(defaults.synchronize());
    }
    QuintoraProcess app(home);
    app.start();
    ASSERT_TRUE(app.waitForLog("launch finished")) << app.log().toStdString();
    EXPECT_FALSE(app.log().contains("showing the start-up window")) << app.log().toStdString();
    // Nothing is on screen and there is no menu bar: starting it again brings a window.
    QuintoraProcess relaunch(home);
    relaunch.start();
    ASSERT_TRUE(relaunch.finish());
    EXPECT_EQ(relaunch.exitCode(), 0);
    EXPECT_TRUE(relaunch.log().contains("to the running instance")) << relaunch.log().toStdString();
    EXPECT_TRUE(app.waitForLog("showing the start-up window")) << app.log().toStdString();
    app.terminate();
    ASSERT_TRUE(app.finish());
    EXPECT_EQ(app.exitCode(), 0);
}

TEST_F(LaunchEndToEnd, SecondInstanceHandsItsUrlToTheFirstAndBadUrlsAreIgnored)
{
    const QString docs = home + "/My Docs";
    QDir().mkpath(docs + "/Folder.quintora");
    const QString document = docs + "/My Diagram.quintora";
    QFile(document).open(QIODevice::WriteOnly);
    QFile(docs + "/notes.txt").open(QIODevice::WriteOnly);
    const QString base = "quintora://" + QString::fromLatin1(QUrl::toPercentEncoding(docs, "/"));

    QuintoraProcess first(home);
    first.start();
    ASSERT_TRUE(first.waitForLog("launch finished")) << first.log().toStdString();

    const auto forward = [&](const QString &url) {
        QuintoraProcess second(home);
        second.start({url});
        EXPECT_TRUE(second.finish());
        EXPECT_EQ(second.exitCode(), 0) << second.log().toStdString();
        EXPECT_TRUE(second.log().contains("to the running instance")) << second.log().toStdString();
    };
    forward(base + "/My%20Diagram.quintora");
    EXPECT_TRUE(first.waitForLog("opening the document " + document)) << first.log().toStdString();

    forward(base + "/Folder.quintora");
    EXPECT_TRUE(first.waitForLog("it is a folder")) << first.log().toStdString();
    forward(base + "/Missing.quintora");
    EXPECT_TRUE(first.waitForLog("there is no such file")) << first.log().toStdString();
    forward(base + "/notes.txt");
    EXPECT_TRUE(first.waitForLog("it is not a Quintora document")) << first.log().toStdString();
    forward("quintora:///tmp/%FF%FE.quintora");
    EXPECT_TRUE(first.waitForLog("does not decode as UTF-8")) << first.log().toStdString();
    EXPECT_EQ(first.log().count("opening the document"), 1);

    EXPECT_TRUE(first.isRunning());
    first.terminate();
    ASSERT_TRUE(first.finish());
    EXPECT_EQ(first.exitCode(), 0);
}

// A file manager opening many selected files starts a launch for each, all at once, while the
// running instance is busy: every launch hands its document over and ends, and the running
// instance opens them all.
TEST_F(LaunchEndToEnd, EveryLaunchOfABurstHandsItsDocumentToTheRunningInstance)
{
    constexpr int kLaunches = 40;
    QStringList documents;
    for (int i = 0; i < kLaunches; ++i) {
        documents << home + QStringLiteral("/Plan %1.quintora").arg(i);
        VRDrawingDocument maker;
        QString error;
        ASSERT_TRUE(maker.writeToURL(documents.last(), &error)) << error.toStdString();
    }
    const QString trigger = home + "/trigger";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", QStringLiteral(QNT_CRASH_TRIGGER_LIBRARY));
    env.insert("QNT_CRASH_TRIGGER", trigger);
    QuintoraProcess first(home, env);
    first.start();
    ASSERT_TRUE(first.waitForLog("launch finished")) << first.log().toStdString();
    {
        QFile busy(trigger);
        ASSERT_TRUE(busy.open(QIODevice::WriteOnly));
        busy.write("busy-4000");
    }
    ASSERT_TRUE(first.waitForLog("crash trigger: busy")) << first.log().toStdString();

    std::vector<std::unique_ptr<QuintoraProcess>> launches;
    for (const QString &document : std::as_const(documents)) {
        launches.push_back(std::make_unique<QuintoraProcess>(home));
        launches.back()->start({document});
    }
    for (const auto &launch : launches) {
        ASSERT_TRUE(launch->finish()) << launch->log().toStdString();
        EXPECT_EQ(launch->exitCode(), 0) << launch->log().toStdString();
        EXPECT_TRUE(launch->log().contains("to the running instance"))
            << launch->log().toStdString();
    }
    for (const QString &document : std::as_const(documents))
        EXPECT_TRUE(first.waitForLog("opening the document " + document))
            << first.log().toStdString();
    EXPECT_FALSE(first.log().contains("is open elsewhere")) << first.log().toStdString();
    first.terminate();
    ASSERT_TRUE(first.finish());
    EXPECT_EQ(first.exitCode(), 0);
}

// A file that cannot be opened, named at launch, puts its error box up before the event loop
// runs. A termination signal still ends the program promptly, and so does every later one.
TEST_F(LaunchEndToEnd, TerminationSignalsEndTheProgramWhileALaunchTimeErrorBoxIsUp)
{
    const QString empty = home + "/Empty.quintora";
    QFile(empty).open(QIODevice::WriteOnly);
    QFile garbage(home + "/Garbage.quintora");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, '\x9c'));
    garbage.close();
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        QuintoraProcess app(home);
        app.start({empty, garbage.fileName()});
        ASSERT_TRUE(app.waitForLog("The file is empty")) << app.log().toStdString();
        // The box is up (or coming up) now.
        QThread::msleep(300);
        app.signal(signalNumber);
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(app.finish(10000)) << app.log().toStdString();
        EXPECT_LT(timer.elapsed(), 6000);
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0) << app.log().toStdString();
        EXPECT_TRUE(app.log().contains("terminated")) << app.log().toStdString();
    }
}

// Writes cut short by a kill leave temporary files; the next launch removes those beside the
// documents it knows of and in its own folders, and leaves every other file alone.
TEST_F(LaunchEndToEnd, ALaunchRemovesItsOwnLeftoverTemporaryFilesAndNothingElse)
{
    const QString docs = home + "/Docs";
    const QString elsewhere = home + "/Elsewhere";
    const QString autosave = home + "/.local/share/Quintora/Autosave";
    for (const QString &folder : {docs, elsewhere, autosave})
        ASSERT_TRUE(QDir().mkpath(folder));
    const auto make = [](const QString &path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"format\":");
    };
    const QString document = docs + "/Plan.quintora";
    make(document);
    {
        UserDefaults defaults(defaultsPath());
        defaults.setObject(QVariant(QStringList{document}), "QntRecentDocumentPaths");
        ASSERT_TRUE(defaults.synchronize());
    }
    const QStringList leftovers{docs + "/.Plan.quintora.k3Jq9Z.quintora-partial",
                                autosave + "/.1b2c.quintora.Ab12Cd.quintora-partial",
                                home + "/.config/Quintora/.Quintora.plist.x9x9x9.quintora-partial"};
    const QStringList others{docs + "/Plan.quintora.backup",
                             docs + "/.Other.quintora.k3Jq9Z.quintora-partial",
                             elsewhere + "/.Plan.quintora.k3Jq9Z.quintora-partial",
                             docs + "/.Plan.quintora.k3J.quintora-partial"};
    for (const QString &path : leftovers + others)
        make(path);

    QuintoraProcess app(home);
    app.start();
    ASSERT_TRUE(app.waitForLog("launch finished")) << app.log().toStdString();
    for (const QString &path : leftovers) {
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
        EXPECT_TRUE(app.log().contains("removed the leftover temporary file " + path))
            << app.log().toStdString();
    }
    for (const QString &path : others)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFile::exists(document));
    app.terminate();
    ASSERT_TRUE(app.finish());
    EXPECT_EQ(app.exitCode(), 0);
}

TEST_F(LaunchEndToEnd, DamagedSettingsFileIsSetAsideAndFactoryValuesApply)
{
    QDir().mkpath(home + "/.config/Quintora");
    {
        QFile damaged(defaultsPath());
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(
            "<?xml version=\"1.0\"?><plist><dict><key>QntShowStyleSchooserAfterStart</key><integ");
    }
    QuintoraProcess app(home);
    app.start();
    ASSERT_TRUE(app.waitForLog("launch finished")) << app.log().toStdString();
    EXPECT_TRUE(app.log().contains("set it aside")) << app.log().toStdString();
    EXPECT_TRUE(app.log().contains("showing the start-up window")) << app.log().toStdString();
    app.terminate();
    ASSERT_TRUE(app.finish());
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_EQ(QDir(home + "/.config/Quintora")
                  .entryList({"Quintora.plist.corrupt-*"}, QDir::Files)
                  .size(),
              1);
    EXPECT_EQ(UserDefaults(defaultsPath())
                  .objectForKey("DIDizeZozi_defaultQualityModulationFlag")
                  .typeId(),
              QMetaType::Bool);
}

// A launch that finds damaged files sets them aside and says so, once: the settings file, a
// shipped notation (put back from the bundle), an imported notation and the image bank (neither
// has a copy to put back).
TEST_F(LaunchEndToEnd, DamagedSettingsAndNotationsAreSetAsideAndTheUserIsTold)
{
    const QString notations = home + "/.local/share/Quintora/Notations";
    const QString bundle = QStringLiteral(QNT_BIN_DIR "/../share/quintora/Notations");
    QDir().mkpath(home + "/.config/Quintora");
    {
        QFile damaged(defaultsPath());
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("<?xml version=\"1.0\"?><plist><dict><key>Qnt");
    }
    // Sound headers, damaged pages: SQLite opens them and only a check finds the damage.
    const auto damagedCopy = [](const QString &from, const QString &to) {
        QFile source(from);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << from.toStdString();
        QByteArray bytes = source.readAll();
        ASSERT_GT(bytes.size(), 3 * 4096);
        bytes.replace(4096, 2 * 4096, QByteArray(2 * 4096, 'Z'));
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile target(to);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write(bytes);
    };
    const QString flowChart = notations + "/FlowChart/FlowChart.db";
    const QString imported = notations + "/Imported/Mine.db";
    const QString imageBank = notations + "/ImageBank/imagebank.db";
    damagedCopy(bundle + "/FlowChart/FlowChart.db", flowChart);
    damagedCopy(bundle + "/FlowChart/FlowChart.db", imported);
    damagedCopy(bundle + "/FlowChart/FlowChart.db", imageBank);

    QuintoraProcess app(home);
    app.start();
    ASSERT_TRUE(app.waitForLog("launch finished")) << app.log().toStdString();
    const QStringList told{
        "The damaged settings file was kept as “" + home
            + "/.config/Quintora/Quintora.plist.corrupt-",
        "The notation “FlowChart.db” in “" + notations
            + "/FlowChart” was damaged and could not be read. The damaged file was kept as "
              "“FlowChart.db.damaged”. The notation that comes with Quintora was put back",
        "The notation “Mine.db” in “" + notations
            + "/Imported” was damaged and could not be read. The damaged file was kept as "
              "“Mine.db.damaged”. There is no copy of it to put back",
        "The image bank “imagebank.db” in “" + notations
            + "/ImageBank” was damaged and could not be read. The damaged file was kept as "
              "“imagebank.db.damaged”. A new, empty image bank was made",
    };
    for (const QString &message : told)
        EXPECT_TRUE(app.waitForLog(message)) << app.log().toStdString();
    app.terminate();
    ASSERT_TRUE(app.finish());
    EXPECT_EQ(app.exitCode(), 0);
    for (const QString &path : {flowChart, imported, imageBank})
        EXPECT_TRUE(QFile::exists(path + ".damaged")) << path.toStdString();
    EXPECT_FALSE(QFile::exists(imported));
    for (const QString &path : {flowChart, imageBank}) {
        FMDatabase db(path);
        ASSERT_TRUE(db.openReadOnly()) << path.toStdString();
        EXPECT_TRUE(QntNotation::checkDatabase(db).isEmpty()) << path.toStdString();
    }

    // Told once: the next launch finds nothing to set aside.
    QuintoraProcess again(home);
    again.start();
    ASSERT_TRUE(again.waitForLog("launch finished")) << again.log().toStdString();
    QThread::msleep(500);
    again.terminate();
    ASSERT_TRUE(again.finish());
    EXPECT_FALSE(again.log().contains("was damaged")) << again.log().toStdString();
    EXPECT_FALSE(again.log().contains("settings could not be read")) << again.log().toStdString();
}

// A damaged style library is set aside as the settings are, each one kept, and the user is told
// where; a notation database of a newer version is left where it is and told of once, by name.
TEST_F(LaunchEndToEnd, ADamagedStyleLibraryAndANewerNotationAreTold)
{
    const QString styles = home + "/.local/share/Quintora/Styles";
    const QString library = styles + "/Registry.styles";
    const QString newer = home + "/.local/share/Quintora/Notations/Imported/Future.db";
    QDir().mkpath(styles);
    QDir().mkpath(QFileInfo(newer).absolutePath());
    ASSERT_TRUE(QFile::copy(
        QStringLiteral(QNT_BIN_DIR "/../share/quintora/Notations/FlowChart/FlowChart.db"), newer));
    QFile::setPermissions(newer, QFile::ReadOwner | QFile::WriteOwner);
    {
        FMDatabase db(newer);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.setUserVersion(999));
    }
    const auto damage = [&library](const QByteArray &text) {
        QFile file(library);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        damage(round == 0 ? "{\"format\":\"quintora.styles\",\"vers" : "not a library at all");
        QuintoraProcess app(home);
        app.start();
        ASSERT_TRUE(app.waitForLog("launch finished")) << app.log().toStdString();
        EXPECT_TRUE(app.waitForLog("Your style library could not be read, so Quintora started "
                                   "with its standard styles. The damaged library was kept as “"
                                   + library + ".corrupt-"))
            << app.log().toStdString();
        const QString told = "The notation “Future.db” in “" + QFileInfo(newer).absolutePath()
                             + "” was made by a newer version of Quintora";
        if (round == 0) {
            EXPECT_TRUE(app.waitForLog(told)) << app.log().toStdString();
        }
        app.terminate();
        ASSERT_TRUE(app.finish());
        EXPECT_EQ(app.exitCode(), 0);
        if (round == 1) {
            EXPECT_FALSE(app.log().contains(told)) << app.log().toStdString();
        }
        EXPECT_EQ(QDir(styles).entryList({"Registry.styles.corrupt-*"}, QDir::Files).size(),
                  round + 1);
        EXPECT_TRUE(QFile::exists(newer));
    }
}

// Two copies of the program in two logins (each with its own home) and one document: the first
// locks it, the second is told it is open elsewhere; once the first has ended, its lock is stale
// and a third opens the document without a word.
TEST_F(LaunchEndToEnd, ADocumentOpenInAnotherLoginIsOfferedReadOnly)
{
    const QString shared = home + "/Shared";
    QDir().mkpath(shared);
    const QString document = shared + "/Plan.quintora";
    {
        VRDrawingDocument maker;
        QString error;
        ASSERT_TRUE(maker.writeToURL(document, &error)) << error.toStdString();
    }
    const QString lock = shared + "/.Plan.quintora.quintora-lock";
    const auto otherHome = [this](const QString &name) {
        const QString path = home + "/../" + name;
        QDir().mkpath(path + "/run");
        QFile::setPermissions(path + "/run",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return QDir::cleanPath(path);
    };

    QuintoraProcess first(home);
    first.start({document});
    ASSERT_TRUE(first.waitForLog("launch finished")) << first.log().toStdString();
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(lock) && timer.elapsed() < kTimeoutMs)
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(lock));

    QuintoraProcess second(otherHome("second"));
    second.start({document});
    EXPECT_TRUE(second.waitForLog("the document " + document + " is open elsewhere"))
        << second.log().toStdString();
    second.terminate();
    ASSERT_TRUE(second.finish());
    EXPECT_TRUE(QFile::exists(lock)) << "the second copy took the first one's lock";

    first.kill();
    ASSERT_TRUE(QFile::exists(lock));
    QuintoraProcess third(otherHome("third"));
    third.start({document});
    ASSERT_TRUE(third.waitForLog("launch finished")) << third.log().toStdString();
    EXPECT_TRUE(third.waitForLog("replacing the stale lock")) << third.log().toStdString();
    EXPECT_FALSE(third.log().contains("is open elsewhere")) << third.log().toStdString();
    third.terminate();
    ASSERT_TRUE(third.finish());
}

// ---- under a real X server with a window manager ----------------------------------------------
// The user's roads that depend on the window system: keys and clicks reach the real binary
// through xdotool, the window manager (openbox) frames and stacks the windows, and xprop tells
// the stacking order.

namespace {

QByteArray fileChecksum(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

using qnt::test::XSession;

class XSessionEndToEnd : public LaunchEndToEnd
{
protected:
    void SetUp() override
    {
        LaunchEndToEnd::SetUp();
        ASSERT_TRUE(m_x.isUp()) << "Xvfb and openbox are needed (scripts/install-deps.sh) "
                                << m_x.display().toStdString() << " "
                                << m_x.managerOutput().toStdString();
        document = home + "/Plan.quintora";
        VRDrawingDocument drawing;
        auto *layer = drawing.drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
        ASSERT_NE(layer, nullptr);
        layer->addObject(VRDrawableShape::shapeWithRect(QRectF(100, 100, 200, 100)));
        QString error;
        ASSERT_TRUE(drawing.writeToURL(document, &error)) << error.toStdString();
        saved = fileChecksum(document);
        // The tool palette was open in the last session, so it opens with the document.
        UserDefaults defaults(defaultsPath());
        defaults.setBool(true, "kQntToolPaletteIsVisible");
        ASSERT_TRUE(defaults.synchronize());
    }

    std::unique_ptr<QuintoraProcess> launch(const QStringList &arguments = {},
                                            const QProcessEnvironment &extra = {})
    {
        QProcessEnvironment env = m_x.environment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("QNT_AUTOSAVE_DELAY", "0.3");
        env.insert(extra);
        auto app = std::make_unique<QuintoraProcess>(home, env);
        app->start(arguments);
        return app;
    }

    QStringList recoveryCopies() const
    {
        return QDir(home + "/.local/share/Quintora/Autosave").entryList(QDir::Files);
    }

    // A click in the middle of the drawing, away from the library and the inspector column.
    void clickDrawing(const QString &window) { m_x.click(window, 700, 500); }

    XSession m_x;
    QString document;
    QByteArray saved;
};

} // namespace

TEST_F(XSessionEndToEnd, AfterAKillBetweenEditAndSaveTheEditsComeBackMarkedAndOnlySaveWritesTheFile)
{
    auto app = launch({document});
    const QString window = m_x.waitForWindow("^Plan — Quintora$");
    ASSERT_FALSE(window.isEmpty()) << app->log().toStdString();
    clickDrawing(window);
    m_x.keys(window, {"ctrl+a", "ctrl+x"});
    ASSERT_TRUE(app->waitForLog("autosaved Plan")) << app->log().toStdString();
    EXPECT_EQ(m_x.waitForWindow("^Plan\\* — Quintora$"), window);
    EXPECT_EQ(fileChecksum(document), saved);
    ASSERT_EQ(recoveryCopies().size(), 1);
    const QVariantMap entry =
        UserDefaults(defaultsPath()).arrayForKey("QntOpenDocuments").value(0).toMap();
    EXPECT_EQ(entry.value("path").toString(), document);
    EXPECT_TRUE(entry.value("autosave").toString().endsWith(recoveryCopies().first()));

    app->kill();
    EXPECT_EQ(fileChecksum(document), saved);

    auto again = launch();
    ASSERT_TRUE(again->waitForLog("reopened Plan with its unsaved changes"))
        << again->log().toStdString();
    const QString reopened = m_x.waitForWindow("^Plan\\* — Quintora$");
    ASSERT_FALSE(reopened.isEmpty()) << again->log().toStdString();
    EXPECT_EQ(fileChecksum(document), saved);

    m_x.keys(reopened, {"ctrl+s"});
    EXPECT_FALSE(m_x.waitForWindow("^Plan — Quintora$").isEmpty());
    EXPECT_NE(fileChecksum(document), saved);
    EXPECT_TRUE(recoveryCopies().isEmpty());
    const QByteArray written = fileChecksum(document);

    // Nothing is edited now: Quit asks nothing and keeps the document for the next launch.
    m_x.keys(reopened, {"ctrl+q"});
    ASSERT_TRUE(again->finish());
    EXPECT_EQ(again->exitCode(), 0) << again->log().toStdString();
    EXPECT_EQ(fileChecksum(document), written);
}

// A termination signal that comes while the program is busy for longer than it once waited (a
// nudge of thousands of objects takes seconds) still keeps the edit: the recovery copy is written
// once the GUI thread is free, and the next launch brings the edit back.
TEST_F(XSessionEndToEnd, ASignalWhileTheProgramIsBusyKeepsTheEditForTheNextLaunch)
{
    const QString trigger = home + "/trigger";
    QProcessEnvironment extra;
    extra.insert("LD_PRELOAD", QStringLiteral(QNT_CRASH_TRIGGER_LIBRARY));
    extra.insert("QNT_CRASH_TRIGGER", trigger);
    // No autosave comes first: only the quit writes the recovery copy.
    extra.insert("QNT_AUTOSAVE_DELAY", "600");
    auto app = launch({document}, extra);
    const QString window = m_x.waitForWindow("^Plan — Quintora$");
    ASSERT_FALSE(window.isEmpty()) << app->log().toStdString();
    clickDrawing(window);
    m_x.keys(window, {"ctrl+a", "ctrl+x"});
    ASSERT_FALSE(m_x.waitForWindow("^Plan\\* — Quintora$").isEmpty());
    ASSERT_TRUE(recoveryCopies().isEmpty());

    {
        QFile busy(trigger);
        ASSERT_TRUE(busy.open(QIODevice::WriteOnly));
        busy.write("busy-6500");
    }
    ASSERT_TRUE(app->waitForLog("crash trigger: busy")) << app->log().toStdString();
    QThread::msleep(500);
    app->signal(SIGINT);
    ASSERT_TRUE(app->finish());
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0) << app->log().toStdString();
    EXPECT_TRUE(app->log().contains("autosaved Plan")) << app->log().toStdString();
    EXPECT_EQ(fileChecksum(document), saved);
    EXPECT_EQ(recoveryCopies().size(), 1);
    EXPECT_FALSE(QFile::exists(home + "/.Plan.quintora.quintora-lock"));

    auto again = launch();
    ASSERT_TRUE(again->waitForLog("reopened Plan with its unsaved changes"))
        << again->log().toStdString();
    EXPECT_FALSE(m_x.waitForWindow("^Plan\\* — Quintora$").isEmpty());
    again->terminate();
    ASSERT_TRUE(again->finish());
    EXPECT_EQ(again->exitCode(), 0) << again->log().toStdString();
}

// The recovery copy of a large document takes longer to write than the program gives one that
// makes no progress (shortened here to two seconds): the time counts from the writer's last
// progress, so the copy is written whole and the next launch brings the edit back.
TEST_F(XSessionEndToEnd, ASignalKeepsTheEditOfALargeDocumentForTheNextLaunch)
{
    const QString large = home + "/Large.quintora";
    {
        // A layer of many styled shapes with texts under the layer the user edits.
        VRDrawingDocument drawing;
        drawing.drawing()->undoManager()->disableUndoRegistration();
        auto bulk = std::make_shared<VRObjectDrawingLayer>();
        VRObjectList objects;
        for (int k = 0; k < 60000; ++k) {
            auto shape = VRDrawableShape::shapeWithRect(
                QRectF(20 + (k % 250) * 90.0, 400 + (k / 250) * 70.0, 60, 40));
            shape->setStyle(
                VRStyle::styleWithFillColour(QColor::fromHsv(k % 360, 90, 240), Qt::black, 1.0));
            shape->setString(QStringLiteral("value %1 of the large document").arg(k),
                             QStringLiteral("note"));
            objects.append(shape);
        }
        bulk->addObjectsFromArray(objects);
        drawing.drawing()->insertLayer(bulk, 0, false);
        auto *layer = drawing.drawing()->activeLayerOfClass<VRObjectDrawingLayer>();
        ASSERT_NE(layer, bulk.get());
        layer->addObject(VRDrawableShape::shapeWithRect(QRectF(100, 100, 200, 100)));
        drawing.drawing()->undoManager()->enableUndoRegistration();
        QString error;
        ASSERT_TRUE(drawing.writeToURL(large, &error)) << error.toStdString();
    }
    const QByteArray untouched = fileChecksum(large);
    QProcessEnvironment extra;
    extra.insert("QNT_AUTOSAVE_DELAY", "600");
    extra.insert("QNT_TERMINATION_DEADLINE", "2");
    auto app = launch({large}, extra);
    const QString window = m_x.waitForWindow("^Large — Quintora$");
    ASSERT_FALSE(window.isEmpty()) << app->log().toStdString();
    clickDrawing(window);
    m_x.keys(window, {"ctrl+a", "ctrl+x"});
    ASSERT_FALSE(m_x.waitForWindow("^Large\\* — Quintora$").isEmpty());
    ASSERT_TRUE(recoveryCopies().isEmpty());
    // The edit is drawn and the program idle when the signal comes: only the write is long.
    QThread::msleep(3000);

    app->terminate();
    ASSERT_TRUE(app->finish());
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0) << app->log().toStdString();
    EXPECT_TRUE(app->log().contains("autosaved Large")) << app->log().toStdString();
    EXPECT_EQ(fileChecksum(large), untouched);
    ASSERT_EQ(recoveryCopies().size(), 1);
    EXPECT_GT(
        QFileInfo(home + "/.local/share/Quintora/Autosave/" + recoveryCopies().first()).size(),
        QFileInfo(large).size() / 2);

    auto again = launch();
    ASSERT_TRUE(again->waitForLog("reopened Large with its unsaved changes"))
        << again->log().toStdString();
    EXPECT_FALSE(m_x.waitForWindow("^Large\\* — Quintora$").isEmpty());
    again->terminate();
    ASSERT_TRUE(again->finish());
    EXPECT_EQ(again->exitCode(), 0) << again->log().toStdString();
}

TEST_F(XSessionEndToEnd, MermaidTextTypedAndNeverBuiltComesBackAfterAKillAndIsSaved)
{
    const QString flow = home + "/Flow.quintora";
    {
        VRDrawingDocument drawing;
        drawing.drawing()->setCurrentNotationPath(
            QStringLiteral(QNT_BIN_DIR
                           "/../share/quintora/Notations/CommandDriven/CommandDriven.db"),
            "Command Driven Style");
        QString error;
        ASSERT_TRUE(drawing.writeToURL(flow, &error)) << error.toStdString();
    }
    const QByteArray untouched = fileChecksum(flow);
    auto app = launch({flow});
    const QString window = m_x.waitForWindow("^Flow — Quintora$");
    ASSERT_FALSE(window.isEmpty()) << app->log().toStdString();
    // The commands pane runs along the bottom of the window, under the drawing.
    m_x.click(window, 600, 850);
    m_x.run("xdotool", {"type", "--delay", "20", "graph TD"});
    m_x.keys(window, {"Return"});
    m_x.run("xdotool", {"type", "--delay", "20", "  A-->B"});
    ASSERT_TRUE(app->waitForLog("autosaved Flow")) << app->log().toStdString();
    // The first recovery copy may be written while the last keys still wait in the queue; the
    // edits after it are written by the next one.
    EXPECT_TRUE(m_x.waitFor([&] {
        const QString log = app->log();
        const QString said = QStringLiteral("autosaved Flow to ");
        const qsizetype at = log.lastIndexOf(said);
        const QString copyPath = log.mid(at + said.size()).section(QLatin1Char('\n'), 0, 0);
        VRDrawingDocument copy;
        QString error;
        return at >= 0 && copy.readFromURL(copyPath.trimmed(), &error)
               && copy.drawing()->mermaidSourceText() == "graph TD\n  A-->B";
    })) << app->log().toStdString();
    EXPECT_FALSE(m_x.waitForWindow("^Flow\\* — Quintora$").isEmpty());
    app->kill();
    EXPECT_EQ(fileChecksum(flow), untouched);

    auto again = launch();
    ASSERT_TRUE(again->waitForLog("reopened Flow with its unsaved changes"))
        << again->log().toStdString();
    const QString reopened = m_x.waitForWindow("^Flow\\* — Quintora$");
    ASSERT_FALSE(reopened.isEmpty()) << again->log().toStdString();
    m_x.keys(reopened, {"ctrl+s"});
    EXPECT_FALSE(m_x.waitForWindow("^Flow — Quintora$").isEmpty());
    VRDrawingDocument saved;
    QString error;
    ASSERT_TRUE(saved.readFromURL(flow, &error)) << error.toStdString();
    EXPECT_EQ(saved.drawing()->mermaidSourceText(), "graph TD\n  A-->B");
    m_x.keys(reopened, {"ctrl+q"});
    ASSERT_TRUE(again->finish());
}

// On X, the OpenGL driver (in software, a large part of the process's memory) starts only with
// the web engine that needs it, not with the start-up window.
TEST_F(XSessionEndToEnd, ALaunchStartsNoOpenGLDriver)
{
    auto app = launch();
    ASSERT_TRUE(app->waitForLog("the start-up window is painted")) << app->log().toStdString();
    const QString maps = app->mappedLibraries();
    EXPECT_TRUE(maps.contains("libQt6XcbQpa")) << maps.toStdString();
    for (const char *driver : {"_dri.so", "libGLX_mesa", "libgallium"})
        EXPECT_FALSE(maps.contains(driver)) << driver;
    app->terminate();
    ASSERT_TRUE(app->finish());
}

TEST_F(XSessionEndToEnd, PanelsStayAboveTheDrawingAndClosingTheLastWindowShowsTheStartUpWindow)
{
    auto app = launch({document});
    const QString window = m_x.waitForWindow("^Plan — Quintora$");
    ASSERT_FALSE(window.isEmpty()) << app->log().toStdString();
    // The window's frame, zoom slider included, lies within the screen once the window manager
    // has placed it.
    QRect frame;
    EXPECT_TRUE(m_x.waitFor([&] {
        frame = m_x.frameGeometry(window);
        return QRect(0, 0, 1600, 1000).contains(frame);
    })) << frame.x()
        << "," << frame.y() << " " << frame.width() << "x" << frame.height();

    const QString palette = m_x.waitForWindow("^Tools$");
    ASSERT_FALSE(palette.isEmpty())
        << (app->isRunning() ? "running: " : "ended: ") << app->log().toStdString()
        << " windows: " << m_x.run("xdotool", {"search", "--class", "Quintora"}).toStdString();
    m_x.keys(window, {"alt+w", "o"});
    const QString inspector = m_x.waitForWindow("^Object Inspector$");
    ASSERT_FALSE(inspector.isEmpty()) << app->log().toStdString();

    // The panels follow the clicked window by being mapped again above it: wait for the window
    // manager to have stacked them.
    clickDrawing(window);
    QStringList stack;
    EXPECT_TRUE(m_x.waitFor([&] {
        stack = m_x.stacking();
        const qsizetype drawingAt = stack.indexOf(window);
        return drawingAt >= 0 && stack.indexOf(palette) > drawingAt
               && stack.indexOf(inspector) > drawingAt;
    })) << stack.join(' ').toStdString()
        << " window " << window.toStdString() << " palette " << palette.toStdString()
        << " inspector " << inspector.toStdString();
    EXPECT_EQ(m_x.windows("^Tools$"), QStringList{palette});
    EXPECT_EQ(m_x.windows("^Object Inspector$"), QStringList{inspector});
    // The document window the user clicked keeps the focus; the window manager may tell it a
    // little after it stacked the panels.
    QString active;
    EXPECT_TRUE(m_x.waitFor([&] {
        return (active = m_x.run("xdotool", {"getactivewindow"})) == window;
    })) << active.toStdString()
        << " window " << window.toStdString();

    // Ctrl+W closes the last document window; the start-up window takes over.
    m_x.keys(window, {"ctrl+w"});
    ASSERT_TRUE(m_x.waitForNoWindow("^Plan — Quintora$"));
    const QString startUp = m_x.waitForWindow("^New Drawing — Quintora$");
    ASSERT_FALSE(startUp.isEmpty()) << app->log().toStdString();
    EXPECT_TRUE(app->isRunning());

    // Its own Ctrl+Q quits.
    m_x.keys(startUp, {"ctrl+q"});
    ASSERT_TRUE(app->finish());
    EXPECT_EQ(app->exitCode(), 0) << app->log().toStdString();
    EXPECT_EQ(fileChecksum(document), saved);
}

TEST_F(XSessionEndToEnd, QuittingWithAnEditedDocumentAsksOnceAndCancelKeepsItRunning)
{
    auto app = launch({document});
    const QString window = m_x.waitForWindow("^Plan — Quintora$");
    ASSERT_FALSE(window.isEmpty()) << app->log().toStdString();
    clickDrawing(window);
    m_x.keys(window, {"ctrl+a", "ctrl+x"});
    ASSERT_FALSE(m_x.waitForWindow("^Plan\\* — Quintora$").isEmpty());

    // Cancel (Escape) stops the quit.
    m_x.keys(window, {"ctrl+q"});
    const QString question = m_x.waitForWindow("^Quintora$");
    ASSERT_FALSE(question.isEmpty()) << app->log().toStdString();
    m_x.keys(question, {"Escape"});
    ASSERT_TRUE(m_x.waitForNoWindow("^Quintora$"));
    ASSERT_TRUE(app->waitForLog("quitting was cancelled")) << app->log().toStdString();
    EXPECT_TRUE(app->isRunning());
    EXPECT_EQ(fileChecksum(document), saved);

    // Save (the default button) saves and the application quits without asking again.
    m_x.keys(window, {"ctrl+q"});
    const QString again = m_x.waitForWindow("^Quintora$");
    ASSERT_FALSE(again.isEmpty()) << app->log().toStdString();
    m_x.keys(again, {"Return"});
    ASSERT_TRUE(app->finish());
    EXPECT_EQ(app->exitCode(), 0) << app->log().toStdString();
    EXPECT_NE(fileChecksum(document), saved);
    EXPECT_TRUE(recoveryCopies().isEmpty());
    EXPECT_EQ(app->log().count("quitting was cancelled"), 1);
}
