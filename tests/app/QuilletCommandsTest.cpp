// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QuilletCommands.h"
#include "markup/ImageCanvas.h"
#include "viewers/image/ZoomableImageView.h"
#include "model/DocumentModel.h"
#include "pdf/PdfPageView.h"
#include "viewers/pdf/PdfView.h"
#include "platform/RecentFiles.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"
#include "support/SelectedFileShown.h"
#include "support/ImageFixtures.h"
#include "support/PdfFixtures.h"
#include "support/QtPrinting.h"
#include "support/WindowCleanup.h"
#include "windows/DocumentWindowCoordinator.h"
#include "windows/NativeToolbarController.h"
#include "windows/NativeToolbarRegistry.h"
#include "windows/ViewerWindow.h"
#include "windows/WindowSizing.h"
#include "views/ContentView.h"
#include "views/DocumentListView.h"

#include <QApplication>
#include <QClipboard>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// Drives the menus and shortcuts against real windows and models, with the desktop's dialogs
// replaced by a scripted double. The actions are shared between the menu bars and act on the
// document of the focused window, not on the window whose menu they were taken from. That is why
// window() returns only after waiting for its window to be active, known to the coordinator and
// showing its file. Tests then look up items by title with item() or send keys with press(), and
// read the outcome from the model, its canvas, or the panels and alerts the double recorded. The
// coordinator outlives each test, so the windows are closed after every one.
class QuilletCommandsTest : public ::testing::Test {
protected:
    void TearDown() override { closeAllWindows(); }

    // Declared first and so destroyed last: the double is still installed while the commands are
    // destroyed.
    ScriptedDesktopServices::Installation services;
    QTemporaryDir folder;
    QuilletCommands commands{nullptr};
    DocumentWindowCoordinator& coordinator = DocumentWindowCoordinator::shared();

    QUrl image(const QString& name)
    {
        // The name is also the file name in the test's folder, so using one twice in a test
        // overwrites the earlier image.
        return fixtures::url(fixtures::save(fixtures::quadrants(120, 80), folder, name));
    }
    QUrl pdf(const QString& name)
    {
        const QString path = folder.filePath(name);
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(writeFile(path, makePdf({{"alpha"}, {"beta"}})));
        return QUrl::fromLocalFile(path);
    }
    // A shown, active window with the files, its first file on screen.
    ViewerWindow* window(const QList<QUrl>& files)
    {
        auto* model = new DocumentModel;
        model->open(files);
        ViewerWindow* made = coordinator.createAppKitWindow(model, false);
        made->resize(1400, 700);
        made->activateWindow();
        // Keys go to the active window and commands to the coordinator's document, so both have to
        // have arrived here. After a timeout the failure is recorded and the window is returned
        // all the same.
        EXPECT_TRUE(waitUntil([&] {
            return QApplication::activeWindow() == made && NativeToolbarRegistry::shared().controller(made)
                && coordinator.commandDocument() == model;
        }));
        // The selected file is on screen, loaded.
        EXPECT_TRUE(waitUntil([&] { return test::selectedFileIsShown(*model); }));
        processPendingEvents();
        return made;
    }
    DocumentModel* model(ViewerWindow* w) const { return coordinator.modelFor(w); }
    // Looks only at the direct items of a menu and compares the whole title. An item whose title
    // changes with its state has to be asked for by its present title; null means that no menu or
    // item matches.
    static QAction* item(ViewerWindow* w, const QString& menuTitle, const QString& title)
    {
        for (QAction* menu : w->menuBar()->actions()) {
            // A menu is named without its mnemonic: "文件" for "文件(&F)".
            if (QString(menu->text()).remove(QRegularExpression(QStringLiteral("\\(&.\\)$"))) != menuTitle
                || !menu->menu())
                continue;
            for (QAction* action : menu->menu()->actions())
                if (action->text() == title)
                    return action;
        }
        return nullptr;
    }
    // The key as the window system delivers it: to the focused widget of the active window.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // With no focused widget the key goes to the window itself, where window-wide shortcuts
        // still see it.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
};

} // namespace

