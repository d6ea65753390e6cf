// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLineOptions.h"
#include "app/SingleInstanceChannel.h"
#include "app/Version.h"
#include "support/EventLoop.h"
#include "support/PrivateRuntimeDirectory.h"
#include "support/QtPrinting.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillet;
using Request = CommandLineOptions::Request;

// Checks how arguments are read, first as plain functions over string lists and then through the
// real binary. The rule behind both halves is that options count up to the first "--" and
// everything after it is a file. For the process tests a SingleInstanceChannel listens in the test
// itself, so the started binary finds a running instance and hands its request over. Signal spies
// on that channel then show which kind of request arrived and with which files.
TEST(CommandLineOptions, HelpAndVersionAreAnsweredOnlyBeforeTheEndOfOptions)
{
    // The first help or version option decides: "-h" before "--version" asks for help, and the
    // reverse order for the version. Options match as whole arguments, so "--version=2" and "-hv"
    // ask for nothing. An empty list, without even a program path, is a request to open files.
    const struct {
        QStringList arguments;
        Request request;
    } cases[] = {
        {{"quillet"}, Request::openFiles},
        {{}, Request::openFiles},
        {{"quillet", "--help"}, Request::showHelp},
        {{"quillet", "-h"}, Request::showHelp},
        {{"quillet", "--version"}, Request::showVersion},
        {{"quillet", "a.png", "-x", "--version", "--help"}, Request::showVersion},
        {{"quillet", "-h", "--version"}, Request::showHelp},
        {{"quillet", "--", "--help", "-h", "--version"}, Request::openFiles},
        {{"quillet", "--helpme", "-help", "--version=2", "-hv", "help"}, Request::openFiles},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.request, CommandLineOptions::request(c.arguments)) << c.arguments.join(' ').toStdString();
}

TEST(CommandLineOptions, OptionsAreDroppedAndTheFirstDoubleDashEndsThem)
{
    // A lone "-" is kept as a file name. In the third row "-x" is dropped and the first "--" is
    // consumed, while the second "--" and the "--help" after it stay as names.
    const struct {
        QStringList arguments;
        QStringList files;
    } cases[] = {
        {{"quillet", "a.png", "-x", "--geometry=3", "b.pdf"}, {"a.png", "b.pdf"}},
        {{"quillet", "-", "a.png"}, {"-", "a.png"}},
        {{"quillet", "-x", "--", "-notes.png", "--", "--help", "b.png"}, {"-notes.png", "--", "--help", "b.png"}},
        {{"quillet", "--"}, {}},
        {{"/usr/bin/quillet"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.files, CommandLineOptions::fileArguments(c.arguments)) << c.arguments.join(' ').toStdString();
}

TEST(CommandLineOptions, NewWindowIsAskedOnlyBeforeTheEndOfOptions)
{
    EXPECT_TRUE(CommandLineOptions::asksForNewWindow({"quillet", "--new-window"}));
    EXPECT_TRUE(CommandLineOptions::asksForNewWindow({"quillet", "a.png", "--new-window", "b.png"}));
    EXPECT_FALSE(CommandLineOptions::asksForNewWindow({"quillet", "a.png"}));
    EXPECT_FALSE(CommandLineOptions::asksForNewWindow({"quillet", "--", "--new-window"}));
    EXPECT_FALSE(CommandLineOptions::asksForNewWindow({"--new-window"})) << "the program path is no option";
    // The option acts on the window and must not also turn up among the files.
    EXPECT_EQ(CommandLineOptions::fileArguments({"quillet", "--new-window", "a.png"}), QStringList{"a.png"});
    EXPECT_TRUE(CommandLineOptions::helpText().contains("--new-window"));
}

namespace {
// The real binary with no display at all, beside a running instance's channel.
class CommandLineProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The channel has to listen before the binary starts, or the binary would find no instance
        // to talk to.
        ASSERT_TRUE(channel.listen());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The platform variable goes too: inherited as "offscreen", it would let a full
        // application start and hide a dependence on a display.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        // The child looks for the running instance in the same directory in which this test's
        // channel was set up.
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        process.setProcessEnvironment(environment);
        // Lets the tests pass bare names such as "a.png" that the child resolves inside the
        // temporary folder.
        process.setWorkingDirectory(files.path());
    }

    void run(const QStringList& arguments)
    {
        process.start(QUILLET_BINARY, arguments);
        // Waits on a condition instead of blocking in waitForFinished, because the channel that
        // answers the child lives in this process and needs its events handled meanwhile.
        ASSERT_TRUE(test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000));
    }

    // Members are built in this order and destroyed in reverse, so the directory exists before the
    // channel and outlasts it, and the channel does the same for the spies.
    test::PrivateRuntimeDirectory runtime;
    SingleInstanceChannel channel;
    QSignalSpy opened{&channel, &SingleInstanceChannel::openRequested};
    QSignalSpy reopened{&channel, &SingleInstanceChannel::reopenRequested};
    QSignalSpy newWindows{&channel, &SingleInstanceChannel::newWindowRequested};
    QTemporaryDir files;
    QProcess process;
};
} // namespace

