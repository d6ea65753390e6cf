// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/DocumentModel.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"
#include "support/QtPrinting.h"
#include "views/ContentView.h"
#include "views/DocumentListView.h"
#include "views/EmptyStateView.h"
#include "views/UndoNotice.h"
#include "support/ImageFixtures.h"
#include "viewers/image/ImageViewerView.h"
#include "viewers/image/ZoomableImageView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillet;

namespace {
// Names a file in a folder that is not expected to exist, which is enough for tests of selection,
// order and questions; tests that need pixels or a real trash write their own files. The tests act
// on the model or send keys to the window, let the event loop run so the view catches up, and then
// check the model and the recorded alerts. A missing file can raise an alert of its own, so
// several tests search the alerts for the one they mean instead of counting them.
QUrl file(const QString& name)
{
    return QUrl::fromLocalFile(QStringLiteral("/nowhere/") + name);
}

// A shown window with no files open. The model is made first because the view takes it in its
// constructor, and is then parented to the view, which deletes it.
struct Window {
    DocumentModel* model = new DocumentModel;
    ContentView view{model};
    Window()
    {
        model->setParent(&view);
        view.resize(800, 500);
        view.show();
    }
};
} // namespace

TEST(ContentView, DropOpensFilesInDropOrderAndSkipsItemsThatAreNotFiles)
{
    ScriptedDesktopServices::Installation services;
    Window window;
    // One usable file is enough for the drop to be accepted. The web address is left out, and
    // b.png stays ahead of a.pdf because the order is that of the drop, not of the names.
    EXPECT_TRUE(window.view.handleDrop({file("b.png"), QUrl("https://example.com/x.png"), file("a.pdf")}));
    ASSERT_TRUE(test::waitUntil([&] { return window.model->openFiles().size() == 2; }));
    EXPECT_EQ(window.model->openFiles()[0].url, file("b.png"));
    EXPECT_EQ(window.model->openFiles()[1].url, file("a.pdf"));

    // A drop with nothing in it is refused, unlike the next one, which is accepted although none
    // of its items can be opened.
    EXPECT_FALSE(window.view.handleDrop({}));
    // Three items that name no usable local file: a web address, a file URL with a relative path,
    // and a path holding an encoded null character. The last ends in .pdf as a string, but a C
    // file call would stop reading at c.png.
    EXPECT_TRUE(window.view.handleDrop({QUrl("https://example.com/only.png"), QUrl("file:b.png"),
                                        QUrl("file:///nowhere/c.png%00.pdf")}));
    // Files may be added late, so pending events run before checking that the count is still 2.
    test::processPendingEvents();
    EXPECT_EQ(window.model->openFiles().size(), 2);
    for (const AlertRequest& alert : services->alerts)
        EXPECT_FALSE(alert.message.startsWith(QStringLiteral("不支持"))) << "a skipped item is no error";
}

TEST(ContentView, ArrowKeysMoveOnlyWithTwoOrMoreFiles)
{
    ScriptedDesktopServices::Installation services;
    Window window;
    window.model->open({file("a.png")});
    test::processPendingEvents();
    const auto only = window.model->selectedID();
    QTest::keyClick(&window.view, Qt::Key_Down);
    EXPECT_EQ(window.model->selectedID(), only);

    window.model->open({file("b.png")});
    // Set explicitly, so the steps below do not depend on which file a second open() leaves
    // selected.
    window.model->setSelectedID(window.model->openFiles()[0].id);
    // Right works like Down and Up like Left: the selection goes from index 0 to 1 and back to 0.
    QTest::keyClick(&window.view, Qt::Key_Right);
    EXPECT_EQ(window.model->selectedID(), window.model->openFiles()[1].id);
    QTest::keyClick(&window.view, Qt::Key_Up);
    EXPECT_EQ(window.model->selectedID(), window.model->openFiles()[0].id);
}

