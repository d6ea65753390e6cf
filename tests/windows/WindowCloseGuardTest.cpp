// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/DocumentModel.h"
#include "imageio/ImageLoading.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"
#include "support/ImageFixtures.h"
#include "support/QtPrinting.h"
#include "support/WindowCleanup.h"
#include "windows/DocumentWindowCoordinator.h"
#include "windows/WindowCloseGuard.h"
#include "windows/WindowCloseGuardRegistry.h"

#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillet;

namespace {
// Drives closing a window and quitting the application while documents hold unsaved edits, with
// scripted desktop services standing in for the person answering. Each test builds windows through
// the coordinator, queues button titles as answers, then closes or asks to terminate and inspects
// the recorded alerts. Prompts are recorded at once but answered from the event loop, so outcomes
// are awaited, and QPointers tell whether a window survived. A save that fails or a cancelled
// question has to leave the window and its edits in place.
QUrl file(const QString& name)
{
    return QUrl::fromLocalFile(QStringLiteral("/nowhere/") + name);
}

class WindowCloseGuardTest : public ::testing::Test {
protected:
    // Several tests end with windows still open. TearDown runs before the fixture's members are
    // destroyed, so the windows are closed while the scripted services are still installed.
    void TearDown() override { test::closeAllWindows(); }

    // A shown window whose model marks the given files edited.
    ViewerWindow* windowWithEdits(const QStringList& names)
    {
        auto* model = new DocumentModel;
        QList<QUrl> urls;
        for (const QString& name : names)
            urls.append(file(name));
        model->open(urls);
        // The files do not exist, so no real edit can be made and the mark is set by hand. That is
        // enough for the prompts, and it makes an attempted save fail for want of an image.
        model->setEditedURLs(QSet<QUrl>(urls.begin(), urls.end()));
        ViewerWindow* window = DocumentWindowCoordinator::shared().createAppKitWindow(model, false);
        test::processPendingEvents();
        return window;
    }

    // A shown window showing a real image with markup on its canvas.
    ViewerWindow* windowWithEditedImage(const QString& path)
    {
        auto* model = new DocumentModel;
        model->open({QUrl::fromLocalFile(path)});
        ViewerWindow* window = DocumentWindowCoordinator::shared().createAppKitWindow(model, false);
        // Loading finishes through the event loop, and markup belongs on the canvas only once this
        // image is in it, hence the check of both URL and pixels. EXPECT is used because ASSERT
        // cannot appear in a function that returns a value.
        EXPECT_TRUE(test::waitUntil([&] {
            return model->imageCanvas() && model->imageCanvas()->loadedURL() == QUrl::fromLocalFile(path)
                && !model->imageCanvas()->image().isNull();
        }));
        MarkupItem box;
        box.kind = MarkupItemKind::rectangle;
        // A 20 by 20 box around the canvas origin, filled with the custom black. The saving test
        // later samples the middle of the written file and relies on finding this colour there.
        box.points = {{-10, -10}, {10, 10}};
        box.style.fillColor = MarkupColor::white;
        box.style.customFillColor = QColor(0, 0, 0);
        model->imageCanvas()->setMarkupItems({box});
        model->updateImageEditState(QUrl::fromLocalFile(path), *model->imageCanvas());
        EXPECT_FALSE(model->editedURLs().isEmpty());
        return window;
    }

    // The save prompts among everything asked (an unreadable file also reports its error).
    QList<AlertRequest> savePrompts() const
    {
        // The title for closing a window is fixed and compared whole, while the one for quitting
        // continues with the application's name, so only its start is matched.
        QList<AlertRequest> prompts;
        for (const AlertRequest& alert : services->alerts)
            if (alert.title == QStringLiteral("是否要存储更改？") || alert.title.startsWith(QStringLiteral("退出")))
                prompts.append(alert);
        return prompts;
    }

    // Googletest builds a new fixture for each test, so recorded alerts and queued answers do not
    // carry over.
    ScriptedDesktopServices::Installation services;
};
} // namespace

TEST_F(WindowCloseGuardTest, AWindowWithoutEditsClosesAtOnce)
{
    QPointer<ViewerWindow> window = windowWithEdits({});
    window->close();
    EXPECT_TRUE(savePrompts().isEmpty());
    // The window is destroyed some time after close() returns, so its disappearance has to be
    // awaited.
    EXPECT_TRUE(test::waitUntil([&] { return !window; }));
}

