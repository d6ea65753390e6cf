// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QuilletCommands.h"
#include "model/DocumentModel.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"
#include "support/ImageFixtures.h"
#include "support/SelectedFileShown.h"
#include "support/WindowCleanup.h"
#include "viewers/image/ZoomableImageView.h"
#include "views/ContentView.h"
#include "views/DocumentListView.h"
#include "windows/DocumentWindowCoordinator.h"
#include "windows/FullScreenPresentation.h"
#include "windows/NativeToolbarController.h"
#include "windows/NativeToolbarRegistry.h"
#include "windows/ViewerWindow.h"
#include "windows/ViewerWindowRoot.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// Drives full screen and the slideshow with real key and mouse events, and checks which parts of
// the window step aside and come back. The state lives in the FullScreenPresentation belonging to
// the window, whose timings the tests shorten to keep the waits brief. Each test starts with
// open(), because the accessors below it dereference the window it creates.
class FullScreenTest : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the windows close while the commands,
    // the folder and the services double still exist.
    void TearDown() override { closeAllWindows(); }

    ScriptedDesktopServices::Installation services;
    QTemporaryDir folder;
    QuilletCommands commands{nullptr};
    DocumentWindowCoordinator& coordinator = DocumentWindowCoordinator::shared();
    ViewerWindow* window = nullptr;
    DocumentModel* model = nullptr;

    // Saves the given number of small images as 0.png, 1.png and so on, and opens them in that
    // order in one window.
    void open(int images)
    {
        QList<QUrl> files;
        for (int i = 0; i < images; ++i)
            files.append(fixtures::url(fixtures::save(fixtures::quadrants(120, 80), folder, QStringLiteral("%1.png").arg(i))));
        model = new DocumentModel;
        model->open(files);
        window = coordinator.createAppKitWindow(model, false);
        window->resize(900, 650);
        window->activateWindow();
        // Keys reach the active window and commands act on the command document, so both must have
        // settled on this window, with its image on show, before any input is sent.
        ASSERT_TRUE(waitUntil([&] {
            return QApplication::activeWindow() == window && coordinator.commandDocument() == model
                && selectedFileIsShown(*model);
        }));
    }
    FullScreenPresentation* presentation() const { return FullScreenPresentation::of(window); }
    ContentView* content() const { return qobject_cast<ViewerWindowRoot*>(window->centralWidget())->content(); }
    QToolBar* toolbar() const { return NativeToolbarRegistry::shared().controller(window)->toolbar(); }
    // Translates the selected id into a position in the file list, or -1 when no file matches, so
    // that tests can follow the slideshow by index.
    int selected() const
    {
        for (qsizetype i = 0; i < model->openFiles().size(); ++i)
            if (model->openFiles()[i].id == model->selectedID())
                return int(i);
        return -1;
    }
    // Sends the key to the focused widget, or to the active window when nothing has the focus.
    // Pending events are handled before it returns, so callers can check the effect straight away.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        QTest::keyClick(target, Qt::Key(key), modifiers);
        processPendingEvents();
    }
    void doubleClickTheImage()
    {
        ZoomableImageView* canvas = window->findChild<ZoomableImageView*>();
        ASSERT_TRUE(canvas);
        QTest::mouseDClick(canvas, Qt::LeftButton, Qt::NoModifier, canvas->rect().center());
        processPendingEvents();
    }
};

} // namespace

TEST_F(FullScreenTest, F11ShowsTheViewerAloneAndEscapeOrF11GiveTheWindowBack)
{
    open(2);
    ASSERT_TRUE(content()->documentList()->isVisible());
    // The second round enters full screen again, so it also relies on the first round having
    // restored the window.
    for (const int leaving : {int(Qt::Key_Escape), int(Qt::Key_F11)}) {
        press(Qt::Key_F11);
        ASSERT_TRUE(presentation()->isActive());
        EXPECT_TRUE(window->isFullScreen());
        EXPECT_FALSE(window->menuWidget()->isVisible());
        EXPECT_FALSE(toolbar()->isVisible());
        EXPECT_FALSE(content()->documentList()->isVisible());
        // Hiding the list is not enough: its space must go to the viewer, so the column is as wide
        // as the window.
        EXPECT_EQ(content()->viewerColumn()->width(), window->width()) << "the viewer has the screen";

        press(leaving);
        EXPECT_FALSE(presentation()->isActive()) << QKeySequence(leaving).toString().toStdString();
        EXPECT_FALSE(window->isFullScreen());
        EXPECT_TRUE(window->menuWidget()->isVisible());
        EXPECT_TRUE(toolbar()->isVisible());
        EXPECT_TRUE(content()->documentList()->isVisible());
    }
}