TEST(ContentView, LeftAndRightStepThroughTheFilesFromTheSheetTheListAndAnImage)
{
    ScriptedDesktopServices::Installation services;
    QTemporaryDir folder;
    Window window;
    QList<QUrl> images;
    // Real images, because the third case below needs an image viewer with a canvas to send keys
    // to.
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(folder.filePath(name)));
        images.append(QUrl::fromLocalFile(folder.filePath(name)));
    }
    window.model->open(images);
    const auto selected = [&] { return window.model->selectedFile()->url; };
    // Narrow: one column of the sheet, where a grid would not move sideways.
    window.view.resize(380, 700);
    // The widget is given as a function, not a pointer: it may not exist until its mode is shown,
    // and may be replaced when the selection moves.
    struct Case {
        const char* name;
        std::function<QWidget*()> focused;
        ViewerMode mode;
    };
    const QList<Case> cases{
        {"contact sheet", [&]() -> QWidget* { return window.view.contactSheet(); }, ViewerMode::contactSheet},
        {"file list", [&]() -> QWidget* { return window.view.documentList(); }, ViewerMode::single},
        {"image", [&]() -> QWidget* { return window.view.imageViewer() ? window.view.imageViewer()->canvas() : nullptr; },
         ViewerMode::single},
    };
    for (const Case& c : cases) {
        // Each case starts again at the first file, so Right, Right, Left must select index 1,
        // then 2, then 1, whatever the case before left behind.
        window.model->setSelectedID(window.model->openFiles()[0].id);
        window.model->setViewerMode(c.mode);
        ASSERT_TRUE(test::waitUntil([&] { return c.focused() && c.focused()->isVisible(); })) << c.name;
        QWidget* target = c.focused();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Right);
        test::processPendingEvents();
        EXPECT_EQ(selected(), images[1]) << c.name;
        // Looked up and focused again before each key, since showing another file may have rebuilt
        // the widget or moved the focus.
        target = c.focused();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Right);
        test::processPendingEvents();
        EXPECT_EQ(selected(), images[2]) << c.name;
        target = c.focused();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Left);
        test::processPendingEvents();
        EXPECT_EQ(selected(), images[1]) << c.name;
    }
}

TEST(ContentView, DeleteAsksToTrashAnEditedImageAndIgnoresALonePdf)
{
    ScriptedDesktopServices::Installation services;
    Window pdf;
    pdf.model->open({file("a.pdf")});
    // Delete trashes images only, so the PDF stays open and no error is set.
    QTest::keyClick(&pdf.view, Qt::Key_Delete);
    EXPECT_EQ(pdf.model->openFiles().size(), 1);
    // Checked straight after the key, ahead of the wait below in which the missing file reports
    // itself.
    EXPECT_FALSE(pdf.model->errorMessage());
    // The PDF does not exist, and saying so is an alert of its own.
    ASSERT_TRUE(test::waitUntil([&] { return !services->alerts.isEmpty() && !pdf.model->errorMessage(); }));
    // Both windows report to the same services, so the PDF's alert is dropped before the image
    // window adds its own.
    services->alerts.clear();

    Window image;
    image.model->open({file("a.png")});
    // The edited mark is what makes Delete ask first; an unedited image goes to the trash without
    // a question.
    image.model->setEditedURLs({file("a.png")});
    QTest::keyClick(&image.view, Qt::Key_Delete);
    // The model holds the question as state, and the view turns it into an alert once events run.
    ASSERT_TRUE(image.model->imagePendingTrash());
    test::processPendingEvents();
    // The unreadable file may also report itself; find the question among the alerts.
    const auto question = std::find_if(services->alerts.cbegin(), services->alerts.cend(), [](const AlertRequest& a) {
        return a.title == QStringLiteral("将「a.png」移到废纸篓？");
    });
    // Fatal, because the iterator is dereferenced next.
    ASSERT_NE(question, services->alerts.cend());
    EXPECT_EQ(question->message,
              QStringLiteral("这张图片有未存储的更改。文件会从原文件夹移到废纸篓，文件夹和其他图片仍会保留。"));
    EXPECT_EQ(question->buttons[1].title, QStringLiteral("不存储，移到废纸篓"));
    EXPECT_TRUE(test::waitUntil([&] { return !image.model->imagePendingTrash(); }))
        << "no answer: cancelled, the question is cleared";
    // A cancelled question must leave the image open.
    EXPECT_EQ(image.model->openFiles().size(), 1);
}

TEST(ContentView, ErrorsAreShownOnceAndClearedByTheAnswer)
{
    ScriptedDesktopServices::Installation services;
    Window window;
    // Refused for its suffix, which the message repeats. The missing file raises no second alert,
    // so an exact count works here.
    window.model->open({file("notes.txt")});
    test::processPendingEvents();
    ASSERT_EQ(services->alerts.size(), 1);
    EXPECT_EQ(services->alerts[0].title, QStringLiteral("操作失败"));
    EXPECT_EQ(services->alerts[0].message, QStringLiteral("不支持的文件类型：txt"));
    EXPECT_EQ(services->alerts[0].buttons[0].title, QStringLiteral("好"));
    EXPECT_TRUE(test::waitUntil([&] { return !window.model->errorMessage(); }));
    test::processPendingEvents(); // the refresh after the answer
    EXPECT_EQ(services->alerts.size(), 1);
}

