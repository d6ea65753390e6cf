#include "app/SingleInstanceChannel.h"

#include "model/LocalFileURL.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

namespace quillet {

namespace {
constexpr int maximumFiles = 10000;
constexpr int headerBytes = 4;
// Long enough for a launch that is slow to start, short enough that a stuck one is passed by.
constexpr int lockTimeoutMs = 5000;
constexpr int watchdogIntervalMs = 1000;

// The user's runtime folder, which Qt hands out only when it is theirs alone (mode 0700); empty
// when there is none.
QString privateRuntimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

// One that is merely slow to answer is alive too.
bool someoneListensOn(const QString& name)
{
    QLocalSocket probe;
    probe.connectToServer(name);
    return probe.waitForConnected(200) || probe.error() == QLocalSocket::SocketTimeoutError;
}

// Serialises launches. Held with flock(): the system drops it however its holder ends, so no
// stale lock is ever left to judge, and taking it writes nothing (a lock file that is written
// must reach the disk, which on a busy disk delays every start by milliseconds).
class LaunchLock {
public:
    enum class Outcome { taken, busy, unavailable };

    explicit LaunchLock(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
    }
    ~LaunchLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // and with it the lock
    }
    LaunchLock(const LaunchLock&) = delete;
    LaunchLock& operator=(const LaunchLock&) = delete;

    Outcome tryLock(int timeoutMs)
    {
        if (m_fd < 0)
            return Outcome::unavailable;
        QElapsedTimer waited;
        waited.start();
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                return Outcome::unavailable;
            if (waited.elapsed() >= timeoutMs)
                return Outcome::busy;
            QThread::msleep(5);
        }
        return Outcome::taken;
    }

private:
    int m_fd;
};

QByteArray withLengthPrefix(const QByteArray& body)
{
    QByteArray message(headerBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), message.data());
    return message + body;
}
} // namespace

SingleInstanceChannel::SingleInstanceChannel(QObject* parent)
    : QObject(parent)
{
}

SingleInstanceChannel::~SingleInstanceChannel() = default;

QString SingleInstanceChannel::serverName()
{
    QString directory = privateRuntimeFolder();
    if (directory.isEmpty())
        directory = QDir::tempPath();
    return QDir(directory).filePath(QStringLiteral("quillet-%1.socket").arg(getuid()));
}

QString SingleInstanceChannel::lockFileName()
{
    return serverName() + QStringLiteral(".lock");
}

