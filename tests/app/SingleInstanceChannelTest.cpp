// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SingleInstanceChannel.h"
#include "support/EventLoop.h"
#include "support/PrivateRuntimeDirectory.h"
#include "support/QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <pwd.h>
#include <unistd.h>

using namespace quillet;

namespace {
// The channel under test listens on this thread, so it accepts and reads while the event loop
// runs, which is why the tests wait with waitUntil() and not with blocking calls. Processes
// started by a test are given the path of the runtime folder, so that they look for the socket in
// the same place as the test.
class SingleInstanceChannelTest : public ::testing::Test {
protected:
    // Goes round the channel's own encoder so that broken bytes can be sent. It can finish before
    // the channel has read anything: the system completes the connection and holds the bytes until
    // the event loop runs. A failed ASSERT leaves this helper but not the test that called it.
    static void sendRaw(const QByteArray& bytes)
    {
        QLocalSocket socket;
        socket.connectToServer(SingleInstanceChannel::serverName());
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write(bytes);
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
    }

    // Puts the body's length in front as four bytes, highest first. The nine bytes of "{not json"
    // get the header 00 00 00 09.
    static QByteArray framed(const QByteArray& body)
    {
        // May start uninitialized because the next line fills all four bytes.
        QByteArray header(4, Qt::Uninitialized);
        qToBigEndian<quint32>(quint32(body.size()), header.data());
        return header + body;
    }

    test::PrivateRuntimeDirectory runtime;
};
} // namespace

TEST(SingleInstanceMessages, OnlyBoundedListsOfFileURLsAreAccepted)
{
    // The space in the first name has to survive the way through the URL and back.
    const QList<QUrl> files{QUrl::fromLocalFile("/home/u/a b.png"), QUrl::fromLocalFile("/tmp/c.pdf")};
    using Message = SingleInstanceChannel::Message;
    // An empty list is a message of its own and comes back intact, with and without a new window,
    // although a body with an empty "open" list is refused below.
    for (const Message& message : {Message{files, false}, Message{{}, false}, Message{files, true}, Message{{}, true}})
        EXPECT_EQ(SingleInstanceChannel::decodeMessage(SingleInstanceChannel::encodeMessage(message.files, message.newWindow)),
                  message);

    // One bad part refuses the whole message. Unknown keys, flags that are not exactly true, a new
    // window combined with a reopen, and entries that are not absolute local file URLs all count
    // as bad. %00 decodes to a zero byte, at which a loader taking a C string would end the path,
    // opening a.png instead of the name given.
    const char* rejected[] = {
        "", "garbage", "[]", R"({"open":"file:///a.png"})", R"({"open":[]})", R"({"open":["https://x/a.png"]})",
        R"({"open":["file://otherhost/a.png"]})", R"({"open":[3]})", R"({"open":["file:///a.png"],"extra":1})",
        R"({"reopen":false})", R"({"newWindow":false})", R"({"newWindow":1,"open":["file:///a.png"]})",
        R"({"newWindow":true,"reopen":true})", R"({"newWindow":true,"open":[]})",
        // Relative, or cut short where the path is handed to a loader.
        R"({"open":["file:x.png"]})", R"({"open":["file:///a.png%00.jpg"]})", R"({"open":["file:"]})",
        // More than the file's name.
        R"({"open":["file:///a.png#b.jpg"]})", R"({"open":["file:///a.png?b"]})",
    };
    for (const char* body : rejected)
        EXPECT_FALSE(SingleInstanceChannel::decodeMessage(body)) << body;
}

