#pragma once
// The per-user channel that makes Quillet one application: the first process listens on a
// user-only local socket in the runtime directory; a later process hands its files (or a reopen
// request) to it and exits. Messages are length-prefixed JSON, size-limited, and anything that is
// not a well-formed list of file URLs is dropped. Main thread.

#include <QList>
#include <QObject>
#include <QUrl>

class QLocalServer;

namespace quillet {

class SingleInstanceChannel : public QObject {
    Q_OBJECT

public:
    // Messages larger than this are dropped unread.
    static constexpr qint64 maximumMessageBytes = 4 * 1024 * 1024;

    explicit SingleInstanceChannel(QObject* parent = nullptr);
    ~SingleInstanceChannel() override;

    // The socket's path, in the user's runtime directory.
    static QString serverName();

    // Hands the files (none: a reopen request) to a running instance. False when none answers.
    static bool forwardToRunningInstance(const QList<QUrl>& files, int timeoutMs = 1000);

    // Starts listening, replacing a stale socket that nobody answers on.
    bool listen();

    static QByteArray encodeMessage(const QList<QUrl>& files);
    // The files of a message body; none when the body is not a valid message. An empty list
    // means a reopen request.
    static std::optional<QList<QUrl>> decodeMessage(const QByteArray& body);

Q_SIGNALS:
    void openRequested(const QList<QUrl>& files);
    void reopenRequested();

private:
    void acceptConnections();

    QLocalServer* m_server = nullptr;
};

} // namespace quillet