TEST_F(QuilletCommandsTest, EveryMenuCarriesItsItemsInOrder)
{
    ViewerWindow* w = window({image("a.png")});
    QStringList menus;
    for (QAction* menu : w->menuBar()->actions())
        menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"文件(&F)", "编辑(&E)", "视图(&V)", "前往(&G)", "窗口(&W)", "帮助(&H)"}));
    // The index is the menu's place in the menu bar, so 5 is the help menu. Separators are left
    // out, so the lists below fix the order of the items but not their grouping.
    const auto titles = [&](int index) {
        QStringList result;
        for (QAction* action : w->menuBar()->actions()[index]->menu()->actions())
            if (!action->isSeparator())
                result << action->text();
        return result;
    };
    // The lists are compared whole: adding, renaming or moving an item means changing them too.
    EXPECT_EQ(titles(0), (QStringList{"新建窗口", "打开…", "在新窗口中打开…", "最近打开", "从窗口中移除", "存储", "存储为…",
                                      "导出当前 PDF 页为图片…", "导出全部 PDF 页为图片…", "打印预览…", "打印…", "关闭窗口",
                                      "退出"}));
    EXPECT_EQ(titles(1), (QStringList{"撤销上一个标记", "重做", "剪切", "拷贝", "粘贴", "删除", "全选", "裁剪", "搜索 PDF…"}));
    EXPECT_EQ(titles(2), (QStringList{"显示缩略图", "目录", "联系表", "放大", "缩小", "实际大小", "适合窗口", "向右旋转",
                                      "左右镜像", "上下镜像", "全屏", "幻灯片放映"}));
    EXPECT_EQ(titles(3), (QStringList{"上一项", "下一项", "前往页码…"}));
    EXPECT_EQ(titles(5), (QStringList{"键盘快捷键", "关于 Quillet"}));
}

TEST_F(QuilletCommandsTest, ItemsAreDisabledWithNothingToActOn)
{
    const QStringList windowMakers = {"新建窗口", "在新窗口中打开…", "关闭窗口", "退出"};
    struct Check {
        const char* menu;
        const char* title;
    };
    const Check documentItems[] = {{"文件", "打开…"},   {"文件", "从窗口中移除"},   {"文件", "存储"},
                                   {"文件", "存储为…"}, {"编辑", "撤销上一个标记"}, {"编辑", "搜索 PDF…"},
                                   {"视图", "放大"},    {"视图", "向右旋转"},       {"视图", "左右镜像"},
                                   {"前往", "下一项"}};
    // A focused window without a selection: only opening acts on its model.
    ViewerWindow* empty = window({});
    // The actions are kept because they outlive this window's menu bar; they are looked at again
    // once it is closed.
    QList<QAction*> actions;
    for (const Check& c : documentItems) {
        QAction* action = item(empty, c.menu, c.title);
        ASSERT_TRUE(action) << c.title;
        // Opening is the one item in the list that needs a model but no selected file.
        EXPECT_EQ(action->isEnabled(), QString(c.title) == "打开…") << c.title;
        actions << action;
    }
    for (const QString& title : windowMakers)
        EXPECT_TRUE(item(empty, "文件", title)->isEnabled()) << title.toStdString();

    // No focused window at all: the same actions, shared by every menu bar, are all off.
    empty->closeWithoutAsking();
    processPendingEvents();
    ASSERT_EQ(commands.document(), nullptr);
    for (QAction* action : actions)
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();

    ViewerWindow* w = window({image("a.png")});
    // One image: nothing to save, no PDF to export or search, one file to go through.
    EXPECT_FALSE(item(w, "文件", "存储")->isEnabled());
    EXPECT_TRUE(item(w, "文件", "存储为…")->isEnabled());
    EXPECT_FALSE(item(w, "文件", "导出当前 PDF 页为图片…")->isEnabled());
    EXPECT_FALSE(item(w, "编辑", "搜索 PDF…")->isEnabled());
    EXPECT_TRUE(item(w, "视图", "左右镜像")->isEnabled());
    EXPECT_FALSE(item(w, "前往", "下一项")->isEnabled());
    // The turn is made on the model, not through the menu, so the save item has to follow a change
    // it did not cause.
    model(w)->rotate();
    EXPECT_TRUE(item(w, "文件", "存储")->isEnabled()) << "an edit makes it savable";
    // The PDF joins the image and becomes the selected file. That turns export on and mirroring
    // off, and with two files there is now a next one to go to.
    model(w)->open({pdf("p.pdf")});
    EXPECT_TRUE(item(w, "文件", "导出当前 PDF 页为图片…")->isEnabled());
    EXPECT_FALSE(item(w, "视图", "左右镜像")->isEnabled());
    EXPECT_TRUE(item(w, "前往", "下一项")->isEnabled());
}