TEST(SingleInstanceMessages, AFrameIsReadToItsLengthAndNoFurther)
{
    const QList<QUrl> files{QUrl::fromLocalFile("/tmp/a.png")};
    const QByteArray frame = SingleInstanceChannel::encodeFrame(files);
    EXPECT_EQ(SingleInstanceChannel::decodeFrame(frame), (SingleInstanceChannel::Message{files, false}));
    const auto header = [](quint32 length) {
        QByteArray bytes(4, Qt::Uninitialized);
        qToBigEndian<quint32>(length, bytes.data());
        return bytes;
    };
    struct Case {
        const char* name;
        QByteArray received;
        // How many bytes to read next. Zero means the frame is complete, and no value means that
        // it cannot become valid.
        std::optional<qint64> wanted;
    };
    // Until four bytes are there, just the rest of the header is wanted, as the length is not yet
    // known: 4 - 2 = 2. After that it is the rest of the body: 10 - 3 = 7. A length over the limit
    // is refused from the header alone, before any of the body arrives.
    const Case cases[] = {
        {"nothing yet", {}, 4},
        {"half a header", QByteArray(2, '\0'), 2},
        {"a header", header(10), 10},
        {"part of the message", header(10) + "abc", 7},
        {"a whole frame", frame, 0},
        {"more than one frame", frame + "x", std::nullopt},
        {"the largest length", header(quint32(SingleInstanceChannel::maximumMessageBytes)),
         SingleInstanceChannel::maximumMessageBytes},
        {"a length over the limit", header(quint32(SingleInstanceChannel::maximumMessageBytes) + 1), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SingleInstanceChannel::frameBytesWanted(c.received), c.wanted) << c.name;
        // An empty optional also differs from 0, so the refused frames are checked here together
        // with the unfinished ones.
        if (c.wanted != 0) {
            EXPECT_FALSE(SingleInstanceChannel::decodeFrame(c.received)) << c.name;
        }
    }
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
    // Has to listen before the process starts. With nobody to hand over to, the process would
    // become the running instance and not exit.
    ASSERT_TRUE(channel.listen());
    QSignalSpy opened(&channel, &SingleInstanceChannel::openRequested);
    QSignalSpy reopened(&channel, &SingleInstanceChannel::reopenRequested);

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(environment);
    // The relative name is resolved in the second process, whose folder differs from this one's,
    // so the URL that arrives has to be absolute already.
    second.setWorkingDirectory(files.path());
    second.start(QUILLET_BINARY, {"photo.png", "missing.png"});
    // Polls the state with the event loop running, because the channel has to serve the process on
    // this same thread.
    ASSERT_TRUE(test::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }));
    // missing.png does not exist and is left out, without turning the exit code into a failure.
    EXPECT_EQ(opened.first().first().value<QList<QUrl>>(), QList<QUrl>{QUrl::fromLocalFile(path)});

    // The same object keeps its environment and working folder. A launch without files asks for a
    // reopen instead of an open.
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

    // Well framed and valid JSON, so it is the kind of URL that has to be refused.
    sendRaw(framed(R"j({"open":["javascript:alert(1)"]})j"));
    sendRaw(framed("{not json"));
    QByteArray huge(4, Qt::Uninitialized);
    // Announces nearly 4 GiB and sends 1024 bytes. The channel must not wait for the rest or
    // reserve room for it.
    qToBigEndian<quint32>(0xFFFFFFF0u, huge.data());
    sendRaw(huge + QByteArray(1024, 'x'));
    // Half a header, after which the client hangs up. The size is given because a zero byte would
    // otherwise end the string.
    sendRaw(QByteArray("\x00\x00", 2));
    test::expectQuietFor(200);
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(reopened.count(), 0);

    // The channel still works afterwards.
    ASSERT_TRUE(SingleInstanceChannel::forwardToRunningInstance({QUrl::fromLocalFile("/tmp/a.png")}));
    // Exactly one request, so the broken messages before it have not turned into one late.
    EXPECT_TRUE(test::waitUntil([&] { return opened.count() == 1; }));
}

TEST_F(SingleInstanceChannelTest, AMessageOfManyFilesArrivesWholeThroughTheBoundedBuffer)
{
    SingleInstanceChannel channel;
    ASSERT_TRUE(channel.listen());
    QSignalSpy opened(&channel, &SingleInstanceChannel::openRequested);
    QList<QUrl> files;
    // The 200 letters alone make 800,000 bytes over 4000 names. The rest of each URL lifts the
    // body above the 819,200 asserted below.
    for (int i = 0; i < 4000; ++i)
        files.append(QUrl::fromLocalFile(QStringLiteral("/photos/%1/").arg(i) + QString(200, QLatin1Char('p')) + ".png"));
    const QByteArray body = SingleInstanceChannel::encodeMessage(files);
    ASSERT_GT(body.size(), 800 * 1024);
    // Must stay under the limit, or the message would be refused for its size and the test would
    // say nothing about reading it in pieces.
    ASSERT_LT(body.size(), SingleInstanceChannel::maximumMessageBytes);

    // Written without blocking: the channel reads on this thread's event loop.
    QLocalSocket client;
    client.connectToServer(SingleInstanceChannel::serverName());
    ASSERT_TRUE(client.waitForConnected(1000));
    client.write(framed(body));
    ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }));
    // Compares the whole list, so a lost, doubled or reordered entry fails too.
    EXPECT_EQ(opened.first().first().value<QList<QUrl>>(), files);
}

