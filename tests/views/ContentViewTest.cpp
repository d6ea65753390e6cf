#include "model/DocumentModel.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"
#include "support/QtPrinting.h"
#include "views/ContentView.h"
#include "views/DocumentListView.h"
#include "views/EmptyStateView.h"
#include "viewers/image/ImageViewerView.h"
#include "viewers/image/ZoomableImageView.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillet;

namespace {
QUrl file(const QString& name)
{
    return QUrl::fromLocalFile(QStringLiteral("/nowhere/") + name);
}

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
    EXPECT_TRUE(window.view.handleDrop({file("b.png"), QUrl("https://example.com/x.png"), file("a.pdf")}));
    ASSERT_TRUE(test::waitUntil([&] { return window.model->openFiles().size() == 2; }));
    EXPECT_EQ(window.model->openFiles()[0].url, file("b.png"));
    EXPECT_EQ(window.model->openFiles()[1].url, file("a.pdf"));

    EXPECT_FALSE(window.view.handleDrop({}));
    EXPECT_TRUE(window.view.handleDrop({QUrl("https://example.com/only.png"), QUrl("file:b.png"),
                                        QUrl("file:///nowhere/c.png%00.pdf")}));
    test::settle();
    EXPECT_EQ(window.model->openFiles().size(), 2);
    for (const AlertRequest& alert : services->alerts)
        EXPECT_FALSE(alert.message.startsWith(QStringLiteral("不支持"))) << "a skipped item is no error";
}

TEST(ContentView, ArrowKeysMoveOnlyWithTwoOrMoreFiles)
{
    ScriptedDesktopServices::Installation services;
    Window window;
    window.model->open({file("a.png")});
    test::settle();
    const auto only = window.model->selectedID();
    QTest::keyClick(&window.view, Qt::Key_Down);
    EXPECT_EQ(window.model->selectedID(), only);

    window.model->open({file("b.png")});
    window.model->setSelectedID(window.model->openFiles()[0].id);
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
        window.model->setSelectedID(window.model->openFiles()[0].id);
        window.model->setViewerMode(c.mode);
        ASSERT_TRUE(test::waitUntil([&] { return c.focused() && c.focused()->isVisible(); })) << c.name;
        QWidget* target = c.focused();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Right);
        test::settle();
        EXPECT_EQ(selected(), images[1]) << c.name;
        target = c.focused();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Right);
        test::settle();
        EXPECT_EQ(selected(), images[2]) << c.name;
        target = c.focused();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Left);
        test::settle();
        EXPECT_EQ(selected(), images[1]) << c.name;
    }
}

TEST(ContentView, DeleteAsksToTrashAnEditedImageAndIgnoresALonePdf)
{
    ScriptedDesktopServices::Installation services;
    Window pdf;
    pdf.model->open({file("a.pdf")});
    QTest::keyClick(&pdf.view, Qt::Key_Delete);
    EXPECT_EQ(pdf.model->openFiles().size(), 1);
    EXPECT_FALSE(pdf.model->errorMessage());
    // The PDF does not exist, and saying so is an alert of its own.
    test::settle(10);
    services->alerts.clear();

    Window image;
    image.model->open({file("a.png")});
    image.model->setEditedURLs({file("a.png")});
    QTest::keyClick(&image.view, Qt::Key_Delete);
    ASSERT_TRUE(image.model->imagePendingTrash());
    test::settle();
    // The unreadable file may also report itself; find the question among the alerts.
    const auto question = std::find_if(services->alerts.cbegin(), services->alerts.cend(), [](const AlertRequest& a) {
        return a.title == QStringLiteral("将「a.png」移到废纸篓？");
    });
    ASSERT_NE(question, services->alerts.cend());
    EXPECT_EQ(question->message,
              QStringLiteral("这张图片有未存储的更改。文件会从原文件夹移到废纸篓，文件夹和其他图片仍会保留。"));
    EXPECT_EQ(question->buttons[1].title, QStringLiteral("不存储，移到废纸篓"));
    test::settle(10);
    EXPECT_FALSE(image.model->imagePendingTrash()) << "no answer: cancelled, the question is cleared";
    EXPECT_EQ(image.model->openFiles().size(), 1);
}

TEST(ContentView, ErrorsAreShownOnceAndClearedByTheAnswer)
{
    ScriptedDesktopServices::Installation services;
    Window window;
    window.model->open({file("notes.txt")});
    test::settle();
    ASSERT_EQ(services->alerts.size(), 1);
    EXPECT_EQ(services->alerts[0].title, QStringLiteral("操作失败"));
    EXPECT_EQ(services->alerts[0].message, QStringLiteral("不支持的文件类型：txt"));
    EXPECT_EQ(services->alerts[0].buttons[0].title, QStringLiteral("好"));
    test::settle(10);
    EXPECT_FALSE(window.model->errorMessage());
    EXPECT_EQ(services->alerts.size(), 1);
}

TEST(ContentView, ALaterErrorReplacesTheAlertShown)
{
    // The desktop's own alerts, to see what is on screen.
    Window window;
    window.model->open({file("notes.txt")});
    test::settle(20);
    window.model->setErrorMessage(QStringLiteral("无法读取 PDF：broken.pdf"));
    test::settle(20);
    QList<QMessageBox*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            shown.append(box);
    ASSERT_EQ(shown.size(), 1);
    // Without the marks that keep words whole when lines wrap.
    EXPECT_EQ(shown[0]->informativeText().remove(QChar(0x2060)), QStringLiteral("无法读取 PDF：broken.pdf"));
    EXPECT_EQ(window.model->errorMessage(), QStringLiteral("无法读取 PDF：broken.pdf"));
    shown[0]->reject();
    EXPECT_TRUE(test::waitUntil([&] { return !window.model->errorMessage(); }));
}

TEST(ContentView, RemovalQuestionAnswersAreHonoured)
{
    ScriptedDesktopServices::Installation services;
    Window window;
    window.model->open({file("a.png"), file("b.png")});
    window.model->setEditedURLs({file("a.png")});
    window.model->setSelectedID(window.model->openFiles()[0].id);
    services->alertAnswers.enqueue(QStringLiteral("不存储"));
    window.model->requestCloseSelected();
    test::settle();
    const bool asked = std::any_of(services->alerts.cbegin(), services->alerts.cend(), [](const AlertRequest& a) {
        return a.title == QStringLiteral("是否要存储对「a.png」所做的更改？");
    });
    EXPECT_TRUE(asked);
    test::settle(10);
    EXPECT_EQ(window.model->openFiles().size(), 1);
    EXPECT_TRUE(window.model->editedURLs().isEmpty());
}

TEST(ContentView, EmptyStateCarriesItsTextsAndChangesWhileTargeted)
{
    EmptyStateView empty;
    EXPECT_EQ(empty.line(), QStringLiteral("拖入 PDF 或图片，或点击“打开”"));
    EXPECT_EQ(empty.toolTip(), QStringLiteral("打开 PDF 或图片"));
    EXPECT_EQ(empty.accessibleDescription(), QStringLiteral("选择要打开的 PDF 或图片"));
    empty.setTargeted(true);
    EXPECT_EQ(empty.line(), QStringLiteral("松开以打开文件"));
}