TEST_F(QuilletCommandsTest, ItemsActOnTheFocusedWindowsModel)
{
    ViewerWindow* first = window({image("a.png")});
    ViewerWindow* second = window({image("b.png")});
    ASSERT_EQ(commands.document(), model(second));
    // The item comes from the first window's menu bar, but the second window was made last and has
    // the focus, so its image is the one that turns.
    item(first, "视图", "向右旋转")->trigger();
    EXPECT_EQ(model(second)->imageCanvas()->quarterTurns(), 1);
    EXPECT_EQ(model(first)->imageCanvas()->quarterTurns(), 0);

    first->activateWindow();
    // Without this wait the action could still reach the second window's model.
    ASSERT_TRUE(waitUntil([&] { return commands.document() == model(first); }));
    item(second, "视图", "上下镜像")->trigger();
    EXPECT_TRUE(model(first)->imageCanvas()->isMirroredVertically());
    EXPECT_FALSE(model(second)->imageCanvas()->isMirroredVertically());

    // The sidebar item follows the sidebar.
    model(first)->open({image("c.png")});
    model(first)->setShowSidebar(false);
    EXPECT_EQ(item(first, "视图", "显示缩略图")->text(), "显示缩略图");
    item(first, "视图", "显示缩略图")->trigger();
    EXPECT_TRUE(model(first)->showSidebar());
    // The same item now carries the title for hiding, so a lookup by that title has to find it.
    EXPECT_TRUE(item(first, "视图", "隐藏缩略图"));
}

TEST_F(QuilletCommandsTest, RecentFilesAreListedOpenedAndCleared)
{
    // A write still under way from an earlier test could bring the file back after it is removed,
    // so pending writes are waited for first.
    RecentFiles::waitForWrites();
    QFile::remove(RecentFiles::storePath());
    const QUrl earlier = image("b.png");
    // Added before the window opens a.png, so a.png is the newer entry and is listed first.
    RecentFiles::add({earlier});
    ViewerWindow* w = window({image("a.png")});
    QMenu* recent = item(w, "文件", "最近打开")->menu();
    ASSERT_TRUE(recent);
    const auto titles = [&] {
        // The menu is shown and closed before it is read, so the titles are those a user would see
        // on opening it.
        recent->popup(QPoint(0, 0));
        recent->close();
        QStringList shown;
        for (QAction* action : recent->actions())
            if (!action->isSeparator())
                shown << action->text();
        return shown;
    };
    EXPECT_EQ(titles(), (QStringList{"a.png", "b.png", "清除列表"}));

    // An entry opens in the window in front, as the open dialog's files do.
    recent->actions()[1]->trigger();
    // The file is added to the window's list and selected; it does not replace a.png.
    EXPECT_EQ(model(w)->openFiles().size(), 2);
    EXPECT_EQ(model(w)->selectedFile()->url, earlier);

    // The last item is the one that clears the list. It remains when the list is empty, but
    // disabled.
    item(w, "文件", "最近打开")->menu()->actions().last()->trigger();
    EXPECT_EQ(titles(), QStringList{"清除列表"});
    EXPECT_FALSE(recent->actions().last()->isEnabled());
}