TEST(ContentView, ALaterErrorReplacesTheAlertShown)
{
    // The desktop's own alerts, to see what is on screen.
    Window window;
    // Finds the message boxes now on screen. The visibility check leaves out a box that has been
    // closed but not yet deleted, which would otherwise be counted as a second alert.
    const auto shownAlerts = [] {
        QList<QMessageBox*> shown;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                shown.append(box);
        return shown;
    };
    window.model->open({file("notes.txt")});
    ASSERT_TRUE(test::waitUntil([&] { return !shownAlerts().isEmpty(); }));
    // Set while the first alert is still open and unanswered.
    window.model->setErrorMessage(QStringLiteral("无法读取 PDF：broken.pdf"));
    // Waits for the new text rather than for a box, since the old alert already satisfies the
    // latter. The count after it then shows that the old one is gone.
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<QMessageBox*> shown = shownAlerts();
        return std::any_of(shown.cbegin(), shown.cend(), [](const QMessageBox* box) {
            return box->informativeText().remove(QChar(0x2060)) == QStringLiteral("无法读取 PDF：broken.pdf");
        });
    }));
    test::processPendingEvents();
    const QList<QMessageBox*> shown = shownAlerts();
    ASSERT_EQ(shown.size(), 1);
    // Without the marks that keep words whole when lines wrap.
    EXPECT_EQ(shown[0]->informativeText().remove(QChar(0x2060)), QStringLiteral("无法读取 PDF：broken.pdf"));
    // Replacing the first alert must not count as an answer: closing it could otherwise clear the
    // message that has just been set.
    EXPECT_EQ(window.model->errorMessage(), QStringLiteral("无法读取 PDF：broken.pdf"));
    // Dismisses the box as Escape would; this answer is what clears the error.
    shown[0]->reject();
    EXPECT_TRUE(test::waitUntil([&] { return !window.model->errorMessage(); }));
}

TEST(ContentView, RemovalQuestionAnswersAreHonoured)
{
    ScriptedDesktopServices::Installation services;
    Window window;
    window.model->open({file("a.png"), file("b.png")});
    window.model->setEditedURLs({file("a.png")});
    // requestCloseSelected() acts on the selection, so the edited file has to be the selected one.
    window.model->setSelectedID(window.model->openFiles()[0].id);
    // Queued before the close is requested, so the answer is ready when the question comes. It is
    // matched by the button's title.
    services->alertAnswers.enqueue(QStringLiteral("不存储"));
    window.model->requestCloseSelected();
    test::processPendingEvents();
    const bool asked = std::any_of(services->alerts.cbegin(), services->alerts.cend(), [](const AlertRequest& a) {
        return a.title == QStringLiteral("是否要存储对「a.png」所做的更改？");
    });
    EXPECT_TRUE(asked);
    EXPECT_TRUE(test::waitUntil([&] { return window.model->openFiles().size() == 1; }));
    // The edited mark has to leave with the file, or the model would still hold unsaved changes
    // for a file no longer in the window.
    EXPECT_TRUE(window.model->editedURLs().isEmpty());
}

TEST(ContentView, EmptyStateCarriesItsTextsAndChangesWhileTargeted)
{
    EmptyStateView empty;
    EXPECT_EQ(empty.line(), QStringLiteral("拖入 PDF 或图片，或点击“打开”"));
    EXPECT_EQ(empty.toolTip(), QStringLiteral("打开 PDF 或图片"));
    EXPECT_EQ(empty.accessibleDescription(), QStringLiteral("选择要打开的 PDF 或图片"));
    // Only the line is checked to change while targeted.
    empty.setTargeted(true);
    EXPECT_EQ(empty.line(), QStringLiteral("松开以打开文件"));
}

namespace {
// A real image, so that showing it raises no alert of its own.
QString makeFile(const QTemporaryDir& dir, const QString& name)
{
    return fixtures::save(fixtures::solid(8, 6, Qt::gray), dir, name);
}

QStringList trashedNames()
{
    // The freedesktop.org trash keeps its files in Trash/files under the data directory.
    // XDG_DATA_HOME has to be set for this to be the trash in use; a folder that does not exist
    // gives an empty list.
    return QDir(QFile::decodeName(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Trash/files")).entryList(QDir::Files);
}
} // namespace

TEST(ContentView, BackspaceStepsBackAndDeleteTrashesWithANoticeWhoseUndoPutsTheFileBack)
{
    ScriptedDesktopServices::Installation services;
    QTemporaryDir dir;
    const QStringList paths{makeFile(dir, "a.png"), makeFile(dir, "b.png"), makeFile(dir, "c.png")};
    Window window;
    window.model->open({QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1]), QUrl::fromLocalFile(paths[2])});
    // Starting in the middle leaves room to step back. It also lets the undo prove that b.png
    // returns between its neighbours and not at the end.
    window.model->setSelectedID(window.model->openFiles()[1].id);
    test::processPendingEvents();

