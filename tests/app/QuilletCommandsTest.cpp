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
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

class QuilletCommandsTest : public ::testing::Test {
protected:
    void TearDown() override { closeAllWindows(); }

    ScriptedDesktopServices::Installation services;
    QTemporaryDir folder;
    QuilletCommands commands{nullptr};
    DocumentWindowCoordinator& coordinator = DocumentWindowCoordinator::shared();

    QUrl image(const QString& name)
    {
        return fixtures::url(fixtures::save(fixtures::quadrants(120, 80), folder, name));
    }
    QUrl pdf(const QString& name)
    {
        const QString path = folder.filePath(name);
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
        EXPECT_TRUE(waitUntil([&] {
            return QApplication::activeWindow() == made && NativeToolbarRegistry::shared().controller(made)
                && coordinator.commandDocument() == model;
        }));
        // The selected file is on screen, loaded.
        EXPECT_TRUE(waitUntil([&] { return test::selectedFileIsShown(*model); }));
        settle(20);
        return made;
    }
    DocumentModel* model(ViewerWindow* w) const { return coordinator.modelFor(w); }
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
    const auto titles = [&](int index) {
        QStringList result;
        for (QAction* action : w->menuBar()->actions()[index]->menu()->actions())
            if (!action->isSeparator())
                result << action->text();
        return result;
    };
    EXPECT_EQ(titles(0), (QStringList{"新建窗口", "打开…", "在新窗口中打开…", "最近打开", "从窗口中移除", "存储", "存储为…",
                                      "导出当前 PDF 页为图片…", "导出全部 PDF 页为图片…", "打印预览…", "打印…", "关闭窗口",
                                      "退出"}));
    EXPECT_EQ(titles(1), (QStringList{"撤销上一个标记", "搜索 PDF…"}));
    EXPECT_EQ(titles(2), (QStringList{"显示缩略图", "联系表", "放大", "缩小", "实际大小", "适合窗口", "向右旋转",
                                      "左右镜像", "上下镜像", "全屏", "幻灯片放映"}));
    EXPECT_EQ(titles(3), (QStringList{"上一项", "下一项"}));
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
    QList<QAction*> actions;
    for (const Check& c : documentItems) {
        QAction* action = item(empty, c.menu, c.title);
        ASSERT_TRUE(action) << c.title;
        EXPECT_EQ(action->isEnabled(), QString(c.title) == "打开…") << c.title;
        actions << action;
    }
    for (const QString& title : windowMakers)
        EXPECT_TRUE(item(empty, "文件", title)->isEnabled()) << title.toStdString();

    // No focused window at all: the same actions, shared by every menu bar, are all off.
    empty->closeWithoutAsking();
    settle(20);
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
    model(w)->rotate();
    EXPECT_TRUE(item(w, "文件", "存储")->isEnabled()) << "an edit makes it savable";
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
    item(first, "视图", "向右旋转")->trigger();
    EXPECT_EQ(model(second)->imageCanvas()->quarterTurns(), 1);
    EXPECT_EQ(model(first)->imageCanvas()->quarterTurns(), 0);

    first->activateWindow();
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
    EXPECT_TRUE(item(first, "视图", "隐藏缩略图"));
}

TEST_F(QuilletCommandsTest, RecentFilesAreListedOpenedAndCleared)
{
    RecentFiles::waitForWrites();
    QFile::remove(RecentFiles::storePath());
    const QUrl earlier = image("b.png");
    RecentFiles::add({earlier});
    ViewerWindow* w = window({image("a.png")});
    QMenu* recent = item(w, "文件", "最近打开")->menu();
    ASSERT_TRUE(recent);
    const auto titles = [&] {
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
    EXPECT_EQ(model(w)->openFiles().size(), 2);
    EXPECT_EQ(model(w)->selectedFile()->url, earlier);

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
    press(Qt::Key_Equal, Qt::ControlModifier);
    const double once = canvas->scale();
    EXPECT_GT(once, 1.0);
    press(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_GT(canvas->scale(), once);
    press(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(canvas->scale(), once);
    press(Qt::Key_9, Qt::ControlModifier);
    EXPECT_TRUE(canvas->fitsWindow());

    MarkupItem line;
    line.kind = MarkupItemKind::line;
    line.points = {{-10, -10}, {10, 10}};
    canvas->setMarkupUndoStack({{}});
    canvas->setMarkupItems({line});
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(canvas->markupItems().isEmpty());

    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return !m->isCurrentDocumentEdited(); })) << "saved";
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(services->savePanels.size(), 1);
    press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(services->openPanels.size(), 1);
    press(Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(services->openPanels.size(), 2);

    const auto before = coordinator.registeredWindows().size();
    press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(coordinator.registeredWindows().size(), before + 1);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() && QApplication::activeWindow() != w; }));
    QWidget* created = QApplication::activeWindow();
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return !created->isVisible(); }));
    EXPECT_EQ(coordinator.registeredWindows().size(), before);

    // Quitting with an unsaved edit asks first; the double answers cancel.
    w->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == w; }));
    m->rotate();
    press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return !services->alerts.isEmpty(); }));
    settle(20);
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
    const QUuid first = *m->selectedID();
    press(Qt::Key_Down);
    EXPECT_NE(*m->selectedID(), first);
    ASSERT_TRUE(waitUntil([&] { return w->findChild<PdfView*>() != nullptr; }));
    w->findChild<PdfView*>()->setFocus();
    press(Qt::Key_Up);
    EXPECT_EQ(*m->selectedID(), first);

    // Ctrl+F puts the focus in the search field, where the arrows stay.
    settle(20);
    press(Qt::Key_F, Qt::ControlModifier);
    QLineEdit* field = NativeToolbarRegistry::shared().controller(w)->searchField();
    EXPECT_EQ(QApplication::focusWidget(), field);
    press(Qt::Key_Down);
    EXPECT_EQ(*m->selectedID(), first);
}

TEST_F(QuilletCommandsTest, TheCanvasKeepsCopyPasteAndDeleteWithTheMenusPresent)
{
    ViewerWindow* w = window({image("a.png")});
    model(w)->setMarkupEnabled(true);
    settle(20);
    auto* canvas = w->findChild<ZoomableImageView*>();
    ASSERT_TRUE(canvas);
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
    EXPECT_EQ(canvas->markupItems().size(), 1);
    EXPECT_EQ(model(w)->openFiles().size(), 1) << "the key stayed with the canvas";
}

TEST_F(QuilletCommandsTest, AFittedImageIsShownWholeBesideTheSidebarAndUnderTheMenuBarAndToolbar)
{
    // Sizes that fit the test screen with the sidebar beside them.
    for (const int files : {1, 2}) {
        const QSize size(files == 1 ? 600 : 440, 260);
        QList<QUrl> urls;
        for (int i = 0; i < files; ++i)
            urls << fixtures::url(fixtures::save(fixtures::quadrants(size.width(), size.height()), folder,
                                                 QStringLiteral("shown%1-%2.png").arg(files).arg(i)));
        auto* document = new DocumentModel;
        document->open(urls);
        ViewerWindow* made = coordinator.createAppKitWindow(document, false);
        ASSERT_TRUE(waitUntil([&] { return WindowSizing::wasSized(made); }));
        settle(20);
        ASSERT_NE(made->menuBar(), nullptr);
        EXPECT_GT(made->menuBar()->height(), 0);
        auto* content = made->findChild<ContentView*>();
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->documentList()->isVisible(), files > 1);
        EXPECT_EQ(content->viewerColumn()->size(), size) << files << " files";
    }
}