QByteArray SingleInstanceChannel::encodeMessage(const QList<QUrl>& files)
{
    QJsonObject record;
    if (files.isEmpty()) {
        record.insert(QStringLiteral("reopen"), true);
    } else {
        QJsonArray list;
        for (const QUrl& url : files)
            list.append(url.toString(QUrl::FullyEncoded));
        record.insert(QStringLiteral("open"), list);
    }
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

std::optional<QList<QUrl>> SingleInstanceChannel::decodeMessage(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject record = document.object();
    if (record.size() != 1)
        return std::nullopt;
    if (record.value(QStringLiteral("reopen")) == QJsonValue(true))
        return QList<QUrl>{};
    const QJsonValue open = record.value(QStringLiteral("open"));
    if (!open.isArray())
        return std::nullopt;
    const QJsonArray list = open.toArray();
    if (list.isEmpty() || list.size() > maximumFiles)
        return std::nullopt;
    QList<QUrl> files;
    for (const QJsonValue& value : list) {
        if (!value.isString())
            return std::nullopt;
        const QUrl url(value.toString(), QUrl::StrictMode);
        if (!isPlainLocalFileURL(url))
            return std::nullopt;
        files.append(url);
    }
    return files;
}

bool SingleInstanceChannel::forwardToRunningInstance(const QList<QUrl>& files, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(withLengthPrefix(encodeMessage(files)));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

SingleInstanceChannel::Role SingleInstanceChannel::forwardOrListen(const QList<QUrl>& files)
{
    // Probing, removing a stale socket and listening are one step: two launches at the same
    // moment must not both find nobody and both listen.
    LaunchLock lock(lockFileName());
    // A lock that cannot be made at all (an unwritable folder) serialises nothing: go on without.
    const bool mayListen = lock.tryLock(lockTimeoutMs) != LaunchLock::Outcome::busy;
    if (forwardToRunningInstance(files))
        return Role::forwarded;
    return mayListen && listen() ? Role::serving : Role::alone;
}

bool SingleInstanceChannel::listen()
{
    if (!listenOnce())
        return false;
    if (!m_watchdog) {
        m_watchdog = new QTimer(this);
        m_watchdog->setInterval(watchdogIntervalMs);
        connect(m_watchdog, &QTimer::timeout, this, &SingleInstanceChannel::keepListening);
    }
    m_watchdog->start();
    return true;
}

bool SingleInstanceChannel::isListening() const
{
    return m_server && m_server->isListening();
}

bool SingleInstanceChannel::listenOnce()
{
    delete m_server;
    m_server = new QLocalServer(this);
    // In the shared temporary folder the socket needs access bits of its own, which Qt sets by
    // listening in a folder made beside it for the purpose and removed again: on a disk that
    // discards freed blocks, milliseconds at every start. The private folder keeps others out.
    if (privateRuntimeFolder().isEmpty())
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Connections beyond the ones served wait in the kernel's backlog, costing us nothing.
    m_server->setMaxPendingConnections(1);
    const QString name = serverName();
    // Listening would silently take the name over from a live instance: ask first, and remove
    // only a socket that nobody listens on.
    if (someoneListensOn(name))
        return false;
    QLocalServer::removeServer(name);
    if (!m_server->listen(name))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceChannel::acceptConnections);
    return true;
}

void SingleInstanceChannel::keepListening()
{
    // The server closes itself when it runs out of descriptors, and a cleaner may remove the
    // socket: either way later launches would no longer find us.
    if (m_server->isListening() && QFileInfo::exists(m_server->fullServerName()))
        return;
    LaunchLock lock(lockFileName());
    if (lock.tryLock(0) != LaunchLock::Outcome::taken)
        return; // a launch is deciding; look again on the next tick
    if (someoneListensOn(serverName())) {
        // Another instance took over while we were gone; it serves from now on.
        m_watchdog->stop();
        return;
    }
    listenOnce();
}

void SingleInstanceChannel::acceptConnections()
{
    while (m_clients < maximumClients) {
        QLocalSocket* socket = m_server->nextPendingConnection();
        if (!socket)
            return;
        serve(socket);
    }
}

void SingleInstanceChannel::serve(QLocalSocket* socket)
{
    ++m_clients;
    // Qt buffers no more than this; the rest waits in the kernel.
    socket->setReadBufferSize(64 * 1024);
    connect(socket, &QObject::destroyed, this, [this] {
        --m_clients;
        // A slot is free: take the next waiting client.
        QTimer::singleShot(0, this, &SingleInstanceChannel::acceptConnections);
    });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(clientTimeoutMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    auto buffer = std::make_shared<QByteArray>();
    auto handled = std::make_shared<bool>(false);
    auto consume = [this, socket, buffer, handled] {
        if (*handled || !socket->isOpen())
            return;
        // Only what the frame still needs is read, so a client never costs more than its message.
        if (buffer->size() < headerBytes)
            buffer->append(socket->read(headerBytes - buffer->size()));
        if (buffer->size() < headerBytes)
            return;
        const quint32 length = qFromBigEndian<quint32>(buffer->constData());
        if (length > maximumMessageBytes) {
            *handled = true;
            socket->abort();
            socket->deleteLater();
            return;
        }
        const qint64 frame = headerBytes + qint64(length);
        while (buffer->size() < frame && socket->bytesAvailable() > 0)
            buffer->append(socket->read(std::min<qint64>(frame - buffer->size(), 64 * 1024)));
        if (buffer->size() < frame)
            return;
        *handled = true;
        const std::optional<QList<QUrl>> files = decodeMessage(buffer->mid(headerBytes, length));
        buffer->clear();
        socket->disconnectFromServer();
        if (socket->state() == QLocalSocket::UnconnectedState)
            socket->deleteLater();
        if (!files)
            return;
        if (files->isEmpty())
            Q_EMIT reopenRequested();
        else
            Q_EMIT openRequested(*files);
    };
    connect(socket, &QLocalSocket::readyRead, this, consume);
    connect(socket, &QLocalSocket::disconnected, this, consume);
    consume();
}

} // namespace quillet