TEST_F(QuilletCommandsTest, FileAndViewKeysReachTheModel)
{
    ViewerWindow* w = window({image("a.png"), image("b.png")});
    DocumentModel* m = model(w);
    ImageCanvas* canvas = m->imageCanvas();
    ASSERT_TRUE(canvas);

    press(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(canvas->quarterTurns(), 1);
    press(Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(canvas->scale(), 1.0);
    // Zooming in is bound to both the equals and the plus key, so it works with and without Shift
    // on layouts where they share a key.
    press(Qt::Key_Equal, Qt::ControlModifier);
    const double once = canvas->scale();
    EXPECT_GT(once, 1.0);
    press(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_GT(canvas->scale(), once);
    press(Qt::Key_Minus, Qt::ControlModifier);
    // One step out has to undo one step in exactly: after two steps in, this returns to the scale
    // after the first.
    EXPECT_DOUBLE_EQ(canvas->scale(), once);
    press(Qt::Key_9, Qt::ControlModifier);
    EXPECT_TRUE(canvas->fitsWindow());

    MarkupItem line;
    line.kind = MarkupItemKind::line;
    line.points = {{-10, -10}, {10, 10}};
    // The undo stack gets one state, an empty list of items. Undo goes back to it and so removes
    // the line set next.
    canvas->setMarkupUndoStack({{}});
    canvas->setMarkupItems({line});
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(canvas->markupItems().isEmpty());

    press(Qt::Key_S, Qt::ControlModifier);
    // The turn at the start left the image edited. Saving is waited for, as the edited state need
    // not clear within the key press.
    EXPECT_TRUE(waitUntil([&] { return !m->isCurrentDocumentEdited(); })) << "saved";
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // Exactly one panel after both keys: plain Ctrl+S wrote to the image's own file without asking
    // where.
    EXPECT_EQ(services->savePanels.size(), 1);
    press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(services->openPanels.size(), 1);
    press(Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(services->openPanels.size(), 2);

    const auto before = coordinator.registeredWindows().size();
    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(coordinator.registeredWindows().size(), before + 1);
    // Ctrl+W goes to the active window, so the new one has to be in front first, or the test would
    // close its own window.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() && QApplication::activeWindow() != w; }));
    QWidget* created = QApplication::activeWindow();
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return !created->isVisible(); }));
    EXPECT_EQ(coordinator.registeredWindows().size(), before);

    // Quitting with an unsaved edit asks first; the double answers cancel.
    w->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == w; }));
    // The image was saved above, so a fresh edit is needed for quitting to ask.
    m->rotate();
    press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return !services->alerts.isEmpty(); }));
    // Lets the answer to the alert take effect before the window is checked for still being there.
    processPendingEvents();
    EXPECT_TRUE(w->isVisible());
}

TEST_F(QuilletCommandsTest, UpAndDownGoThroughTheFilesFromThePageViewButNotFromTheSearchField)
{
    ViewerWindow* w = window({pdf("p.pdf"), pdf("q.pdf"), image("a.png")});
    DocumentModel* m = model(w);
    auto* view = w->findChild<PdfView*>();
    ASSERT_TRUE(view);
    view->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), view);
    // Copied by value, because the model's selection changes with the next key.
    const QUuid first = *m->selectedID();
    press(Qt::Key_Down);
    EXPECT_NE(*m->selectedID(), first);
    // Going to another file may replace the page view, so it is looked up again here instead of
    // reusing the earlier pointer.
    ASSERT_TRUE(waitUntil([&] { return w->findChild<PdfView*>() != nullptr; }));
    w->findChild<PdfView*>()->setFocus();
    press(Qt::Key_Up);
    EXPECT_EQ(*m->selectedID(), first);

    // Ctrl+F puts the focus in the search field, where the arrows stay.
    processPendingEvents();
    press(Qt::Key_F, Qt::ControlModifier);
    QLineEdit* field = NativeToolbarRegistry::shared().controller(w)->searchField();
    EXPECT_EQ(QApplication::focusWidget(), field);
    // The first of three files is selected, so Down would visibly move on if the key escaped the
    // search field; Up could not show that.
    press(Qt::Key_Down);
    EXPECT_EQ(*m->selectedID(), first);
}