TEST_F(CommandLineProcessTest, HelpAndVersionPrintWithoutADisplayAndForwardNothing)
{
    const struct {
        QStringList arguments;
        QString output;
    } cases[] = {
        {{"--help"}, CommandLineOptions::helpText()},
        {{"-h"}, CommandLineOptions::helpText()},
        {{"photo.png", "--version"}, "Quillet " QUILLET_VERSION "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        run(c.arguments);
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        // Reading drains the buffer, so each round of the loop sees the output of its own run
        // only.
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), c.output);
        EXPECT_TRUE(process.readAllStandardError().isEmpty());
    }
    EXPECT_TRUE(CommandLineOptions::helpText().contains("用法：quillet"));
    // A forwarded request could be delivered after the child has exited, so the counts are read
    // only after a pause.
    test::expectQuietFor(300);
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(reopened.count(), 0);
}

TEST_F(CommandLineProcessTest, AFileNamedLikeAnOptionOpensOnlyAfterTheDoubleDash)
{
    const QString path = files.filePath("-notes.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    // Forwarding files is done by a full application, which needs a platform to start.
    QProcessEnvironment environment = process.processEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);

    // With its only argument dropped the child has nothing to open, so it asks the running
    // instance to come forward.
    run({"-notes.png"});
    EXPECT_EQ(process.exitCode(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return reopened.count() == 1; }));
    EXPECT_EQ(opened.count(), 0) << "before --, it is an option and dropped";

    run({"--", "-notes.png"});
    EXPECT_EQ(process.exitCode(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return opened.count() == 1; }));
    // The first call takes the first emission, the second its first argument. The child has turned
    // the bare name into an absolute file URL.
    EXPECT_EQ(opened.first().first().value<QList<QUrl>>(), QList<QUrl>{QUrl::fromLocalFile(path)});
}

TEST_F(CommandLineProcessTest, NewWindowAsksTheRunningInstanceForAWindowOfItsOwn)
{
    const QString path = files.filePath("a.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    QProcessEnvironment environment = process.processEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);

    run({"--new-window"});
    EXPECT_EQ(process.exitCode(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return newWindows.count() == 1; }));
    // Asking for a window without files is still a new-window request, carrying an empty list, and
    // not a reopen.
    EXPECT_TRUE(newWindows.first().first().value<QList<QUrl>>().isEmpty());

    run({"--new-window", "a.png"});
    EXPECT_EQ(process.exitCode(), 0);
    // The spy is not cleared between the runs, so the second request brings the count to two and
    // is the last entry.
    ASSERT_TRUE(test::waitUntil([&] { return newWindows.count() == 2; }));
    EXPECT_EQ(newWindows.last().first().value<QList<QUrl>>(), QList<QUrl>{QUrl::fromLocalFile(path)});
    // A new-window request takes the place of the ordinary ones; if either came as well, the
    // running instance would act twice.
    EXPECT_EQ(opened.count() + reopened.count(), 0);
}
