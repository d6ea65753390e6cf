#include "app/SingleInstanceChannel.h"
#include "support/EventLoop.h"
#include "support/PrivateRuntimeDirectory.h"
#include "support/QtPrinting.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace quillet;

namespace {
class SingleInstanceChannelTest : public ::testing::Test {
protected:
    static void sendRaw(const QByteArray& bytes)
    {
        QLocalSocket socket;
        socket.connectToServer(SingleInstanceChannel::serverName());
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write(bytes);
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
    }

    static QByteArray framed(const QByteArray& body)
    {
        QByteArray header(4, Qt::Uninitialized);
        qToBigEndian<quint32>(quint32(body.size()), header.data());
        return header + body;
    }

    test::PrivateRuntimeDirectory runtime;
};
} // namespace

TEST(SingleInstanceMessages, OnlyBoundedListsOfFileURLsAreAccepted)
{
    const QList<QUrl> files{QUrl::fromLocalFile("/home/u/a b.png"), QUrl::fromLocalFile("/tmp/c.pdf")};
    EXPECT_EQ(SingleInstanceChannel::decodeMessage(SingleInstanceChannel::encodeMessage(files)), files);
    EXPECT_EQ(SingleInstanceChannel::decodeMessage(SingleInstanceChannel::encodeMessage({})), QList<QUrl>{});

    const char* rejected[] = {
        "", "garbage", "[]", R"({"open":"file:///a.png"})", R"({"open":[]})", R"({"open":["https://x/a.png"]})",
        R"({"open":["file://otherhost/a.png"]})", R"({"open":[3]})", R"({"open":["file:///a.png"],"extra":1})",
        R"({"reopen":false})",
    };
    for (const char* body : rejected)
        EXPECT_FALSE(SingleInstanceChannel::decodeMessage(body)) << body;
}

TEST_F(SingleInstanceChannelTest, ASecondProcessHandsItsFilesOverAndExits)
{
    QTemporaryDir files;
    const QString path = files.filePath("photo.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();

    SingleInstanceChannel channel;
    ASSERT_TRUE(channel.listen());
    QSignalSpy opened(&channel, &SingleInstanceChannel::openRequested);
    QSignalSpy reopened(&channel, &SingleInstanceChannel::reopenRequested);

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(environment);
    second.setWorkingDirectory(files.path());
    second.start(QUILLET_BINARY, {"photo.png", "missing.png"});
    ASSERT_TRUE(test::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }));
    EXPECT_EQ(opened.first().first().value<QList<QUrl>>(), QList<QUrl>{QUrl::fromLocalFile(path)});

    second.start(QUILLET_BINARY, {});
    ASSERT_TRUE(test::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 10000));
    ASSERT_TRUE(test::waitUntil([&] { return reopened.count() == 1; }));
}

TEST_F(SingleInstanceChannelTest, MalformedAndOversizedMessagesAreDropped)
{
    SingleInstanceChannel channel;
    ASSERT_TRUE(channel.listen());
    QSignalSpy opened(&channel, &SingleInstanceChannel::openRequested);
    QSignalSpy reopened(&channel, &SingleInstanceChannel::reopenRequested);

    sendRaw(framed(R"j({"open":["javascript:alert(1)"]})j"));
    sendRaw(framed("{not json"));
    QByteArray huge(4, Qt::Uninitialized);
    qToBigEndian<quint32>(0xFFFFFFF0u, huge.data());
    sendRaw(huge + QByteArray(1024, 'x'));
    sendRaw(QByteArray("\x00\x00", 2));
    test::settle(200);
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(reopened.count(), 0);

    // The channel still works afterwards.
    ASSERT_TRUE(SingleInstanceChannel::forwardToRunningInstance({QUrl::fromLocalFile("/tmp/a.png")}));
    EXPECT_TRUE(test::waitUntil([&] { return opened.count() == 1; }));
}

TEST_F(SingleInstanceChannelTest, AStaleSocketIsReplacedButALiveOneIsNot)
{
    {
        SingleInstanceChannel first;
        ASSERT_TRUE(first.listen());
        SingleInstanceChannel second;
        EXPECT_FALSE(second.listen()) << "someone answers there";
    }
    // Leave a socket file behind with nobody listening.
    QFile stale(SingleInstanceChannel::serverName());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstanceChannel channel;
    EXPECT_TRUE(channel.listen());
}