TEST_F(SingleInstanceChannelTest, AStaleSocketIsReplacedButALiveOneIsNot)
{
    // Nothing has listened in this folder yet, so the answers further down come from the channels
    // made here.
    EXPECT_FALSE(SingleInstanceChannel::runningInstanceListens());
    {
        SingleInstanceChannel first;
        ASSERT_TRUE(first.listen());
        QSignalSpy opened(&first, &SingleInstanceChannel::openRequested);
        QSignalSpy reopened(&first, &SingleInstanceChannel::reopenRequested);
        EXPECT_TRUE(SingleInstanceChannel::runningInstanceListens());
        SingleInstanceChannel second;
        EXPECT_FALSE(second.listen()) << "someone answers there";
        test::expectQuietFor(50);
        EXPECT_EQ(opened.count() + reopened.count(), 0) << "asking whether it listens is no request";
    }
    // Leave a socket file behind with nobody listening.
    QFile stale(SingleInstanceChannel::serverName());
    // An ordinary file is enough: connecting to it fails, as it does with a socket nobody serves,
    // and it occupies the name that listen() needs.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    EXPECT_FALSE(SingleInstanceChannel::runningInstanceListens());
    SingleInstanceChannel channel;
    EXPECT_TRUE(channel.listen());
}

// Anyone who can connect can make us open files: either the socket or its folder keeps other
// users out.
TEST_F(SingleInstanceChannelTest, OnlyItsUserCanReachTheSocket)
{
    SingleInstanceChannel channel;
    ASSERT_TRUE(channel.listen());
    const QFileInfo socket(SingleInstanceChannel::serverName());
    ASSERT_TRUE(socket.exists());
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Either barrier is enough, since connecting takes both a way through the folder and write
    // access to the socket.
    EXPECT_TRUE(!(socket.permissions() & others) || !(QFileInfo(socket.absolutePath()).permissions() & others));
}

// With no runtime folder of the user's own, the socket lies in the shared temporary folder: it
// is made closed to others before anyone can reach it, leaves nothing else behind, and serves.
TEST_F(SingleInstanceChannelTest, InTheSharedTemporaryFolderTheSocketItselfIsClosedToOthers)
{
    // Qt falls back on a folder of the user's in the temporary folder, and gives up when another
    // user holds that one too.
    QTemporaryDir shared;
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_TRUE(user);
    // The name has to match the folder Qt would choose, or Qt would make its own and the shared
    // folder would not be used for the socket.
    const QString taken = shared.filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(user->pw_name));
    ASSERT_TRUE(QDir().mkdir(taken));
    // Giving a folder away takes root. The test is skipped before the environment is changed, so
    // there is nothing to put back.
    if (::chown(QFile::encodeName(taken).constData(), 65534, 65534) != 0)
        GTEST_SKIP() << "making a folder another user's needs root";
    const QByteArray previousTemp = qgetenv("TMPDIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(taken));
    qputenv("TMPDIR", QFile::encodeName(shared.path()));
    {
        SingleInstanceChannel channel;
        ASSERT_TRUE(channel.listen());
        QSignalSpy opened(&channel, &SingleInstanceChannel::openRequested);
        // The server name is asked for after the variables are set, as it depends on them.
        const QFileInfo socket(SingleInstanceChannel::serverName());
        EXPECT_EQ(socket.absolutePath(), QFileInfo(shared.path()).absoluteFilePath());
        // Qt reports the current user's rights beside the owner's, so those are masked out. What
        // remains must be read and write for the owner and nothing for the group or others.
        EXPECT_EQ(socket.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Sockets are listed as system files, hence that filter. Sorted by name, "quillet-" comes
        // before "runtime-". A lock or helper file left by listen() would make the list longer.
        EXPECT_EQ(QDir(shared.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
                  (QStringList{socket.fileName(), QFileInfo(taken).fileName()}));
        EXPECT_TRUE(SingleInstanceChannel::forwardToRunningInstance({QUrl::fromLocalFile("/tmp/d.png")}));
        EXPECT_TRUE(test::waitUntil([&] { return opened.count() == 1; }));
    }
    // Gone with the instance, so the next launch has nothing stale to probe.
    EXPECT_FALSE(QFileInfo::exists(shared.filePath(QStringLiteral("quillet-%1.socket").arg(::geteuid()))));
    qputenv("TMPDIR", previousTemp);
}

TEST_F(SingleInstanceChannelTest, ItSurvivesRunningOutOfDescriptors)
{
    SingleInstanceChannel channel;
    ASSERT_TRUE(channel.listen());
    QSignalSpy opened(&channel, &SingleInstanceChannel::openRequested);

    // Idle clients against a descriptor limit a little above what the process uses now.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &previous), 0);
    rlimit tight = previous;
    // Leaves room for about 120 more descriptors. Each client takes one in this process and
    // another once it is accepted, so 200 of them cannot fit.
    tight.rlim_cur = QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size() + 120;
    // Lowers just the soft limit. The hard one stays, so the old value can be set again without
    // special rights.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(SingleInstanceChannel::serverName());
        if (i % 20 == 0)
            test::processPendingEvents(); // accepted while they come
    }
    test::expectQuietFor(300);
    EXPECT_TRUE(channel.isListening());
    // Frees the descriptors of the clients before a real request is tried.
    idle.clear();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &previous), 0);

    // Each poll sends another request until one has arrived, so more than one may come in. That is
    // why the count is compared with > 0 and not with 1.
    EXPECT_TRUE(test::waitUntil([&] {
        return SingleInstanceChannel::forwardToRunningInstance({QUrl::fromLocalFile("/tmp/a.png")}) && opened.count() > 0;
    }, 15000));
}

