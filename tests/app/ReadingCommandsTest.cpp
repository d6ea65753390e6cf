// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QuilletCommands.h"
#include "model/DocumentModel.h"
#include "pdf/PdfDocument.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"
#include "support/ImageFixtures.h"
#include "support/PdfFixtures.h"
#include "support/SelectedFileShown.h"
#include "support/WindowCleanup.h"
#include "viewers/pdf/PDFThumbnailSidebar.h"
#include "viewers/pdf/PdfOutlineView.h"
#include "viewers/pdf/PdfView.h"
#include "views/ContentView.h"
#include "views/DocumentListView.h"
#include "windows/DocumentWindowCoordinator.h"
#include "windows/NativeToolbarController.h"
#include "windows/NativeToolbarRegistry.h"
#include "windows/ViewerWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// Six pages of text, labelled i, ii, then 1 to 4, with an outline of two levels.
QByteArray bookFixture()
{
    // Each inner list is one page and each string in it one line, so a page's copied text is its
    // strings joined with a newline.
    QList<QStringList> pages{{"Preface text"}, {"Contents"}};
    for (int i = 1; i <= 4; ++i)
        pages.append({QStringLiteral("Chapter text %1").arg(i), QStringLiteral("more words")});
    // Label ranges start at zero-based page indexes. Decimal numbering begins at index 2, so the
    // third page of the file is labelled 1 and the sixth 4. Labels 1 to 4 therefore clash with
    // page numbers 1 to 4, which the page jump test relies on.
    const QByteArray labelled = withPageLabels(makePdf(pages), {{0, "r", {}}, {2, "D", {}}});
    // Targets are zero-based page indexes too. The part and its first chapter both point at index
    // 2, so whether the parent or the child is marked there depends on the parent being open.
    return withOutline(labelled, {
        {QStringLiteral("前言"), 0, {}},
        {QStringLiteral("第一部分"), 2, {{QStringLiteral("第一章"), 2, {}}, {QStringLiteral("第二章"), 4, {}}}},
        {QStringLiteral("附录"), 5, {}},
    });
}

// Each test writes its files into the folder, opens them with window(), acts through key presses,
// menu items or the toolbar, and reads the outcome from the model, the views, the clipboard or the
// recorded prompts. Keys go to whatever holds the focus, so the window has to be active before the
// first press.
class ReadingCommandsTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the windows close while the services, the folder
    // and the commands still exist.
    void TearDown() override { closeAllWindows(); }

    ScriptedDesktopServices::Installation services;
    QTemporaryDir folder;
    QuilletCommands commands{nullptr};
    DocumentWindowCoordinator& coordinator = DocumentWindowCoordinator::shared();

    QUrl write(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        // An ASSERT cannot be used in a function that returns a value. A failed write is recorded
        // and the URL is returned all the same.
        EXPECT_TRUE(writeFile(path, bytes));
        return QUrl::fromLocalFile(path);
    }
    ViewerWindow* window(const QList<QUrl>& files)
    {
        auto* model = new DocumentModel;
        model->open(files);
        ViewerWindow* made = coordinator.createAppKitWindow(model, false);
        made->resize(1200, 800);
        made->activateWindow();
        // The first file has to be a PDF, or this wait cannot succeed. The view is looked up
        // before autoScales() is asked, since it may not exist on the first polls.
        EXPECT_TRUE(waitUntil([&] {
            return QApplication::activeWindow() == made && coordinator.commandDocument() == model
                && made->findChild<PdfView*>() && !made->findChild<PdfView*>()->autoScales();
        }));
        expectQuietFor(20);
        return made;
    }
    DocumentModel* model(ViewerWindow* w) const { return coordinator.modelFor(w); }
    static QAction* item(ViewerWindow* w, const QString& menuTitle, const QString& title)
    {
        for (QAction* menu : w->menuBar()->actions()) {
            // Menu titles carry their mnemonic: "视图(&V)".
            if (!menu->text().startsWith(menuTitle) || !menu->menu())
                continue;
            // The whole text has to match, including a closing "…" as in "前往页码…". Entries inside
            // submenus are not searched.
            for (QAction* action : menu->menu()->actions())
                if (action->text() == title)
                    return action;
        }
        ADD_FAILURE() << "no item " << title.toStdString() << " in " << menuTitle.toStdString();
        return nullptr;
    }
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        QTest::keyClick(target, Qt::Key(key), modifiers);
        // Lets work queued by the key run before the caller checks its effect.
        processPendingEvents();
    }
};

} // namespace

