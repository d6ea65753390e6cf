#include "app/SingleInstanceChannel.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>
#include <optional>
#include <unistd.h>

namespace quillet {

namespace {
constexpr int maximumFiles = 10000;
constexpr int headerBytes = 4;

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
    QString directory = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (directory.isEmpty())
        directory = QDir::tempPath();
    return QDir(directory).filePath(QStringLiteral("quillet-%1.socket").arg(getuid()));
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
        if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty() || url.toLocalFile().isEmpty())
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

bool SingleInstanceChannel::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName();
    // Listening would silently take the name over from a live instance: ask first, and remove
    // only a socket that nobody answers on.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(200))
        return false;
    QLocalServer::removeServer(name);
    if (!m_server->listen(name))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceChannel::acceptConnections);
    return true;
}

void SingleInstanceChannel::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        auto handled = std::make_shared<bool>(false);
        auto consume = [this, socket, buffer, handled] {
            if (*handled)
                return;
            buffer->append(socket->readAll());
            if (buffer->size() < headerBytes)
                return;
            const quint32 length = qFromBigEndian<quint32>(buffer->constData());
            if (length > maximumMessageBytes) {
                *handled = true;
                socket->abort();
                return;
            }
            if (buffer->size() < headerBytes + qint64(length))
                return;
            *handled = true;
            const std::optional<QList<QUrl>> files = decodeMessage(buffer->mid(headerBytes, length));
            socket->disconnectFromServer();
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
}

} // namespace quillet