TEST_F(QuilletCommandsTest, TheCanvasKeepsCopyPasteAndDeleteWithTheMenusPresent)
{
    ViewerWindow* w = window({image("a.png")});
    model(w)->setMarkupEnabled(true);
    processPendingEvents();
    auto* canvas = w->findChild<ZoomableImageView*>();
    ASSERT_TRUE(canvas);
    // Copy, paste and Delete have meanings in the menus as well; the focus on the canvas is what
    // makes them act on its items.
    canvas->setFocus();
    MarkupItem text;
    text.kind = MarkupItemKind::text;
    text.points = {{0, 0}};
    text.text = QStringLiteral("mine");
    canvas->setMarkupItems({text});
    canvas->selectMarkupItem(0);

    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("mine"));
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(canvas->markupItems().size(), 2);
    press(Qt::Key_Delete);
    // Of the two items only the selected one goes, so one is left, and the window keeps its file.
    EXPECT_EQ(canvas->markupItems().size(), 1);
    EXPECT_EQ(model(w)->openFiles().size(), 1) << "the key stayed with the canvas";
}

TEST_F(QuilletCommandsTest, AFittedImageIsShownWholeBesideTheSidebarAndUnderTheMenuBarAndToolbar)
{
    // Sizes that fit the test screen with the sidebar beside them.
    for (const int files : {1, 2}) {
        // One file shows no sidebar and two files do, so the second image is narrower to leave
        // room beside it.
        const QSize size(files == 1 ? 600 : 440, 260);
        QList<QUrl> urls;
        for (int i = 0; i < files; ++i)
            urls << fixtures::url(fixtures::save(fixtures::quadrants(size.width(), size.height()), folder,
                                                 QStringLiteral("shown%1-%2.png").arg(files).arg(i)));
        auto* document = new DocumentModel;
        document->open(urls);
        // The window() helper is not used here, because it resizes the window to 1400 × 700 and
        // would override the size under test.
        ViewerWindow* made = coordinator.createAppKitWindow(document, false);
        ASSERT_TRUE(waitUntil([&] { return WindowSizing::wasSized(made); }));
        processPendingEvents();
        ASSERT_NE(made->menuBar(), nullptr);
        EXPECT_GT(made->menuBar()->height(), 0);
        auto* content = made->findChild<ContentView*>();
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->documentList()->isVisible(), files > 1);
        // The column has to match the image to the pixel: a menu bar or toolbar left out of the
        // window's height would make it too short.
        EXPECT_EQ(content->viewerColumn()->size(), size) << files << " files";
    }
}