TEST_F(ReadingCommandsTest, SelectAllAndCopyPutTheCurrentPagesTextOnTheClipboard)
{
    ViewerWindow* w = window({write("book.pdf", bookFixture())});
    auto* view = w->findChild<PdfView*>();
    // goToPage() counts from zero: index 3 is the fourth page, which holds "Chapter text 2".
    view->goToPage(3);
    QGuiApplication::clipboard()->clear();
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Chapter text 2\nmore words"));

    // The menu items do the same.
    view->goToPage(0);
    // Cleared again, and on another page, so that what the keys copied cannot pass for the work of
    // the menu items.
    QGuiApplication::clipboard()->clear();
    item(w, "编辑", "全选")->trigger();
    item(w, "编辑", "拷贝")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Preface text"));

    // The search field keeps the keys for its own text.
    NativeToolbarController* toolbar = NativeToolbarRegistry::shared().controller(w);
    // Page 1 is still shown here. If the keys reached the page view, the clipboard would hold
    // "Preface text" instead of the typed word.
    toolbar->searchField()->setFocus();
    toolbar->searchField()->setText(QStringLiteral("typed"));
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("typed"));
}

TEST_F(ReadingCommandsTest, GoToPageTakesANumberOrALabelAndAsksAgainForOneThatIsNotThere)
{
    ViewerWindow* w = window({write("book.pdf", bookFixture()), write("other.pdf", makeNumberedPdf(2))});
    DocumentModel* m = model(w);
    struct Case {
        const char* answer;
        int page; // 1-based, as the window counts
    };
    // Numbers count the pages of the file; what is no page number in range is a label.
    for (const Case c : {Case{"5", 5}, Case{"ii", 2}, Case{" 1 ", 1}, Case{"3", 3}, Case{"6", 6}}) {
        // The list of prompts keeps growing through the test, so each round compares with the
        // count taken just before its key.
        const qsizetype asked = services->textPrompts.size();
        // Queued before the key is pressed, so the answer is there when the prompt asks for it.
        services->textAnswers.enqueue(QString::fromLatin1(c.answer));
        press(Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return services->textPrompts.size() == asked + 1; })) << c.answer;
        expectQuietFor(20);
        // A page number wins over an equal label: "3" goes to the third page, although the fifth
        // is labelled 3. "ii" is no number and finds the second page by its label, and the spaces
        // around " 1 " do not count.
        EXPECT_EQ(m->currentPDFPage(), c.page) << c.answer;
    }
    // This refers into the list, so it may be used only until the next prompt is added, which can
    // move the list's storage.
    const TextPromptRequest& prompt = services->textPrompts.constLast();
    EXPECT_EQ(prompt.title, QStringLiteral("前往页码"));
    EXPECT_EQ(prompt.message, QStringLiteral("输入页码（1–6）或页面标签。"));
    EXPECT_EQ(prompt.initialText, QStringLiteral("3")) << "where the reader was";
    EXPECT_EQ(prompt.confirmTitle, QStringLiteral("前往"));
    EXPECT_EQ(prompt.parentWindow, w);
    // The subtitle keeps the page in sight with two files in the window.
    EXPECT_EQ(m->windowSubtitle(), QStringLiteral("页码：6/6 · 2份文稿，共8页"));

    // A page jump is come back from as a link is.
    press(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(m->currentPDFPage(), 3);

    // 99 is outside 1 to 6 and no label, and the roman labels stop at ii, so both answers bring
    // the prompt back. The empty optional cancels and ends the asking.
    services->textAnswers.enqueue(QStringLiteral("99"));
    services->textAnswers.enqueue(QStringLiteral("xiv"));
    services->textAnswers.enqueue(std::nullopt);
    const qsizetype asked = services->textPrompts.size();
    item(w, "前往", "前往页码…")->trigger();
    ASSERT_TRUE(waitUntil([&] { return services->textPrompts.size() == asked + 3; }));
    expectQuietFor(20);
    // Entry asked is the first prompt, asked + 1 follows "99" and asked + 2 follows "xiv". A
    // refused answer is named in the next message and left in the field for correction.
    EXPECT_EQ(services->textPrompts[asked + 1].message, QStringLiteral("找不到页码“99”。输入页码（1–6）或页面标签。"));
    EXPECT_EQ(services->textPrompts[asked + 2].initialText, QStringLiteral("xiv"));
    EXPECT_EQ(m->currentPDFPage(), 3);

    // Only for a PDF on screen.
    m->moveSelection(1);
    m->open({write("picture.png", QByteArray())});
    expectQuietFor(20);
    commands.refresh();
    EXPECT_FALSE(item(w, "前往", "前往页码…")->isEnabled());
}

