// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SingleInstanceChannel.h"

#include "platform/LocalFileURL.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace quillet {

namespace {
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

constexpr int backlog = 64;
constexpr int readChunkBytes = 64 * 1024;

// A descriptor closed with its owner.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    bool isValid() const { return m_fd >= 0; }

private:
    int m_fd;
};

std::optional<sockaddr_un> socketAddress(const QByteArray& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || path.size() >= qsizetype(sizeof(address.sun_path)))
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return address;
}

Descriptor newSocket()
{
    return Descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

enum class Answer { connected, nobody, busy };

// Connects to the socket at `path`. A listener whose backlog stays full for `timeoutMs` is busy:
// alive, but not taking this connection.
Answer connectTo(const QString& path, int timeoutMs, Descriptor& socket)
{
    const std::optional<sockaddr_un> address = socketAddress(QFile::encodeName(path));
    socket = newSocket();
    if (!address || !socket.isValid())
        return Answer::nobody;
    QElapsedTimer waited;
    waited.start();
    while (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN) // no socket there, or nobody listening on it
            return Answer::nobody;
        if (waited.elapsed() >= timeoutMs)
            return Answer::busy;
        QThread::msleep(5);
    }
    return Answer::connected;
}

// One that is merely slow to answer is alive too.
bool someoneListensOn(const QString& name)
{
    Descriptor probe;
    return connectTo(name, 200, probe) != Answer::nobody;
}

// Sends all of `bytes`, giving up when the peer takes nothing for `timeoutMs`.
bool sendAll(int socket, const QByteArray& bytes, int timeoutMs)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = ::send(socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (count > 0) {
            sent += count;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno != EAGAIN)
            return false;
        pollfd writable {socket, POLLOUT, 0};
        const int ready = ::poll(&writable, 1, timeoutMs);
        if (ready == 0 || (ready < 0 && errno != EINTR))
            return false;
    }
    return true;
}

// The device and inode of the socket file at `path`; none when there is no socket there.
std::optional<std::pair<quint64, quint64>> fileIdentity(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISSOCK(status.st_mode))
        return std::nullopt;
    return std::pair {quint64(status.st_dev), quint64(status.st_ino)};
}

// Binds a listening socket to `path`. In a folder others can enter, the socket is made closed to
// them in a folder of its own and then moved into place, so it is never reachable with open bits.
Descriptor bindListener(const QString& path, bool inSharedFolder)
{
    Descriptor listener = newSocket();
    if (!listener.isValid())
        return Descriptor();
    const QByteArray target = QFile::encodeName(path);
    if (!inSharedFolder) {
        const std::optional<sockaddr_un> address = socketAddress(target);
        if (!address || ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0)
            return Descriptor();
    } else {
        QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath()) + "/quillet-socket-XXXXXX";
        if (!::mkdtemp(folder.data()))
            return Descriptor();
        const QByteArray made = folder + "/socket";
        const std::optional<sockaddr_un> address = socketAddress(made);
        const bool bound = address
            && ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0
            && ::chmod(made.constData(), S_IRUSR | S_IWUSR) == 0 && ::rename(made.constData(), target.constData()) == 0;
        ::unlink(made.constData());
        ::rmdir(folder.constData());
        if (!bound)
            return Descriptor();
    }
    if (::listen(listener.get(), backlog) != 0) {
        ::unlink(target.constData());
        return Descriptor();
    }
    return listener;
}

// One connection being served, for a few seconds at most: only what its frame still needs is
// read, so a client never costs more than its message.
class ServedClient : public QObject {
public:
    ServedClient(int connection, QObject* parent)
        : QObject(parent)
        , m_socket(connection)
        , m_readable(connection, QSocketNotifier::Read)
    {
    }

    Descriptor m_socket;
    QSocketNotifier m_readable; // made after the socket and so gone before it is closed
    QByteArray m_buffer;
};

// Serialises launches. Held with flock(): the system drops it however its holder ends, so no
// stale lock is ever left to judge, and taking it writes nothing (a lock file that is written
// must reach the disk, which on a busy disk delays every start by milliseconds).
class LaunchLock {
public:
    enum class Outcome { taken, busy, unavailable };

    // Closing the file, with the lock, drops it.
    explicit LaunchLock(const QString& path)
        : m_file(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
    }

