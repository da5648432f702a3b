#include "platform/SingleInstance.h"

#include "platform/BackgroundWork.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "quintora.instance")

namespace {

// Frames: a 32-bit big-endian length, then a QDataStream of a QStringList. The reply is "OK".
constexpr quint32 kMaximumFrameSize = 1 << 20;
const QByteArray kAcknowledgement = QByteArrayLiteral("OK");
// Room for a burst of launches (a file manager opening many files at once).
constexpr int kBacklog = SOMAXCONN;
// A connection that sends no whole message in this time is dropped.
constexpr auto kConnectionTimeout = std::chrono::seconds(10);

bool addressFor(const QString &path, sockaddr_un &address)
{
    const QByteArray bytes = QFile::encodeName(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (bytes.isEmpty() || size_t(bytes.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

int newSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// Waits until the descriptor is ready for the events or the deadline passes.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, int(qMax<qint64>(deadline.remainingTime(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 && (entry.revents & (events | POLLHUP | POLLERR));
    }
}

enum class Reach {
    Connected,
    Nobody, // no socket, or nobody listens on it: no live instance
    Busy,   // an instance listens but did not take the connection in time
};

// Connects a new socket to the path; the descriptor when connected, else -1.
int connectTo(const QString &path, const QDeadlineTimer &deadline, Reach *reach)
{
    *reach = Reach::Nobody;
    sockaddr_un address;
    if (!addressFor(path, address))
        return -1;
    for (;;) {
        const int fd = newSocket();
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            *reach = Reach::Connected;
            return fd;
        }
        const int error = errno;
        if (error == EINPROGRESS) {
            int result = 0;
            socklen_t length = sizeof result;
            if (waitFor(fd, POLLOUT, deadline)
                && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) == 0 && result == 0) {
                *reach = Reach::Connected;
                return fd;
            }
            ::close(fd);
            *reach = Reach::Busy;
            return -1;
        }
        ::close(fd);
        // A full queue of connections waiting to be taken: the instance is there and busy.
        if (error == EAGAIN || error == EINTR) {
            if (deadline.hasExpired()) {
                *reach = Reach::Busy;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        return -1;
    }
}

bool writeAll(int fd, const QByteArray &bytes, const QDeadlineTimer &deadline)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + written, size_t(bytes.size() - written), MSG_NOSIGNAL);
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

// Held while a launch decides whether it is the instance: two launches that both find a socket
// nobody answers must not both take it over.
class NameLock
{
public:
    explicit NameLock(const QString &socket)
        : m_fd(::open(QFile::encodeName(socket + QStringLiteral(".lock")).constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR))
    {
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~NameLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    NameLock(const NameLock &) = delete;
    NameLock &operator=(const NameLock &) = delete;

private:
    int m_fd;
};

} // namespace

// Takes the connections of later launches on a thread of its own: each whole message is handed
// on, then acknowledged.
class SingleInstance::Server
{
public:
    using Deliver = std::function<void(const QStringList &)>;

    Server(int listeningFd, Deliver deliver)
        : m_fd(listeningFd)
        , m_deliver(std::move(deliver))
    {
        if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
            m_wake[0] = m_wake[1] = -1;
        (void)m_thread.start([this] { run(); });
    }

    // False when no thread could be made to serve the socket.
    bool isServing() const { return m_thread.isStarted(); }

    ~Server()
    {
        const char byte = 0;
        if (m_wake[1] < 0 || ::write(m_wake[1], &byte, 1) != 1)
            m_stop = true;
        m_thread.wait();
        for (const auto &[fd, connection] : m_connections)
            ::close(fd);
        for (int fd : m_wake)
            if (fd >= 0)
                ::close(fd);
        ::close(m_fd);
    }

    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

private:
    struct Connection {
        QByteArray buffer;
        std::chrono::steady_clock::time_point since;
    };

    void run()
    {
        std::vector<pollfd> entries;
        while (!m_stop) {
            entries.clear();
            entries.push_back({m_fd, POLLIN, 0});
            if (m_wake[0] >= 0)
                entries.push_back({m_wake[0], POLLIN, 0});
            for (const auto &[fd, connection] : m_connections)
                entries.push_back({fd, POLLIN, 0});
            const int ready = ::poll(entries.data(), entries.size(), m_wake[0] >= 0 ? 1000 : 100);
            if (ready < 0 && errno != EINTR)
                return;
            if (m_wake[0] >= 0 && entries[1].revents)
                return;
            if (entries[0].revents & POLLIN)
                accept();
            for (size_t i = m_wake[0] >= 0 ? 2 : 1; i < entries.size(); ++i)
                if (entries[i].revents)
                    readFrom(entries[i].fd);
            const auto now = std::chrono::steady_clock::now();
            for (auto it = m_connections.begin(); it != m_connections.end();) {
                if (now - it->second.since > kConnectionTimeout) {
                    ::close(it->first);
                    it = m_connections.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

    void accept()
    {
        for (;;) {
            const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            m_connections[fd] = Connection{{}, std::chrono::steady_clock::now()};
            readFrom(fd);
        }
    }

    void close(int fd)
    {
        m_connections.erase(fd);
        ::close(fd);
    }

    void readFrom(int fd)
    {
        auto it = m_connections.find(fd);
        if (it == m_connections.end())
            return;
        QByteArray &buffer = it->second.buffer;
        bool ended = false;
        for (;;) {
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                buffer.append(chunk, n);
                if (quint32(buffer.size()) > 4 + kMaximumFrameSize)
                    break;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
        quint32 length = 0;
        if (buffer.size() >= 4) {
            QDataStream stream(buffer.left(4));
            stream >> length;
            if (length > kMaximumFrameSize) {
                qCWarning(lcInstance) << "ignoring an oversized message from another instance";
                close(fd);
                return;
            }
        }
        if (buffer.size() < 4 || quint32(buffer.size()) < 4 + length) {
            if (ended)
                close(fd);
            return;
        }
        QStringList messages;
        {
            QDataStream stream(buffer.mid(4, int(length)));
            stream >> messages;
            if (stream.status() != QDataStream::Ok) {
                qCWarning(lcInstance) << "ignoring a malformed message from another instance";
                close(fd);
                return;
            }
        }
        // Handed on before the acknowledgement: a launch that has its answer knows its
        // messages are on their way to the GUI thread.
        m_deliver(messages);
        ::send(fd, kAcknowledgement.constData(), size_t(kAcknowledgement.size()), MSG_NOSIGNAL);
        close(fd);
    }

    const int m_fd;
    const Deliver m_deliver;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::map<int, Connection> m_connections;
    BackgroundWork m_thread;
};

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
{
}

SingleInstance::~SingleInstance()
{
    stopListening();
}

void SingleInstance::stopListening()
{
    if (!m_server)
        return;
    {
        // A launch deciding meanwhile whether it is the instance waits: it then finds the name
        // free and takes it.
        const NameLock lock(m_path);
        // Only the socket this instance made: a later instance may have taken the name over.
        struct stat info {
        };
        const QByteArray path = QFile::encodeName(m_path);
        if (::lstat(path.constData(), &info) == 0 && S_ISSOCK(info.st_mode)
            && quint64(info.st_dev) == m_socketDevice && quint64(info.st_ino) == m_socketInode)
            ::unlink(path.constData());
        // Launches waiting in the queue are refused when the socket closes; they find the name
        // free, as if no instance ran.
        m_server.reset();
    }
}

QString SingleInstance::serverName()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString name = QStringLiteral("/quintora-instance");
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || !QFileInfo(folder).isDir()) {
        folder = QDir::homePath();
        name = QStringLiteral("/.quintora-instance");
    }
    const QString path = QDir::cleanPath(folder) + name;
    // Socket paths are limited to about 107 bytes; a long one becomes a name in the
    // temporary folder, unique per folder.
    if (path.toLocal8Bit().size() < 100)
        return path;
    const QByteArray digest =
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("quintora-%1").arg(QString::fromLatin1(digest.left(16)));
}

QString SingleInstance::socketPath(const QString &name)
{
    if (QDir::isAbsolutePath(name))
        return name;
    return QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/') + name;
}

bool SingleInstance::sendToRunningInstance(const QStringList &messages, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    Reach reach;
    const int fd = connectTo(socketPath(serverName()), deadline, &reach);
    if (fd < 0)
        return false;
    QByteArray payload;
    {
        QDataStream stream(&payload, QIODevice::WriteOnly);
        stream << messages;
    }
    QByteArray frame;
    {
        QDataStream stream(&frame, QIODevice::WriteOnly);
        stream << quint32(payload.size());
    }
    frame += payload;
    QByteArray reply;
    if (writeAll(fd, frame, deadline)) {
        while (reply.size() < kAcknowledgement.size() && waitFor(fd, POLLIN, deadline)) {
            char buffer[16];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                break;
            reply.append(buffer, n);
        }
    }
    ::close(fd);
    return reply.startsWith(kAcknowledgement);
}

bool SingleInstance::listen()
{
    if (m_server)
        return true;
    const QString path = socketPath(serverName());
    const NameLock lock(path);
    if (bindTo(path))
        return true;
    if (errno != EADDRINUSE) {
        qCWarning(lcInstance) << "cannot listen on" << path << ":" << std::strerror(errno);
        return false;
    }
    // Someone answers, or is too busy to take the connection yet: a live instance. Nobody
    // listens: a socket left by a crash.
    Reach reach;
    const int probe = connectTo(path, QDeadlineTimer(2000), &reach);
    if (probe >= 0)
        ::close(probe);
    if (reach != Reach::Nobody)
        return false;
    ::unlink(QFile::encodeName(path).constData());
    if (bindTo(path))
        return true;
    qCWarning(lcInstance) << "cannot listen on" << path << ":" << std::strerror(errno);
    return false;
}

bool SingleInstance::bindTo(const QString &path)
{
    sockaddr_un address;
    if (!addressFor(path, address)) {
        errno = ENAMETOOLONG;
        return false;
    }
    const int fd = newSocket();
    if (fd < 0)
        return false;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(fd, kBacklog) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    // Only this user may hand documents to the running instance.
    if (::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0)
        qCWarning(lcInstance) << "cannot restrict access to" << path;
    struct stat info {
    };
    if (::lstat(address.sun_path, &info) == 0) {
        m_socketDevice = quint64(info.st_dev);
        m_socketInode = quint64(info.st_ino);
    }
    m_path = path;
    m_server = std::make_unique<Server>(fd, [this](const QStringList &messages) {
        QMetaObject::invokeMethod(
            this, [this, messages] { deliver(messages); }, Qt::QueuedConnection);
    });
    if (!m_server->isServing()) {
        // Nobody would answer the later launches, which would wait for their time to be up:
        // the socket goes, and they start instances of their own.
        m_server.reset();
        ::unlink(address.sun_path);
        errno = EAGAIN;
        return false;
    }
    return true;
}

bool SingleInstance::isListening() const
{
    return bool(m_server);
}

void SingleInstance::deliver(const QStringList &messages)
{
    QPointer<SingleInstance> self(this);
    for (const QString &message : messages) {
        emit messageReceived(message);
        if (!self)
            return;
    }
}
