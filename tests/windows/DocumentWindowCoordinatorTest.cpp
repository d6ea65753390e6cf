// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/DocumentModel.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"
#include "support/QtPrinting.h"
#include "support/WindowCleanup.h"
#include "windows/DocumentWindowCoordinator.h"
#include "windows/DocumentWindowPayload.h"
#include "windows/ViewerWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace quillet;

namespace {
// Checks how the shared window coordinator chooses a window for files that arrive from outside,
// how it keeps its list of registered windows, and which model it offers to commands; the last two
// tests cover equality and JSON coding of the window payload. The fixture tests build windows
// through the coordinator, hand it URLs and then read back its windows and their models. The
// coordinator outlives a test, so windows are closed after each one to keep registrations from
// reaching the next. Several states are read before the event loop runs again, so the order of
// checks and waits matters.
QUrl file(const QString& name)
{
    return QUrl::fromLocalFile(QStringLiteral("/x/") + name);
}

class DocumentWindowCoordinatorTest : public ::testing::Test {
protected:
    // GoogleTest calls this before it destroys the fixture, so the scripted services are still
    // installed while the windows close.
    void TearDown() override { test::closeAllWindows(); }

    DocumentWindowCoordinator& coordinator = DocumentWindowCoordinator::shared();
    // Questions and errors go to the double, never to a real dialog that would take the focus.
    ScriptedDesktopServices::Installation services;

    // The model gets its files before the window exists, so the window starts out empty or filled
    // as asked. Waiting for activation matters: the tests treat the window made last as the key
    // window.
    ViewerWindow* makeWindow(const QList<QUrl>& files = {})
    {
        auto* model = new DocumentModel;
        model->open(files);
        ViewerWindow* window = coordinator.createAppKitWindow(model, false);
        EXPECT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == window; }));
        return window;
    }

    // Finds the windows a coordinator call has just made, by leaving out the ones the test already
    // holds. The coordinator's order is kept.
    QList<ViewerWindow*> windowsOtherThan(const QList<ViewerWindow*>& known)
    {
        QList<ViewerWindow*> others;
        for (ViewerWindow* window : coordinator.registeredWindows())
            if (!known.contains(window))
                others.append(window);
        return others;
    }
};
} // namespace

TEST_F(DocumentWindowCoordinatorTest, ExternalFilesOpenInTheEmptyKeyWindow)
{
    ViewerWindow* window = makeWindow();
    coordinator.openExternalURLs({file("a.png")});
    EXPECT_EQ(coordinator.modelFor(window)->openFiles().size(), 1);
    EXPECT_EQ(coordinator.registeredWindows().size(), 1);
}

TEST_F(DocumentWindowCoordinatorTest, ExternalFilesGetANewWindowWhenTheFrontOneShowsFiles)
{
    ViewerWindow* window = makeWindow({file("a.png")});
    coordinator.openExternalURLs({file("b.png")});
    const QList<ViewerWindow*> others = windowsOtherThan({window});
    // An assertion that stops the test, because first() on an empty list is not allowed.
    ASSERT_EQ(others.size(), 1);
    ViewerWindow* created = others.first();
    EXPECT_EQ(coordinator.modelFor(window)->openFiles().size(), 1);
    EXPECT_EQ(coordinator.modelFor(created)->openFiles().first().url, file("b.png"));
    EXPECT_TRUE(coordinator.modelFor(created)->suppressInitialEmptyPresentation);
    // Read before any event runs. The wait at the end of this test lets the loop turn and the
    // window appear, so this check cannot move below it.
    EXPECT_FALSE(coordinator.isOnScreen(created)) << "kept off screen until its file is shown";
    EXPECT_TRUE(created->isVisible()) << "but laid out at its size";
    EXPECT_TRUE(test::waitUntil([&] { return coordinator.isOnScreen(created); }));
}

TEST_F(DocumentWindowCoordinatorTest, ExternalFilesGoToTheMostRecentEmptyWindowWhenTheKeyWindowIsNotEmpty)
{
    ViewerWindow* empty = makeWindow();
    ViewerWindow* full = makeWindow({file("a.png")});
    // The empty window was used last, but the full one is key.
    full->activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == full; }));
    // Let both windows' refreshes (which register them again) run first.
    test::processPendingEvents();
    // Minimised so that the last check can show that receiving a file restores the window.
    empty->showMinimized();
    // Registering again marks this window as the one used last without activating it. It has to
    // follow the pending refreshes, which would otherwise register the full window later.
    coordinator.associate(empty, coordinator.modelFor(empty));
    coordinator.openExternalURLs({file("b.png")});
    EXPECT_EQ(coordinator.modelFor(empty)->openFiles().size(), 1);
    EXPECT_EQ(coordinator.registeredWindows().size(), 2);
    EXPECT_FALSE(empty->isMinimized());
}

TEST_F(DocumentWindowCoordinatorTest, UnsupportedFilesFromOutsideAreReportedInTheFrontWindowWithFiles)
{
    ViewerWindow* window = makeWindow({file("a.png")});
    test::expectQuietFor(20);
    // Alerts are counted from here, so one raised while the window was being set up cannot satisfy
    // the wait below.
    const qsizetype before = services->alerts.size();
    coordinator.openExternalURLs({file("notes.txt")});
    EXPECT_EQ(coordinator.registeredWindows(), QList<ViewerWindow*>{window});
    EXPECT_EQ(coordinator.modelFor(window)->openFiles().size(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return services->alerts.size() > before; }));
    EXPECT_EQ(services->alerts.last().message, QStringLiteral("不支持的文件类型：txt"));
    // The alert's parent may be a widget inside the window; window() climbs to the top level
    // before comparing.
    EXPECT_EQ(services->alerts.last().parentWindow->window(), window);
}