TEST_F(FullScreenTest, ADoubleClickOnTheImageGoesFullScreenOnlyWhileMarkupIsOff)
{
    open(1);
    doubleClickTheImage();
    EXPECT_TRUE(presentation()->isActive());
    doubleClickTheImage();
    EXPECT_FALSE(presentation()->isActive());

    // With markup on, a double click belongs to the items (it edits text).
    model->setMarkupEnabled(true);
    processPendingEvents();
    doubleClickTheImage();
    EXPECT_FALSE(presentation()->isActive());
    // The markup row steps aside in full screen too, and comes back after.
    QToolBar* markupRow = NativeToolbarRegistry::shared().controller(window)->markupAccessory();
    // Without this precondition the row could have been hidden all along, and the check in full
    // screen would show nothing.
    ASSERT_TRUE(markupRow && markupRow->isVisible());
    press(Qt::Key_F11);
    EXPECT_FALSE(markupRow->isVisible());
    press(Qt::Key_Escape);
    EXPECT_TRUE(markupRow->isVisible());
}

TEST_F(FullScreenTest, ThePointerHidesWhenStillAndComesBackWhenMoved)
{
    open(1);
    // Set before entering full screen so that the first wait for the pointer to hide is already
    // the short one.
    presentation()->setStillness(std::chrono::milliseconds(30));
    press(Qt::Key_F11);
    ASSERT_TRUE(waitUntil([&] { return presentation()->isPointerHidden(); }));
    // The override cursor belongs to the whole application and is null when none is set, hence the
    // check before it is dereferenced.
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BlankCursor);
    ZoomableImageView* canvas = window->findChild<ZoomableImageView*>();
    QTest::mouseMove(canvas, canvas->rect().center() + QPoint(5, 5));
    EXPECT_FALSE(presentation()->isPointerHidden());
    EXPECT_FALSE(QApplication::overrideCursor());
    // The count of stillness has to start again after a move, not just once per visit to full
    // screen.
    ASSERT_TRUE(waitUntil([&] { return presentation()->isPointerHidden(); }));
    // Leaves while the pointer is hidden. An override not removed here would keep the cursor blank
    // over every window of the application.
    press(Qt::Key_Escape);
    EXPECT_FALSE(QApplication::overrideCursor()) << "leaving gives the pointer back";
}

TEST_F(FullScreenTest, TheSlideshowStepsThroughTheFilesAtAnIntervalTheKeysChange)
{
    open(3);
    press(Qt::Key_F5);
    ASSERT_TRUE(presentation()->isSlideshowRunning());
    EXPECT_TRUE(window->isFullScreen());
    QLabel* overlay = presentation()->overlay();
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(overlay->text().contains("每 5 秒")) << overlay->text().toStdString();

    // Starts from the default 5 seconds: plus gives 6, two minuses give 5 and 4, and the equals
    // key counts as plus and gives 5 again.
    const struct {
        int key;
        int seconds;
    } changes[] = {{Qt::Key_Plus, 6}, {Qt::Key_Minus, 5}, {Qt::Key_Minus, 4}, {Qt::Key_Equal, 5}};
    for (const auto& change : changes) {
        press(change.key);
        EXPECT_EQ(presentation()->slideInterval(), std::chrono::seconds(change.seconds));
        EXPECT_TRUE(overlay->text().contains(QStringLiteral("每 %1 秒").arg(change.seconds)));
    }
    // Ten steps down from 5 would end at -5 without a lower bound; the interval must stop at the
    // shortest one instead.
    for (int i = 0; i < 10; ++i)
        press(Qt::Key_Minus);
    EXPECT_EQ(presentation()->slideInterval(), std::chrono::seconds(FullScreenPresentation::shortestSlideSeconds));

    // After the last file, the first again.
    presentation()->setSlideInterval(std::chrono::milliseconds(20));
    // With three files the index goes to 1, then 2, then wraps round to 0.
    for (const int next : {1, 2, 0})
        ASSERT_TRUE(waitUntil([&] { return selected() == next; })) << next;

    // This slideshow was started from a normal window, so one Escape ends both it and full screen.
    press(Qt::Key_Escape);
    EXPECT_FALSE(presentation()->isSlideshowRunning());
    EXPECT_FALSE(presentation()->isActive());
    // The overlay is hidden rather than destroyed, so the pointer taken earlier can still be used.
    EXPECT_FALSE(overlay->isVisible());

    // Started from full screen, the slideshow ends into it.
    press(Qt::Key_F11);
    press(Qt::Key_F5);
    ASSERT_TRUE(presentation()->isSlideshowRunning());
    press(Qt::Key_F5);
    EXPECT_FALSE(presentation()->isSlideshowRunning());
    EXPECT_TRUE(presentation()->isActive());
}