TEST_F(ReadingCommandsTest, TheOutlineShowsBothLevelsGoesToAnEntryAndMarksTheSectionBeingRead)
{
    ViewerWindow* w = window({write("book.pdf", bookFixture())});
    DocumentModel* m = model(w);
    auto* view = w->findChild<PdfView*>();
    auto* content = w->findChild<ContentView*>();
    // The outline is read on the pool, then offered.
    ASSERT_TRUE(waitUntil([&] { return m->selectedPDFHasOutline(); }));
    commands.refresh();
    QAction* outlineItem = item(w, "视图", "目录");
    // Has to hold before the trigger, because a disabled action ignores it.
    ASSERT_TRUE(outlineItem->isEnabled());
    outlineItem->trigger();
    expectQuietFor(20);
    PdfOutlineView* outline = content->pdfOutline();
    ASSERT_TRUE(outline->isVisible());
    EXPECT_FALSE(content->pdfThumbnails()->isVisible());
    EXPECT_TRUE(m->showSidebar());

    // The counts are asserted because the items below are fetched by index and used without a null
    // check.
    ASSERT_EQ(outline->topLevelItemCount(), 3);
    EXPECT_EQ(outline->topLevelItem(0)->text(0), QStringLiteral("前言"));
    QTreeWidgetItem* part = outline->topLevelItem(1);
    ASSERT_EQ(part->childCount(), 2);
    EXPECT_EQ(part->child(1)->text(0), QStringLiteral("第二章"));
    EXPECT_EQ(outline->markedItem(), outline->topLevelItem(0));

    // A child of a closed entry has no rectangle to click, so the part is opened first.
    part->setExpanded(true);
    const QRect second = outline->visualItemRect(part->child(1));
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    // The entry's target is index 4, which the model reports as page 5.
    EXPECT_EQ(m->currentPDFPage(), 5);
    EXPECT_EQ(outline->markedItem(), part->child(1));
    EXPECT_EQ(QApplication::focusWidget(), view) << "the keys go back to the pages";

    // Reading on marks the section the page belongs to; a closed entry stands for its own.
    view->goToPage(3);
    // Index 3 has no entry of its own. It lies between the chapters at 2 and 4, so the first
    // chapter is marked.
    EXPECT_EQ(outline->markedItem(), part->child(0));
    part->setExpanded(false);
    EXPECT_EQ(outline->markedItem(), part);
    view->goToPage(5);
    EXPECT_EQ(outline->markedItem(), outline->topLevelItem(2));
    // Back to where the entry was picked.
    press(Qt::Key_Left, Qt::AltModifier);
    // One step back skips both goToPage() calls and lands on page 1, where the outline was
    // clicked. Plain page changes therefore leave no step in the history.
    EXPECT_EQ(m->currentPDFPage(), 1);

    // The toolbar's sidebar menu goes back to the pages; the item toggles the outline off too.
    NativeToolbarRegistry::shared().controller(w)->showThumbnails();
    expectQuietFor(20);
    EXPECT_TRUE(content->pdfThumbnails()->isVisible());
    EXPECT_FALSE(outline->isVisible());
    NativeToolbarRegistry::shared().controller(w)->showOutline();
    expectQuietFor(20);
    EXPECT_TRUE(outline->isVisible());
    item(w, "视图", "目录")->trigger();
    expectQuietFor(20);
    EXPECT_FALSE(outline->isVisible());
    EXPECT_TRUE(content->pdfThumbnails()->isVisible());
}

TEST_F(ReadingCommandsTest, AFileWithoutAnOutlineHasNoneToShow)
{
    ViewerWindow* w = window({write("book.pdf", bookFixture()), write("plain.pdf", makeNumberedPdf(3))});
    DocumentModel* m = model(w);
    auto* content = w->findChild<ContentView*>();
    ASSERT_TRUE(waitUntil([&] { return m->selectedPDFHasOutline(); }));
    m->setShowOutline(true);
    m->setShowSidebar(true);
    expectQuietFor(20);
    EXPECT_TRUE(content->pdfOutline()->isVisible());

    // The plain file shows the list of files, as the sidebar does without the outline.
    m->moveSelection(1);
    // The view is looked up on each poll instead of being kept from the first file. Three pages
    // against six tell that the new document has arrived.
    ASSERT_TRUE(waitUntil([&] { return w->findChild<PdfView*>()->document()->pageCount() == 3; }));
    expectQuietFor(20);
    commands.refresh();
    // The test does not switch the outline off again. It is hidden because the selected file has
    // none.
    EXPECT_FALSE(content->pdfOutline()->isVisible());
    EXPECT_TRUE(content->documentList()->isVisible());
    EXPECT_FALSE(item(w, "视图", "目录")->isEnabled());
}
