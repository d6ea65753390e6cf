// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"
#include "model/DocumentModel.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"
#include "support/QtPrinting.h"
#include "support/WindowCleanup.h"
#include "windows/DocumentWindowCoordinator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillet;

namespace {
// Turns launch arguments, open events and reopen requests into windows and checks the outcome. The
// command line tests call the static conversion directly on real files in a temporary folder. The
// fixture tests set an AppDelegate's processArguments, call its handlers by hand in the order a
// desktop would, and then look at the models behind the registered windows. The window coordinator
// is a shared object that outlives the delegate, so what one test leaves open would be visible to
// the next.
void touch(const QString& path)
{
    QFile file(path);
    // A fatal assertion returns from the enclosing function only, which must therefore return
    // void; the calling test carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

class AppDelegateTest : public ::testing::Test {
protected:
    // Windows left registered here would be counted by models() in the following test.
    void TearDown() override { test::closeAllWindows(); }
    // Questions and errors go to the double, never to a real dialog that would take the focus.
    ScriptedDesktopServices::Installation services;

    // Gives one model for each registered window, so the size of the list is also the number of
    // windows.
    QList<DocumentModel*> models() const
    {
        QList<DocumentModel*> list;
        for (ViewerWindow* window : DocumentWindowCoordinator::shared().registeredWindows())
            list.append(DocumentWindowCoordinator::shared().modelFor(window));
        return list;
    }
};
} // namespace

TEST(AppDelegateCommandLine, KeepsExistingFilesInOrderAndDropsTheRest)
{
    QTemporaryDir dir;
    touch(dir.filePath("a.png"));
    touch(dir.filePath("b c.pdf"));
    // A folder with an image's suffix: only what is on disk can tell it from a file.
    QDir().mkdir(dir.filePath("folder.png"));
    const QString previous = QDir::currentPath();
    // Relative arguments resolve against the working directory. It is process-wide, so it is put
    // back before the first assertion that could end the test early.
    QDir::setCurrent(dir.path());

    const QString urlArgument = QUrl::fromLocalFile(dir.filePath("b c.pdf")).toString();
    // Of the eight arguments after the program name three remain: the plain name, the file URL and
    // the path with "..". The http URL is dropped although it follows "--".
    const QList<QUrl> urls = AppDelegate::commandLineFileURLs(
        {"quillet", "a.png", "-v", urlArgument, "folder.png", "missing.png", "./folder.png/../a.png", "--", "http://host/a.png"});
    QDir::setCurrent(previous);

    EXPECT_EQ(urls.size(), 3);
    // The check above reports a wrong size and goes on; this one stops before the list is indexed
    // past its end.
    ASSERT_GE(urls.size(), 3);
    EXPECT_EQ(urls[0].fileName(), "a.png");
    EXPECT_EQ(urls[1].fileName(), "b c.pdf");
    EXPECT_EQ(urls[2], urls[0]) << "duplicates stay; the standardized form resolves ..";
    EXPECT_TRUE(AppDelegate::commandLineFileURLs({"quillet"}).isEmpty());
    EXPECT_TRUE(AppDelegate::commandLineFileURLs({}).isEmpty());

    // Thousands are looked at in pieces side by side, and come out in their order all the same.
    QStringList many{"quillet"};
    QStringList expected;
    // For i = 0 the file exists and is passed, for i = 1 it exists but the folder is passed in its
    // place, for i = 2 the name is passed but no file exists. That leaves 0.png, 3.png and so on
    // up to 2997.png, 1000 names in all.
    for (int i = 0; i < 3000; ++i) {
        const QString name = dir.filePath(QStringLiteral("%1.png").arg(i));
        if (i % 3 != 2) // every third one is missing
            touch(name);
        if (i % 3 == 0)
            expected.append(QFileInfo(name).fileName());
        many.append(i % 3 == 1 ? dir.path() : name); // and every third one a folder
    }
    QStringList names;
    for (const QUrl& url : AppDelegate::commandLineFileURLs(many))
        names.append(url.fileName());
    EXPECT_EQ(names, expected);
}

TEST(AppDelegateCommandLine, OnlyAbsolutePathsWithoutNulComeOut)
{
    QTemporaryDir dir;
    touch(dir.filePath("a.png"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    // The first URL has no leading slash, so its path is relative. In the second, %00 decodes to a
    // NUL after the name of a file that does exist.
    const QList<QUrl> urls = AppDelegate::commandLineFileURLs(
        {"quillet", "file:a.png", QUrl::fromLocalFile(dir.filePath("a.png")).toString() + "%00.jpg"});
    QDir::setCurrent(previous);

    // A relative file URL names the file in the working directory; a NUL never gets through.
    ASSERT_EQ(urls.size(), 1);
    // Canonical paths are compared because a temporary folder may be reached through a symbolic
    // link. The working directory is already restored, so a path left relative would not lead to
    // this file.
    EXPECT_EQ(QFileInfo(urls[0].toLocalFile()).canonicalFilePath(), QFileInfo(dir.filePath("a.png")).canonicalFilePath());
    EXPECT_TRUE(QDir::isAbsolutePath(urls[0].toLocalFile()));
}

TEST_F(AppDelegateTest, OpenEventsPassOnlyAbsolutePathsWithoutNul)
{
    AppDelegate delegate;
    // Puts the delegate in its launched state without running the launch, which would bring up an
    // empty window of its own.
    delegate.hasFinishedLaunching = true;
    // One path is relative and the other holds a NUL, so nothing is left to open and the event
    // must not count as received.
    delegate.openExternalURLs({QUrl("file:x.png"), QUrl("file:///tmp/a.png%00.jpg")});
    EXPECT_FALSE(delegate.receivedExternalURLs);
    EXPECT_TRUE(models().isEmpty());
}

TEST_F(AppDelegateTest, PlainLaunchShowsExactlyOneEmptyWindowAfterTheDelay)
{
    AppDelegate delegate;
    delegate.processArguments = {"quillet"};
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(delegate.hasFinishedLaunching);
    EXPECT_FALSE(delegate.receivedExternalURLs);
    // There must be no window 200 ms after launch, one within the next two seconds, and still just
    // one 400 ms after that, so neither an early nor a second window goes unnoticed.
    test::expectQuietFor(200);
    EXPECT_TRUE(models().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return models().size() == 1; }, 2000));
    test::expectQuietFor(400);
    ASSERT_EQ(models().size(), 1);
    EXPECT_FALSE(models().first()->suppressInitialEmptyPresentation);
    EXPECT_TRUE(DocumentWindowCoordinator::shared().registeredWindows().first()->isVisible());
}

TEST_F(AppDelegateTest, LaunchWithFilesOpensThemInOneWindowAndNoEmptyOne)
{
    QTemporaryDir dir;
    touch(dir.filePath("a.png"));
    touch(dir.filePath("b.png"));
    AppDelegate delegate;
    // One argument is a plain path and the other a file URL; both have to end up in the same
    // window, in argument order.
    delegate.processArguments = {"quillet", dir.filePath("a.png"), QUrl::fromLocalFile(dir.filePath("b.png")).toString()};
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(delegate.receivedExternalURLs);
    test::expectQuietFor(500); // past the empty window's delay
    ASSERT_EQ(models().size(), 1);
    ASSERT_EQ(models().first()->openFiles().size(), 2);
    EXPECT_EQ(models().first()->openFiles()[0].url.fileName(), "a.png");
    EXPECT_EQ(models().first()->selectedFile()->url.fileName(), "a.png");
    EXPECT_TRUE(models().first()->showSidebar());
}

TEST_F(AppDelegateTest, OnlyUnusableArgumentsStillShowTheEmptyWindow)
{
    QTemporaryDir dir;
    AppDelegate delegate;
    // A folder, a name without a file and an option all drop out, which must leave the same result
    // as a launch with no arguments.
    delegate.processArguments = {"quillet", dir.path(), dir.filePath("missing.png"), "-x"};
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(test::waitUntil([&] { return models().size() == 1; }, 2000));
    EXPECT_TRUE(models().first()->openFiles().isEmpty());
}

TEST_F(AppDelegateTest, EventsBeforeLaunchAreRoutedFirstThenTheCommandLine)
{
    QTemporaryDir dir;
    touch(dir.filePath("cli.png"));
    AppDelegate delegate;
    delegate.processArguments = {"quillet", dir.filePath("cli.png")};
    // No event.png is created, yet it is opened below: open events are not filtered by existence
    // the way command line arguments are.
    delegate.applicationOpenFiles({dir.filePath("event.png")});
    delegate.applicationOpenURLs({QUrl("https://example.com/x.png")});
    EXPECT_TRUE(delegate.receivedExternalURLs);
    // The web URL is not queued, so one entry waits for the launch.
    EXPECT_EQ(delegate.pendingExternalURLs.size(), 1);
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(delegate.pendingExternalURLs.isEmpty());
    ASSERT_EQ(models().size(), 1);
    ASSERT_EQ(models().first()->openFiles().size(), 2);
    EXPECT_EQ(models().first()->openFiles()[0].url.fileName(), "event.png");
    EXPECT_EQ(models().first()->openFiles()[1].url.fileName(), "cli.png");
}

TEST_F(AppDelegateTest, AnEventWithOnlyNonFileURLsChangesNothing)
{
    AppDelegate delegate;
    delegate.processArguments = {"quillet"};
    delegate.applicationOpenURLs({QUrl("https://example.com/a.pdf"), QUrl("mailto:a@b.c")});
    // If such an event counted as received, the launch could take it for files to open and leave
    // the user without a window.
    EXPECT_FALSE(delegate.receivedExternalURLs);
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(test::waitUntil([&] { return models().size() == 1; }, 2000));
}

TEST_F(AppDelegateTest, ReopenFrontsTheRecentWindowOrMakesAnEmptyOne)
{
    AppDelegate delegate;
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(true));
    EXPECT_TRUE(models().isEmpty());

    // With no window to bring forward, one is made at once, without the delay of a plain launch.
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
    ASSERT_EQ(models().size(), 1);
    ViewerWindow* window = DocumentWindowCoordinator::shared().registeredWindows().first();
    window->showMinimized();
    ASSERT_TRUE(test::waitUntil([&] { return window->isMinimized(); }));
    // The minimized window is still registered, so it is restored and no second one is made.
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
    EXPECT_EQ(models().size(), 1);
    EXPECT_FALSE(window->isMinimized());
}