TEST_F(SingleInstanceChannelTest, ASilentClientIsDroppedAndOthersAreServedMeanwhile)
{
    SingleInstanceChannel channel;
    ASSERT_TRUE(channel.listen());
    QSignalSpy opened(&channel, &SingleInstanceChannel::openRequested);
    // More silent clients than are served at once, and one that stops halfway through a frame.
    std::vector<std::unique_ptr<QLocalSocket>> silent;
    for (int i = 0; i < SingleInstanceChannel::maximumClients + 4; ++i) {
        silent.push_back(std::make_unique<QLocalSocket>());
        silent.back()->connectToServer(SingleInstanceChannel::serverName());
    }
    // Three of the four header bytes, so the channel knows no length and is left waiting.
    silent.front()->write(QByteArray("\x00\x00\x01", 3));
    // Four clients are over the limit and have to wait for a place.
    ASSERT_TRUE(test::waitUntil([&] { return channel.clientCount() == SingleInstanceChannel::maximumClients; }));

    // A real launch gets through once the silent ones have had their few seconds.
    ASSERT_TRUE(SingleInstanceChannel::forwardToRunningInstance({QUrl::fromLocalFile("/tmp/b.png")}));
    // The launch comes after the silent clients and may have to wait for more than one round of
    // timeouts, so it gets four times the limit for a single client.
    ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }, 4 * SingleInstanceChannel::clientTimeoutMs));
    // Covers the clients beyond the limit as well: they too are dropped in the end, not left
    // connected.
    EXPECT_TRUE(test::waitUntil([&] {
        return std::all_of(silent.begin(), silent.end(),
                           [](const auto& s) { return s->state() == QLocalSocket::UnconnectedState; });
    }, 4 * SingleInstanceChannel::clientTimeoutMs));
}

TEST_F(SingleInstanceChannelTest, ARemovedSocketIsMadeAgain)
{
    SingleInstanceChannel channel;
    ASSERT_TRUE(channel.listen());
    QSignalSpy opened(&channel, &SingleInstanceChannel::openRequested);
    // The channel's descriptor stays open, but without the file no new client can find it.
    ASSERT_TRUE(QFile::remove(SingleInstanceChannel::serverName()));
    // Fails because there is nothing to connect to. The short limit keeps the test from waiting
    // long for it.
    EXPECT_FALSE(SingleInstanceChannel::forwardToRunningInstance({QUrl::fromLocalFile("/tmp/c.png")}, 100));
    // The channel has to notice the loss by itself, as the test does not call listen() again.
    ASSERT_TRUE(test::waitUntil([] { return QFile::exists(SingleInstanceChannel::serverName()); }, 5000));
    ASSERT_TRUE(SingleInstanceChannel::forwardToRunningInstance({QUrl::fromLocalFile("/tmp/c.png")}));
    // A count of 1 also shows that the failed attempt above was not delivered later.
    EXPECT_TRUE(test::waitUntil([&] { return opened.count() == 1; }));
}

TEST_F(SingleInstanceChannelTest, LaunchesAtTheSameMomentMakeOneInstance)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // The test has no channel of its own here. The processes have to settle among themselves which
    // one serves.
    std::vector<std::unique_ptr<QProcess>> launches;
    const int count = 6;
    for (int i = 0; i < count; ++i) {
        launches.push_back(std::make_unique<QProcess>());
        launches.back()->setProcessEnvironment(environment);
        // Started without waiting in between, so that they compete for the same socket.
        launches.back()->start(QUILLET_BINARY, {});
    }
    const auto finished = [&] {
        return std::count_if(launches.begin(), launches.end(),
                             [](const auto& p) { return p->state() == QProcess::NotRunning; });
    };
    // All but one hand over and end; the one that serves keeps running.
    EXPECT_TRUE(test::waitUntil([&] { return finished() == count - 1; }, 15000));
    // Gives the remaining process time to end as well, which would mean that nobody serves. The
    // count is then checked once more.
    test::expectQuietFor(500);
    EXPECT_EQ(finished(), count - 1);
    for (const auto& launch : launches) {
        if (launch->state() == QProcess::NotRunning) {
            EXPECT_EQ(launch->exitCode(), 0);
        } else {
            // The serving process would keep running, so it is killed and waited for before its
            // QProcess is destroyed.
            launch->kill();
            launch->waitForFinished();
        }
    }
}