namespace {
// A press, two drags and a release on the canvas, between two image points.
void dragOn(ZoomableImageView* canvas, QPointF from, QPointF to)
{
    // The transform is taken once before the press, so all four events use the same mapping even
    // if the view changes during the drag.
    const QTransform toView = canvas->canvasGeometry().imageToView();
    const auto send = [&](QEvent::Type type, QPointF imagePoint, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF at = toView.map(imagePoint);
        // Qt tells the button that caused an event from those held down: a move has no causing
        // button but the left one held, a release the reverse.
        QMouseEvent event(type, at, canvas->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // The first move stops halfway, so the canvas sees a real drag and not a single jump to the
    // end.
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    processPendingEvents();
}
} // namespace

TEST_F(QuilletCommandsTest, TheEditMenuUndoesRedoesAndActsOnItemsOnlyWithSomethingToActOn)
{
    // The clipboard is shared by all tests in the process; text or items left on it could enable
    // pasting.
    QGuiApplication::clipboard()->clear();
    ViewerWindow* w = window({image("a.png")});
    DocumentModel* m = model(w);
    auto* canvas = w->findChild<ZoomableImageView*>();
    ASSERT_TRUE(canvas);
    canvas->setFocus();
    // Looks the item up and reads its state anew on each call, so it can be used after every step.
    const auto enabled = [&](const char* title) { return item(w, "编辑", QString::fromUtf8(title))->isEnabled(); };
    for (const char* title : {"撤销上一个标记", "重做", "剪切", "粘贴", "删除", "全选", "裁剪"})
        EXPECT_FALSE(enabled(title)) << title << " has nothing to act on";
    EXPECT_TRUE(enabled("拷贝")) << "the picture can always be copied";

    // A turn, undone and redone by both redo keys.
    press(Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(enabled("撤销上一个标记"));
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(canvas->quarterTurns(), 0);
    // Undoing the only change also clears the edited state, so the file no longer counts as
    // unsaved.
    EXPECT_FALSE(m->isCurrentDocumentEdited());
    ASSERT_TRUE(enabled("重做"));
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(canvas->quarterTurns(), 1);
    EXPECT_TRUE(m->isCurrentDocumentEdited());
    press(Qt::Key_Z, Qt::ControlModifier);
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(canvas->quarterTurns(), 1);
    EXPECT_FALSE(enabled("重做"));
    // Takes the turn back once more, so the rectangles are drawn on the picture in its original
    // position.
    press(Qt::Key_Z, Qt::ControlModifier);

    // Two rectangles: select all, cut, paste back, delete.
    m->selectMarkupTool(MarkupTool::rectangle);
    // The origin is the centre of the 120 × 80 image, so x runs from -60 to 60 and y from -40 to
    // 40. The two rectangles lie apart, so the second drag starts on empty canvas and does not
    // grab the first.
    dragOn(canvas, QPointF(-40, -25), QPointF(-10, 0));
    dragOn(canvas, QPointF(10, 5), QPointF(40, 25));
    ASSERT_EQ(canvas->markupItems().size(), 2);
    EXPECT_TRUE(enabled("全选"));
    // With no item selected there is nothing to cut, although select all is already available.
    EXPECT_FALSE(enabled("剪切"));
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(canvas->selectedIndices(), (QList<int>{0, 1}));
    ASSERT_TRUE(enabled("剪切"));
    ASSERT_TRUE(enabled("删除"));
    press(Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(canvas->markupItems().isEmpty());
    ASSERT_TRUE(enabled("粘贴"));
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(canvas->markupItems().size(), 2);
    // Delete works on the selection, so both pasted items have to come back selected for the
    // canvas to end up empty.
    press(Qt::Key_Delete);
    EXPECT_TRUE(canvas->markupItems().isEmpty());
    EXPECT_EQ(m->openFiles().size(), 1) << "Delete took the items, not the file";
}

TEST_F(QuilletCommandsTest, CopyWithNothingSelectedPutsThePictureAsShownBesideItsFile)
{
    const QUrl file = image("a.png");
    ViewerWindow* w = window({file});
    DocumentModel* m = model(w);
    auto* canvas = w->findChild<ZoomableImageView*>();
    canvas->setFocus();
    // The mirroring is not saved, so the copied picture and the file on disk differ: the clipboard
    // carries the picture as shown and the URL of the unchanged file.
    m->mirrorHorizontally();
    press(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    ASSERT_TRUE(data->hasFormat(QStringLiteral("image/png")));
    EXPECT_EQ(data->urls(), QList<QUrl>{file});
    const QImage pasted = QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
    // The copy has the image's own size, whatever the zoom in the window.
    ASSERT_EQ(pasted.size(), QSize(120, 80));
    // Mirrored: the red quadrant is now at the top right.
    EXPECT_TRUE(fixtures::near(fixtures::colourAt(pasted, 0.75, 0.25), QColor(Qt::red), 8));
    // PNG keeps colours exactly, so a much smaller tolerance will do than for a printed page.
    EXPECT_TRUE(fixtures::near(fixtures::colourAt(pasted, 0.25, 0.25), QColor(Qt::green), 8));
}