TEST_F(WindowCloseGuardTest, ThePromptNamesOneOrSeveralEditedFiles)
{
    struct Case {
        QStringList files;
        const char* message;
        const char* firstButton;
    };
    // One edited file gets the general warning and a plain save button; three get a message with
    // the count 3 and a button that saves all.
    const Case cases[] = {{{"a.png"}, "如果不存储，更改将会丢失。", "存储"},
                          {{"a.png", "b.png", "c.png"}, "此窗口中有 3 份已修改文稿。", "存储全部"}};
    for (const Case& c : cases) {
        // Alerts accumulate within a test, so without this the second case would find two prompts
        // instead of one.
        services->alerts.clear();
        QPointer<ViewerWindow> window = windowWithEdits(c.files);
        window->close();
        ASSERT_EQ(savePrompts().size(), 1);
        const AlertRequest alert = savePrompts().first();
        EXPECT_EQ(alert.title, QStringLiteral("是否要存储更改？"));
        EXPECT_EQ(alert.message, QString::fromUtf8(c.message));
        ASSERT_EQ(alert.buttons.size(), 3);
        EXPECT_EQ(alert.buttons[0].title, QString::fromUtf8(c.firstButton));
        EXPECT_EQ(alert.buttons[1].title, QStringLiteral("取消"));
        EXPECT_EQ(alert.buttons[2].title, QStringLiteral("不存储"));
        test::processPendingEvents(); // the answer
        EXPECT_TRUE(window) << "no answer scripted: cancelled, the window stays";
        // The file is still marked edited, so an ordinary close would ask again and the window
        // would stay for the next case.
        window->closeWithoutAsking();
        ASSERT_TRUE(test::waitUntil([&] { return !window; }));
    }
}

TEST_F(WindowCloseGuardTest, ASecondCloseWhileAskingShowsNoSecondPrompt)
{
    ViewerWindow* window = windowWithEdits({"a.png"});
    window->close();
    // No events run between the two calls, so the first question is still unanswered when this one
    // arrives.
    window->close();
    EXPECT_EQ(savePrompts().size(), 1);
}

TEST_F(WindowCloseGuardTest, DontSaveClosesAndAFailingSaveKeepsTheWindowAndItsEdits)
{
    QPointer<ViewerWindow> failing = windowWithEdits({"missing.png"});
    services->alertAnswers.enqueue(QStringLiteral("存储"));
    failing->close();
    const auto reported = [&] {
        return std::any_of(services->alerts.cbegin(), services->alerts.cend(), [](const AlertRequest& a) {
            return a.title == QStringLiteral("操作失败") && a.message == QStringLiteral("无法生成要保存的图片");
        });
    };
    EXPECT_TRUE(test::waitUntil(reported)) << "the failed save says why";
    ASSERT_TRUE(failing);
    DocumentModel* model = DocumentWindowCoordinator::shared().modelFor(failing);
    EXPECT_EQ(model->editedURLs().size(), 1);

    services->alertAnswers.enqueue(QStringLiteral("不存储"));
    // Closing must ask anew here: if the failed save had left the guard still waiting on its first
    // question, this call would be ignored and the window would never go.
    failing->close();
    EXPECT_TRUE(test::waitUntil([&] { return !failing; }));
}

TEST_F(WindowCloseGuardTest, QuitReviewCountsWindowsAndCancelKeepsEverything)
{
    QPointer<ViewerWindow> first = windowWithEdits({"a.png"});
    QPointer<ViewerWindow> second = windowWithEdits({"b.png", "c.png"});
    // A third window with no edits, so that the count in the message can be told apart: 2 windows
    // to review, not 3 open windows or 3 edited files.
    windowWithEdits({});
    std::optional<bool> answer;
    const auto reply = WindowCloseGuardRegistry::shared().requestApplicationTermination(
        [&](bool quit) { answer = quit; });
    EXPECT_EQ(reply, WindowCloseGuardRegistry::TerminateReply::later);
    ASSERT_EQ(savePrompts().size(), 1);
    EXPECT_EQ(savePrompts()[0].title, QStringLiteral("退出「Quillet」前是否要存储更改？"));
    EXPECT_EQ(savePrompts()[0].message, QStringLiteral("共有 2 个窗口包含未存储的更改。"));
    EXPECT_EQ(savePrompts()[0].buttons[2].title, QStringLiteral("不存储并退出"));
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    // With no answer queued the review counts as cancelled, and the callback receives false rather
    // than never being called.
    EXPECT_EQ(answer, false);
    EXPECT_TRUE(first && second);

    services->alertAnswers.enqueue(QStringLiteral("不存储并退出"));
    answer.reset();
    // Asking again on the same registry also shows that a cancelled review does not block the next
    // one.
    WindowCloseGuardRegistry::shared().requestApplicationTermination([&](bool quit) { answer = quit; });
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, true);
}