TEST_F(DocumentWindowCoordinatorTest, UnsupportedFilesFromOutsideShowAnEmptyWindowWhenNoneShowsFiles)
{
    coordinator.openExternalURLs({file("notes.txt")});
    ASSERT_EQ(coordinator.registeredWindows().size(), 1);
    ViewerWindow* created = coordinator.registeredWindows().first();
    // As with supported files, the new window is still off screen when the call returns and
    // appears once events run.
    EXPECT_FALSE(coordinator.isOnScreen(created));
    EXPECT_TRUE(test::waitUntil([&] { return coordinator.isOnScreen(created); }, 2000));
    EXPECT_FALSE(coordinator.isInitiallyHidden(created));
    ASSERT_FALSE(services->alerts.isEmpty());
    EXPECT_EQ(services->alerts.last().message, QStringLiteral("不支持的文件类型：txt"));
}

TEST_F(DocumentWindowCoordinatorTest, ANewWindowIsMadeEvenBesideAnEmptyOne)
{
    ViewerWindow* empty = makeWindow();
    coordinator.openInNewWindow({});
    QList<ViewerWindow*> made = windowsOtherThan({empty});
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return made.first()->isVisible(); })) << "an empty one shows at once";

    coordinator.openInNewWindow({file("a.png")});
    // The argument list is built before the assignment, so made.first() here is still the window
    // from the first call. What remains is the third window alone.
    made = windowsOtherThan({empty, made.first()});
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(coordinator.modelFor(made.first())->openFiles().size(), 1);
    EXPECT_TRUE(coordinator.modelFor(empty)->openFiles().isEmpty());
}

TEST_F(DocumentWindowCoordinatorTest, MinimisedWindowsCountAsOpenHiddenOnesDoNot)
{
    ViewerWindow* window = makeWindow();
    window->showMinimized();
    EXPECT_EQ(coordinator.mostRecentOpenWindow(), window);
    // Hiding does not close the window. No other window is open, so there is none left to return.
    window->hide();
    EXPECT_EQ(coordinator.mostRecentOpenWindow(), nullptr);
}

TEST_F(DocumentWindowCoordinatorTest, ClosingTheKeyWindowClearsTheCommandModelAndForgetsTheWindow)
{
    ViewerWindow* first = makeWindow();
    ViewerWindow* second = makeWindow();
    EXPECT_EQ(coordinator.commandDocument(), coordinator.modelFor(second));
    second->closeWithoutAsking();
    // Checked before events run: the command model becomes null at once, and the remaining
    // window's model takes its place when that window is activated.
    EXPECT_EQ(coordinator.commandDocument(), nullptr);
    EXPECT_EQ(coordinator.registeredWindows(), QList<ViewerWindow*>{first});
    first->activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return coordinator.commandDocument() != nullptr; }));
    EXPECT_EQ(coordinator.commandDocument(), coordinator.modelFor(first));
}

TEST_F(DocumentWindowCoordinatorTest, RegisteringAWindowAgainKeepsOneRegistration)
{
    ViewerWindow* window = makeWindow();
    DocumentModel* model = coordinator.modelFor(window);
    coordinator.associate(window, model);
    coordinator.associate(window, model);
    EXPECT_EQ(coordinator.registeredWindows().size(), 1);
    int changes = 0;
    // The lambda refers to a local counter while the coordinator lives on, so the connection has
    // to be cut before the test returns.
    QObject::connect(&coordinator, &DocumentWindowCoordinator::changed, [&] { ++changes; });
    window->closeWithoutAsking();
    // The window was registered repeatedly; a close observer added by each registration would push
    // this count above one.
    EXPECT_EQ(changes, 1) << "one close observation";
    QObject::disconnect(&coordinator, &DocumentWindowCoordinator::changed, nullptr, nullptr);
}

TEST_F(DocumentWindowCoordinatorTest, CommandModelChangesAreAnnouncedByTheCoordinator)
{
    ViewerWindow* window = makeWindow();
    int changes = 0;
    auto connection = QObject::connect(&coordinator, &DocumentWindowCoordinator::changed, [&] { ++changes; });
    coordinator.modelFor(window)->setShowSidebar(true);
    EXPECT_EQ(changes, 1);
    QObject::disconnect(connection);
}

TEST(DocumentWindowPayload, EqualityCoversIdAndEveryURL)
{
    const QUuid id = QUuid::createUuid();
    const DocumentWindowPayload a{id, {file("a.png")}};
    // Same id as the first payload, one URL more, so the id alone cannot decide equality or the
    // hash.
    const DocumentWindowPayload b{id, {file("a.png"), file("b.png")}};
    EXPECT_FALSE(a == b);
    EXPECT_NE(qHash(a), qHash(b));
    EXPECT_TRUE(a == (DocumentWindowPayload{id, {file("a.png")}}));
}

TEST(DocumentWindowPayload, CodesAsARecordWithIdAndUrls)
{
    // The space in the first name makes the round trip cover a character that URLs have to escape.
    const DocumentWindowPayload payload{QUuid::createUuid(), {file("a b.png"), file("c.pdf")}};
    const QByteArray data = payload.encoded();
    EXPECT_TRUE(data.contains("\"id\"") && data.contains("\"urls\""));
    EXPECT_EQ(DocumentWindowPayload::decoded(data), payload);
    // Three ways to fail: an id that is not a UUID, no id at all, and text that is not JSON. Each
    // gives a result that tests false.
    EXPECT_FALSE(DocumentWindowPayload::decoded(R"({"id":"nope","urls":[]})"));
    EXPECT_FALSE(DocumentWindowPayload::decoded(R"({"urls":[]})"));
    EXPECT_FALSE(DocumentWindowPayload::decoded("not json"));
}
