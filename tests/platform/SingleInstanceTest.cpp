#include "platform/SingleInstance.h"

#include "platform/BackgroundWork.h"

#include "common/ScopedEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Blocks this thread (no events run) until the condition holds or the time is up.
bool blockUntil(const std::function<bool()> &condition, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A socket file nobody listens on, as an instance that died leaves it.
void makeStaleSocket(const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
}

} // namespace

TEST(SingleInstance, NameComesFromTheRuntimeFolder)
{
    EXPECT_EQ(SingleInstance::serverName(),
              qEnvironmentVariable("XDG_RUNTIME_DIR") + "/quintora-instance");
    const qnt::test::ScopedEnvironmentVariable unset("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(SingleInstance::serverName(), QDir::homePath() + "/.quintora-instance");
}

TEST(SingleInstance, SecondInstanceHandsItsMessagesToTheFirst)
{
    SingleInstance first;
    ASSERT_TRUE(first.listen());
    QStringList received;
    QObject::connect(&first, &SingleInstance::messageReceived,
                     [&](const QString &m) { received << m; });

    SingleInstance second;
    EXPECT_FALSE(second.listen());
    EXPECT_EQ(QFileInfo(SingleInstance::serverName()).permissions()
                  & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              0);

    // The sender blocks, so it runs on another thread while this one serves.
    std::atomic<int> result{-1};
    QThread *sender = QThread::create([&] {
        result =
            SingleInstance::sendToRunningInstance({"quintora:///tmp/My%20Diagram.quintora", "ü"})
                ? 1
                : 0;
    });
    sender->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.load() != -1; }, 10000));
    sender->wait();
    delete sender;
    EXPECT_EQ(result.load(), 1);
    // Answered on the server's own thread; the messages follow on this one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, 10000));
    EXPECT_EQ(received, (QStringList{"quintora:///tmp/My%20Diagram.quintora", "ü"}));
}

TEST(SingleInstance, NothingListeningMeansNoRunningInstance)
{
    EXPECT_FALSE(SingleInstance::sendToRunningInstance({"x"}, 200));
}

// With no thread to serve the socket the instance does not listen, and leaves no socket for a
// later launch to wait on; once a thread can be made, it listens.
TEST(SingleInstance, WithNoThreadToServeItNoSocketIsLeft)
{
    SingleInstance instance;
    {
        const BackgroundWork::NoThreadsForTesting noThreads;
        EXPECT_FALSE(instance.listen());
        EXPECT_FALSE(instance.isListening());
    }
    EXPECT_FALSE(QFileInfo::exists(SingleInstance::socketPath(SingleInstance::serverName())));
    EXPECT_FALSE(SingleInstance::sendToRunningInstance({"x"}, 200));
    EXPECT_TRUE(instance.listen());
}

TEST(SingleInstance, StaleSocketIsTakenOver)
{
    // A socket file left behind by an instance that died.
    const QString name = SingleInstance::serverName();
    {
        QLocalServer dead;
        ASSERT_TRUE(dead.listen(name));
        dead.setProperty("keep", true);
        // Closing normally removes the file; recreate one to stand for a crash.
    }
    QFile stale(name);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance instance;
    EXPECT_TRUE(instance.listen());
}

// Whatever another process sends that is no message (cut short, too long, not a list of texts)
// is dropped, and the instance still hears the next one.
TEST(SingleInstance, JunkIsDroppedAndTheNextMessageStillArrives)
{
    SingleInstance first;
    ASSERT_TRUE(first.listen());
    QStringList received;
    QObject::connect(&first, &SingleInstance::messageReceived,
                     [&](const QString &m) { received << m; });
    const QByteArray junks[] = {
        QByteArray("\x00\x00", 2),
        QByteArray("\xff\xff\xff\xff", 4),
        QByteArray("\x00\x00\x00\x04"
                   "abcd",
                   8),
    };
    for (const QByteArray &junk : junks) {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::socketPath(SingleInstance::serverName()));
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(junk);
        ASSERT_TRUE(socket.waitForBytesWritten(2000));
        QTest::qWait(20);
        socket.disconnectFromServer();
        QTest::qWait(20);
    }
    EXPECT_TRUE(received.isEmpty());

    std::atomic<int> result{-1};
    QThread *sender =
        QThread::create([&] { result = SingleInstance::sendToRunningInstance({"after"}) ? 1 : 0; });
    sender->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.load() != -1; }, 10000));
    sender->wait();
    delete sender;
    EXPECT_EQ(result.load(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 10000));
    EXPECT_EQ(received, QStringList{"after"});
}