TEST_F(WindowCloseGuardTest, QuitWithoutEditsTerminatesAtOnceAndSaveAllStopsAtAFailure)
{
    windowWithEdits({});
    EXPECT_EQ(WindowCloseGuardRegistry::shared().requestApplicationTermination([](bool) {}),
              WindowCloseGuardRegistry::TerminateReply::now);
    windowWithEdits({"missing.png"});
    std::optional<bool> answer;
    services->alertAnswers.enqueue(QStringLiteral("存储全部"));
    // The save fails as there is no image to write, so the quit is refused even though the answer
    // was to save everything.
    WindowCloseGuardRegistry::shared().requestApplicationTermination([&](bool quit) { answer = quit; });
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, false);
}

TEST_F(WindowCloseGuardTest, ClosingOrQuittingDuringASaveWaitsForItsEnd)
{
    QTemporaryDir dir;
    const QString path = fixtures::save(fixtures::quadrants(80, 60), dir, QStringLiteral("photo.png"));
    QPointer<ViewerWindow> window = windowWithEditedImage(path);
    DocumentModel* model = DocumentWindowCoordinator::shared().modelFor(window);
    std::optional<bool> saved;
    // The save is started but not awaited, and no events run until the wait below, so both the
    // close and the quit arrive while it is still in progress.
    model->save([&](bool ok) { saved = ok; });

    window->close();
    std::optional<bool> quit;
    EXPECT_EQ(WindowCloseGuardRegistry::shared().requestApplicationTermination([&](bool answer) { quit = answer; }),
              WindowCloseGuardRegistry::TerminateReply::later);
    EXPECT_TRUE(window) << "the close waits for the write";
    EXPECT_FALSE(quit);

    ASSERT_TRUE(test::waitUntil([&] { return saved.has_value(); }, 20000));
    EXPECT_TRUE(*saved);
    // The end of the save releases both pending requests: the window goes and the quit is answered
    // with true.
    EXPECT_TRUE(test::waitUntil([&] { return !window && quit.has_value(); }));
    EXPECT_FALSE(window) << "asked again once saved, with nothing left to ask about";
    EXPECT_EQ(quit, true);
    EXPECT_TRUE(savePrompts().isEmpty());
}

TEST_F(WindowCloseGuardTest, SavingFromThePromptClosesOnlyOnceTheWriteHasSucceeded)
{
    QTemporaryDir dir;
    const QString path = fixtures::save(fixtures::quadrants(80, 60), dir, QStringLiteral("photo.png"));
    QPointer<ViewerWindow> window = windowWithEditedImage(path);
    DocumentModel* model = DocumentWindowCoordinator::shared().modelFor(window);
    services->alertAnswers.enqueue(QStringLiteral("存储"));
    std::optional<bool> writtenWhenClosing;
    QObject::connect(window, &ViewerWindow::aboutToClose, [&] {
        // Evaluated at the moment the window announces its closing. The edits must be cleared and
        // the file, read back from disk, must be black in the middle within a tolerance of 40;
        // checking after the close could not prove that order.
        writtenWhenClosing = model->editedURLs().isEmpty()
            && fixtures::near(fixtures::colourAt(ImageLoading::loadOriented(QUrl::fromLocalFile(path)), 0.5, 0.5),
                              Qt::black, 40);
    });
    window->close();
    // close() has only asked so far; the queued answer is delivered once events run.
    EXPECT_TRUE(window);
    ASSERT_TRUE(test::waitUntil([&] { return !window; }, 20000));
    EXPECT_EQ(writtenWhenClosing, true);
}