    QTest::keyClick(&window.view, Qt::Key_Backspace);
    EXPECT_EQ(window.model->selectedFile()->url, QUrl::fromLocalFile(paths[0])) << "Backspace goes to the previous image";
    // Already at the first file, so there is nothing to step back to; the key must not fall
    // through to removing or trashing it.
    QTest::keyClick(&window.view, Qt::Key_Backspace);
    EXPECT_EQ(window.model->openFiles().size(), 3);
    EXPECT_TRUE(QFile::exists(paths[0])) << "Backspace never trashes";

    window.model->setSelectedID(window.model->openFiles()[1].id);
    // Read before the trash, to compare with the file that the undo puts back.
    const QByteArray bytes = fixtures::readAll(paths[1]);
    QTest::keyClick(&window.view, Qt::Key_Delete);
    // Checked before events run: an unedited image is trashed by the key press itself, while the
    // notice only needs to be there after the event loop has turned.
    EXPECT_FALSE(QFile::exists(paths[1]));
    ASSERT_EQ(window.model->openFiles().size(), 2);
    test::processPendingEvents();
    UndoNotice* notice = window.view.trashNotice();
    ASSERT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->label()->text(), QStringLiteral("已将「b.png」移到废纸篓"));
    EXPECT_TRUE(services->alerts.isEmpty()) << "no question for an unedited image";

    // Undo has to reverse everything at once: the notice hides, the file returns with its old
    // bytes, its copy leaves the trash, and the model has it back at index 1 and selected.
    QTest::mouseClick(notice->undoButton(), Qt::LeftButton);
    test::processPendingEvents();
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(fixtures::readAll(paths[1]), bytes) << "back where it was";
    EXPECT_FALSE(trashedNames().contains(QStringLiteral("b.png")));
    ASSERT_EQ(window.model->openFiles().size(), 3);
    EXPECT_EQ(window.model->openFiles()[1].url, QUrl::fromLocalFile(paths[1])) << "and at its place in the list";
    EXPECT_EQ(window.model->selectedFile()->url, QUrl::fromLocalFile(paths[1]));
    // Trashing and restoring real, unedited images must raise no alert. Any that came is printed
    // with its text.
    for (const AlertRequest& alert : services->alerts)
        ADD_FAILURE() << alert.title.toStdString() << ": " << alert.message.toStdString();
}

TEST(ContentView, ATrashNoticeGoesAwayOnItsOwnAndATrashAfterAQuestionHasNone)
{
    ScriptedDesktopServices::Installation services;
    QTemporaryDir dir;
    const QString a = makeFile(dir, "a.png");
    const QString b = makeFile(dir, "b.png");
    Window window;
    // Shortened so that the test can wait for the notice to expire.
    window.view.trashNotice()->setDuration(300);
    window.model->open({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    // Acts on the first file, which is the one selected after opening the two.
    window.model->requestTrashSelectedImage();
    ASSERT_TRUE(test::waitUntil([&] { return window.view.trashNotice()->isVisible(); }));
    ASSERT_TRUE(test::waitUntil([&] { return !window.view.trashNotice()->isVisible(); }));
    EXPECT_FALSE(window.model->undoableTrash()) << "the chance to undo ends with the notice";
    EXPECT_FALSE(QFile::exists(a));

    // The same title as the button checked in the Delete test above; the answer has to match it
    // exactly.
    services->alertAnswers.enqueue(QStringLiteral("不存储，移到废纸篓"));
    window.model->setEditedURLs({QUrl::fromLocalFile(b)});
    // With a.png gone, b.png is the remaining file and so the selection.
    window.model->requestTrashSelectedImage();
    ASSERT_TRUE(test::waitUntil([&] { return !QFile::exists(b); }));
    test::processPendingEvents();
    EXPECT_FALSE(window.model->undoableTrash());
    EXPECT_FALSE(window.view.trashNotice()->isVisible()) << "the user was asked and answered";
}