    Outcome tryLock(int timeoutMs)
    {
        if (!m_file.isValid())
            return Outcome::unavailable;
        QElapsedTimer waited;
        waited.start();
        while (::flock(m_file.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                return Outcome::unavailable;
            if (waited.elapsed() >= timeoutMs)
                return Outcome::busy;
            QThread::msleep(5);
        }
        return Outcome::taken;
    }

private:
    Descriptor m_file;
};

} // namespace

SingleInstanceChannel::SingleInstanceChannel(QObject* parent)
    : QObject(parent)
{
}

SingleInstanceChannel::~SingleInstanceChannel()
{
    // The next launch then finds no socket to probe, and serves at once.
    if (isListening() && ownsSocketFile())
        ::unlink(QFile::encodeName(serverName()).constData());
    stopListening();
}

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

QByteArray SingleInstanceChannel::encodeMessage(const QList<QUrl>& files, bool newWindow)
{
    QJsonObject record;
    if (newWindow)
        record.insert(QStringLiteral("newWindow"), true);
    if (files.isEmpty()) {
        if (!newWindow)
            record.insert(QStringLiteral("reopen"), true);
    } else {
        QJsonArray list;
        for (const QUrl& url : files)
            list.append(url.toString(QUrl::FullyEncoded));
        record.insert(QStringLiteral("open"), list);
    }
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

std::optional<SingleInstanceChannel::Message> SingleInstanceChannel::decodeMessage(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QJsonObject record = document.object();
    Message message;
    if (record.contains(QStringLiteral("newWindow"))) {
        if (record.take(QStringLiteral("newWindow")) != QJsonValue(true))
            return std::nullopt;
        message.newWindow = true;
        if (record.isEmpty())
            return message;
    }
    if (record.size() != 1)
        return std::nullopt;
    if (!message.newWindow && record.value(QStringLiteral("reopen")) == QJsonValue(true))
        return message;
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
        // A query or fragment is not part of the file's name, and no file sent here has one.
        if (!isPlainLocalFileURL(url) || url.hasQuery() || url.hasFragment())
            return std::nullopt;
        message.files.append(url);
    }
    return message;
}

QByteArray SingleInstanceChannel::encodeFrame(const QList<QUrl>& files, bool newWindow)
{
    const QByteArray body = encodeMessage(files, newWindow);
    QByteArray frame(headerBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    return frame + body;
}

std::optional<qint64> SingleInstanceChannel::frameBytesWanted(const QByteArray& received)
{
    if (received.size() < headerBytes)
        return headerBytes - received.size();
    const quint32 length = qFromBigEndian<quint32>(received.constData());
    const qint64 frame = headerBytes + qint64(length);
    if (length > maximumMessageBytes || received.size() > frame)
        return std::nullopt;
    return frame - received.size();
}

std::optional<SingleInstanceChannel::Message> SingleInstanceChannel::decodeFrame(const QByteArray& frame)
{
    if (frameBytesWanted(frame) != 0)
        return std::nullopt;
    return decodeMessage(frame.mid(headerBytes));
}

bool SingleInstanceChannel::forwardToRunningInstance(const QList<QUrl>& files, int timeoutMs, bool newWindow)
{
    Descriptor socket;
    if (connectTo(serverName(), timeoutMs, socket) != Answer::connected)
        return false;
    // What is sent waits in the listener's queue, closed or not: once out, it is handed over.
    return sendAll(socket.get(), encodeFrame(files, newWindow), timeoutMs);
}

bool SingleInstanceChannel::runningInstanceListens()
{
    Descriptor probe;
    return connectTo(serverName(), 0, probe) != Answer::nobody;
}

SingleInstanceChannel::Role SingleInstanceChannel::forwardOrListen(const QList<QUrl>& files, bool newWindow)
{
    // Probing, removing a stale socket and listening are one step: two launches at the same
    // moment must not both find nobody and both listen.
    LaunchLock lock(lockFileName());
    // A lock that cannot be made at all (an unwritable folder) serialises nothing: go on without.
    const bool mayListen = lock.tryLock(lockTimeoutMs) != LaunchLock::Outcome::busy;
    if (forwardToRunningInstance(files, forwardTimeoutMs, newWindow))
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
    return m_listener >= 0;
}

void SingleInstanceChannel::stopListening()
{
    delete std::exchange(m_acceptor, nullptr);
    if (m_listener >= 0)
        ::close(std::exchange(m_listener, -1));
}

bool SingleInstanceChannel::ownsSocketFile() const
{
    return fileIdentity(serverName()) == m_socketFile;
}

bool SingleInstanceChannel::listenOnce()
{
    stopListening();
    const QString name = serverName();
    // Listening would silently take the name over from a live instance: ask first, and remove
    // only a socket that nobody listens on.
    if (someoneListensOn(name))
        return false;
    ::unlink(QFile::encodeName(name).constData());
    // In the shared temporary folder the socket needs access bits of its own; the private runtime
    // folder keeps others out by itself.
    Descriptor listener = bindListener(name, privateRuntimeFolder().isEmpty());
    const std::optional<std::pair<quint64, quint64>> identity = fileIdentity(name);
    if (!listener.isValid() || !identity)
        return false;
    m_socketFile = *identity;
    m_listener = listener.release();
    m_acceptor = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_acceptor, &QSocketNotifier::activated, this, &SingleInstanceChannel::acceptConnections);
    return true;
}

