// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The per-user channel that makes Quillet one application: the first process listens on a
// user-only local socket in the runtime directory; a later process hands its files (or a reopen
// request, or a request for a new window) to it and exits. Launches that start together decide one at a time, under a per-user
// lock file, so exactly one serves. Messages are length-prefixed JSON, size-limited, and anything
// that is not a well-formed list of file URLs is dropped. A bounded number of clients is served
// at once, each for a few seconds; the rest wait in the socket's backlog. The socket is a plain
// Unix one, watched by the event loop: Qt's local sockets would load Qt Network and the dozen
// libraries it brings at every start. Main thread.

#include <QList>
#include <QObject>
#include <QUrl>
#include <utility>

class QSocketNotifier;
class QTimer;

namespace quillet {

class SingleInstanceChannel : public QObject {
    Q_OBJECT

public:
    // Messages larger than this are dropped unread.
    static constexpr qint64 maximumMessageBytes = 4 * 1024 * 1024;
    // A message naming more files is dropped.
    static constexpr int maximumFiles = 10000;
    // Clients served at once; each costs a descriptor and at most one message of memory.
    static constexpr int maximumClients = 16;
    // A client that has not sent a whole message by then is dropped.
    static constexpr int clientTimeoutMs = 3000;
    // How long a later process waits for the running one to take its message.
    static constexpr int forwardTimeoutMs = 1000;

    enum class Role {
        forwarded, // a running instance took the files: this process is done
        serving,   // this process is the one instance and listens
        alone,     // neither: this process runs on its own, without the channel
    };

    explicit SingleInstanceChannel(QObject* parent = nullptr);
    ~SingleInstanceChannel() override;

    // The socket's path, in the user's runtime directory.
    static QString serverName();
    // The lock file that serialises launches, beside the socket.
    static QString lockFileName();

    // What a later process asks of the running one.
    struct Message {
        QList<QUrl> files; // none and no new window: a reopen request
        bool newWindow = false; // the files, or none, in a window of their own
        bool operator==(const Message&) const = default;
    };

    // Hands the files to the running instance, or becomes it: one launch at a time.
    Role forwardOrListen(const QList<QUrl>& files, bool newWindow = false);

    // Hands the files (none: a reopen request) to a running instance. False when none answers.
    static bool forwardToRunningInstance(const QList<QUrl>& files, int timeoutMs = forwardTimeoutMs,
                                         bool newWindow = false);
    // Whether an instance seems to listen, asked without waiting and without sending anything: a
    // hint for work started ahead of forwardOrListen, never the decision.
    static bool runningInstanceListens();

    // Starts listening, replacing a stale socket that nobody answers on; while listening, keeps
    // the socket there (listens again when it is closed or removed).
    bool listen();
    bool isListening() const;
    // Clients being served now, at most maximumClients.
    int clientCount() const { return m_clients; }

    static QByteArray encodeMessage(const QList<QUrl>& files, bool newWindow = false);
    // The request of a message body; none when the body is not a valid message.
    static std::optional<Message> decodeMessage(const QByteArray& body);
    // A message as it travels: its length in four bytes, big-endian, then the message.
    static QByteArray encodeFrame(const QList<QUrl>& files, bool newWindow = false);
    // How many more bytes the frame that `received` begins with needs (0: it is whole); none
    // when its length is over maximumMessageBytes or more than one frame was received.
    static std::optional<qint64> frameBytesWanted(const QByteArray& received);
    // The request of one whole frame; none when the bytes are not exactly one frame of a valid
    // message.
    static std::optional<Message> decodeFrame(const QByteArray& frame);

Q_SIGNALS:
    void openRequested(const QList<QUrl>& files);
    void reopenRequested();
    // The files (maybe none) are to open in a new window.
    void newWindowRequested(const QList<QUrl>& files);

private:
    bool listenOnce();
    void stopListening();
    // Whether the socket in the folder is still the one listened on.
    bool ownsSocketFile() const;
    void acceptConnections();
    void serve(int connection);
    void keepListening();

    int m_listener = -1;
    QSocketNotifier* m_acceptor = nullptr;
    // The socket file as it was made, to tell it from one removed or replaced since.
    std::pair<quint64, quint64> m_socketFile; // device and inode
    QTimer* m_watchdog = nullptr;
    int m_clients = 0;
};

} // namespace quillet