// The running instance answers a launch at once, even while its GUI thread is busy (opening the
// documents of the launches before, say): the launch does not give up and start on its own.
TEST(SingleInstance, ALaunchIsAnsweredWhileTheGuiThreadIsBusy)
{
    SingleInstance first;
    ASSERT_TRUE(first.listen());
    QStringList received;
    QObject::connect(&first, &SingleInstance::messageReceived,
                     [&](const QString &m) { received << m; });
    std::atomic<int> result{-1};
    std::thread sender(
        [&] { result = SingleInstance::sendToRunningInstance({"/tmp/a.quintora"}) ? 1 : 0; });
    // This thread runs no event while the launch waits for its answer.
    EXPECT_TRUE(blockUntil([&] { return result.load() != -1; }, std::chrono::seconds(20)));
    sender.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_TRUE(received.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 10000));
    EXPECT_EQ(received, QStringList{"/tmp/a.quintora"});
}

// A file manager opening 40 files starts 40 launches at once: every one hands its file over.
TEST(SingleInstance, EveryLaunchOfABurstHandsItsFileOver)
{
    SingleInstance first;
    ASSERT_TRUE(first.listen());
    QStringList received;
    QObject::connect(&first, &SingleInstance::messageReceived,
                     [&](const QString &m) { received << m; });
    constexpr int kLaunches = 40;
    std::atomic<int> answered{0};
    std::atomic<int> done{0};
    std::vector<std::thread> launches;
    for (int i = 0; i < kLaunches; ++i)
        launches.emplace_back([&, i] {
            if (SingleInstance::sendToRunningInstance({QStringLiteral("/tmp/%1.quintora").arg(i)}))
                ++answered;
            ++done;
        });
    EXPECT_TRUE(blockUntil([&] { return done.load() == kLaunches; }, std::chrono::seconds(60)));
    for (std::thread &launch : launches)
        launch.join();
    EXPECT_EQ(answered.load(), kLaunches);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() == kLaunches; }, 10000));
    QStringList expected;
    for (int i = 0; i < kLaunches; ++i)
        expected << QStringLiteral("/tmp/%1.quintora").arg(i);
    received.sort();
    expected.sort();
    EXPECT_EQ(received, expected);
}

// A launch that finds the socket of an instance that died knows at once that nobody is there,
// and of several launches that find it at once, one becomes the instance.
TEST(SingleInstance, ADeadInstanceIsKnownAtOnceAndOneLaunchTakesItsPlace)
{
    const QString path = SingleInstance::socketPath(SingleInstance::serverName());
    makeStaleSocket(path);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SingleInstance::sendToRunningInstance({"x"}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    constexpr int kLaunches = 8;
    std::atomic<int> listening{0};
    std::atomic<int> decided{0};
    std::atomic<bool> finish{false};
    std::vector<std::thread> launches;
    for (int i = 0; i < kLaunches; ++i)
        launches.emplace_back([&] {
            SingleInstance instance;
            if (instance.listen())
                ++listening;
            ++decided;
            while (!finish)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    EXPECT_TRUE(blockUntil([&] { return decided.load() == kLaunches; }, std::chrono::seconds(60)));
    finish = true;
    for (std::thread &launch : launches)
        launch.join();
    EXPECT_EQ(listening.load(), 1);
}

// An instance that stops listening (it is quitting) takes no more messages: a later launch finds
// nobody and becomes the instance itself, and the old one, ending after it, leaves the new
// one's socket in place.
TEST(SingleInstance, AnInstanceThatStopsListeningLeavesTheNameToALaterLaunch)
{
    auto quitting = std::make_unique<SingleInstance>();
    ASSERT_TRUE(quitting->listen());
    QStringList received;
    QObject::connect(quitting.get(), &SingleInstance::messageReceived,
                     [&](const QString &m) { received << m; });
    quitting->stopListening();
    EXPECT_FALSE(quitting->isListening());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SingleInstance::sendToRunningInstance({"/tmp/late.quintora"}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    SingleInstance later;
    ASSERT_TRUE(later.listen());
    quitting.reset();
    EXPECT_TRUE(QFileInfo::exists(SingleInstance::socketPath(SingleInstance::serverName())));
    std::atomic<int> result{-1};
    std::thread sender([&] { result = SingleInstance::sendToRunningInstance({"/tmp/b"}) ? 1 : 0; });
    EXPECT_TRUE(blockUntil([&] { return result.load() != -1; }, std::chrono::seconds(20)));
    sender.join();
    EXPECT_EQ(result.load(), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.isEmpty());
}