void SingleInstanceChannel::keepListening()
{
    // A cleaner may remove the socket, or another instance put its own in its place: either way
    // later launches would no longer find us.
    if (isListening() && ownsSocketFile()) {
        // Left off when the descriptors ran out.
        if (m_clients < maximumClients)
            m_acceptor->setEnabled(true);
        return;
    }
    LaunchLock lock(lockFileName());
    if (lock.tryLock(0) != LaunchLock::Outcome::taken)
        return; // a launch is deciding; look again on the next tick
    if (someoneListensOn(serverName())) {
        // Another instance took over while we were gone; it serves from now on.
        stopListening();
        m_watchdog->stop();
        return;
    }
    listenOnce();
}

void SingleInstanceChannel::acceptConnections()
{
    if (!m_acceptor)
        return;
    while (m_clients < maximumClients) {
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection >= 0) {
            serve(connection);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        // Out of descriptors the socket stays ready to accept: wait for the watchdog's next tick
        // rather than be woken for it over and over.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            m_acceptor->setEnabled(false);
        return;
    }
    // The connections beyond the ones served wait in the kernel's backlog until a slot is free.
    m_acceptor->setEnabled(false);
}

void SingleInstanceChannel::serve(int connection)
{
    ++m_clients;
    auto* client = new ServedClient(connection, this);
    connect(client, &QObject::destroyed, this, [this] {
        --m_clients;
        // A slot is free: take the next waiting client.
        if (m_acceptor)
            m_acceptor->setEnabled(true);
        QTimer::singleShot(0, this, &SingleInstanceChannel::acceptConnections);
    });
    QTimer::singleShot(clientTimeoutMs, client, [client] { client->deleteLater(); });
    connect(&client->m_readable, &QSocketNotifier::activated, client, [this, client] {
        QByteArray& buffer = client->m_buffer;
        while (true) {
            const std::optional<qint64> missing = frameBytesWanted(buffer);
            if (!missing) {
                client->m_readable.setEnabled(false);
                client->deleteLater();
                return;
            }
            if (*missing == 0) {
                client->m_readable.setEnabled(false);
                const std::optional<Message> message = decodeFrame(buffer);
                client->deleteLater();
                if (!message)
                    return;
                if (message->newWindow)
                    Q_EMIT newWindowRequested(message->files);
                else if (message->files.isEmpty())
                    Q_EMIT reopenRequested();
                else
                    Q_EMIT openRequested(message->files);
                return;
            }
            const qint64 wanted = std::min<qint64>(*missing, readChunkBytes);
            const qsizetype before = buffer.size();
            buffer.resize(before + wanted);
            const ssize_t count = ::recv(client->m_socket.get(), buffer.data() + before, size_t(wanted), 0);
            buffer.resize(before + std::max<ssize_t>(count, 0));
            if (count > 0)
                continue;
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 && errno == EAGAIN)
                return; // the rest is still on its way
            // Closed before its message was whole, or broken.
            client->m_readable.setEnabled(false);
            client->deleteLater();
            return;
        }
    });
}

} // namespace quillet
