#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// Keeps one running instance per user session: the first instance listens on a local socket
// named from XDG_RUNTIME_DIR (else HOME); a later instance hands its arguments (for example
// quintora:// URLs) to it and ends. A Unix domain socket of our own: nothing of a network
// library is needed at launch. The socket is served on a thread of its own, so a launch is
// answered at once even while the GUI thread is busy (opening the documents of earlier
// launches, say); the messages reach the GUI thread in the order they came.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // How long a launch waits for an instance that is there but slow to answer. One that is
    // not there at all (nobody listens on the socket) is known at once.
    static constexpr int kAnswerTimeoutMs = 30000;

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket used by the instances of this user session: a path, or a bare name for a
    // socket in the temporary folder (see socketPath()).
    static QString serverName();
    // The file system path of the socket a server name stands for.
    static QString socketPath(const QString &name);

    // Hands the messages to a running instance; true when it acknowledged them. False at once
    // when no instance listens, else once the time is up.
    static bool sendToRunningInstance(const QStringList &messages,
                                      int timeoutMs = kAnswerTimeoutMs);

    // Starts listening (taking over a stale socket left by an instance that died); false when
    // another instance is listening or the socket cannot be made.
    bool listen();
    bool isListening() const;
    // Stops taking messages and removes the socket, so a later launch starts an instance of its
    // own instead of handing its documents to one that is quitting. Messages taken before are
    // still delivered. listen() may start again.
    void stopListening();

signals:
    // One message of another instance, in the order sent; on the GUI thread.
    void messageReceived(const QString &message);

private:
    class Server;

    bool bindTo(const QString &path);
    void deliver(const QStringList &messages);

    QString m_path;
    // The socket file this instance made, told apart from one a later instance made there.
    quint64 m_socketDevice = 0;
    quint64 m_socketInode = 0;
    std::unique_ptr<Server> m_server;
};
