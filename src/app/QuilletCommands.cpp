// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QuilletCommands.h"

#include "markup/MarkupClipboard.h"
#include "app/AboutDialog.h"
#include "app/KeyboardShortcutsDialog.h"

#include "model/DocumentModel.h"
#include "platform/RecentFiles.h"
#include "windows/DocumentWindowCoordinator.h"
#include "windows/FullScreenPresentation.h"
#include "windows/NativeToolbarController.h"
#include "windows/NativeToolbarRegistry.h"
#include "windows/ViewerWindow.h"
#include "windows/WindowCloseGuardRegistry.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace quillet {

namespace {
// Holds one set of actions shared by all viewer windows, and gives each window its own menu bar
// over them. A command pairs a function run on the front document with a test that enables it:
// add() records the pair, refresh() runs the tests, and a triggered action tests again before it
// runs. install() equips windows as the coordinator registers them, while the recent files and
// window menus are refilled as they open. An event filter on the application leaves editing keys
// to text fields.
DocKind selectedKind(const DocumentModel* document)
{
    const std::optional<OpenFile> selected = document ? document->selectedFile() : std::nullopt;
    return selected ? selected->kind : DocKind::none;
}

// A null document and an empty selection both come out as none, so the tests built on this can be
// called when no document is in front.
bool hasSelection(const DocumentModel* document)
{
    return selectedKind(document) != DocKind::none;
}

bool isSingle(const DocumentModel* document)
{
    return document && document->viewerMode() == ViewerMode::single;
}

// A command with this test runs even when there is no document, and then gets null. Pair it only
// with functions that ignore their argument.
bool always(DocumentModel*)
{
    return true;
}

// The casts match subclasses too. A spin box takes the keyboard focus on behalf of the line edit
// inside it, so it has to be listed itself.
bool isTextField(const QObject* object)
{
    return qobject_cast<const QLineEdit*>(object) || qobject_cast<const QTextEdit*>(object)
        || qobject_cast<const QPlainTextEdit*>(object) || qobject_cast<const QAbstractSpinBox*>(object);
}

// The object name by which install() recognizes a window it has already equipped, and by which the
// shortcuts dialog finds the menus to list.
const char* menuBarName = "Quillet.menus";
// Entries of 最近打开.
constexpr int recentMenuLength = 10;
} // namespace

// The order of the steps matters. All actions, those of addReadingCommands() included, have to
// exist before the first install(), because makeMenuBar() puts them into the menus, and before
// refresh(), which sets the state of several by name. Each add() takes the title, the keys, what
// to run and when it is enabled.
QuilletCommands::QuilletCommands(AppDelegate* delegate, QObject* parent)
    : QObject(parent)
    , appDelegate(delegate)
    , coordinator(DocumentWindowCoordinator::shared())
{
    using Keys = QList<QKeySequence>;
    DocumentWindowCoordinator* windows = &coordinator;

    m_newWindow = add(QStringLiteral("新建窗口"), Keys{QKeySequence(Qt::CTRL | Qt::Key_N)}, [windows](DocumentModel*) {
        auto* model = new DocumentModel;
        model->suppressInitialEmptyPresentation = false;
        windows->createAppKitWindow(model, false);
    }, always);
    // A document is enough here, without a selected file, so an empty window can open files too.
    m_open = add(QStringLiteral("打开…"), Keys{QKeySequence(Qt::CTRL | Qt::Key_O)},
                 [](DocumentModel* document) { document->openFilePanel(true); },
                 [](DocumentModel* document) { return document != nullptr; });
    m_openInNewWindow = add(QStringLiteral("在新窗口中打开…"), Keys{QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O)},
                            [windows](DocumentModel*) { windows->openFilesInNewWindowPanel(); }, always);
    // Not a command of the list: it acts on the desktop's list, whichever window is in front.
    m_clearRecent = new QAction(QStringLiteral("清除列表"), this);
    connect(m_clearRecent, &QAction::triggered, this, [] { RecentFiles::clear(); });
    m_removeFromWindow = add(QStringLiteral("从窗口中移除"), {},
                             [](DocumentModel* document) { document->requestCloseSelected(); }, hasSelection);
    m_save = add(QStringLiteral("存储"), Keys{QKeySequence(Qt::CTRL | Qt::Key_S)},
                 [](DocumentModel* document) { document->save(); },
                 [](DocumentModel* document) { return hasSelection(document) && document->isCurrentDocumentEdited(); });
    m_saveAs = add(QStringLiteral("存储为…"), Keys{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
                   [](DocumentModel* document) { document->saveAs(); }, hasSelection);
    m_print = add(QStringLiteral("打印…"), Keys{QKeySequence(Qt::CTRL | Qt::Key_P)},
                  [](DocumentModel* document) { document->print(); },
                  [](DocumentModel* document) { return hasSelection(document) && isSingle(document); });
    m_printPreview = add(QStringLiteral("打印预览…"), {}, [](DocumentModel* document) { document->printPreview(); },
                         [](DocumentModel* document) { return hasSelection(document) && isSingle(document); });
    // Does not ask for the single view, so the exports and the search stay enabled while the
    // contact sheet shows, unlike printing.
    const auto selectedPDF = [](DocumentModel* document) { return selectedKind(document) == DocKind::pdf; };
    m_exportCurrentPage = add(QStringLiteral("导出当前 PDF 页为图片…"), {}, [](DocumentModel* document) {
        document->exportPDFPagesAsImages(PDFImageExportScope::currentPage);
    }, selectedPDF);
    m_exportAllPages = add(QStringLiteral("导出全部 PDF 页为图片…"), {}, [](DocumentModel* document) {
        document->exportPDFPagesAsImages(PDFImageExportScope::allPages);
    }, selectedPDF);
    // Closes whichever window of the application is active, a dialog included, not necessarily the
    // one that shows the document. With none active it does nothing.
    m_closeWindow = add(QStringLiteral("关闭窗口"), Keys{QKeySequence(Qt::CTRL | Qt::Key_W)}, [](DocumentModel*) {
        if (QWidget* window = QApplication::activeWindow())
            window->close();
    }, always);
    m_quit = add(QStringLiteral("退出"), Keys{QKeySequence(Qt::CTRL | Qt::Key_Q)},
                 [](DocumentModel*) { WindowCloseGuardRegistry::shared().quitAfterReview(); }, always);
    m_quit->setMenuRole(QAction::QuitRole);

    const auto singleImage = [](DocumentModel* document) {
        return selectedKind(document) == DocKind::image && isSingle(document);
    };
    // --- the edit menu on the shown image's markup ---
    const auto markup = [singleImage](DocumentModel* document) -> const DocumentModel::MarkupCommandState* {
        // Null unless an image is shown on its own, so callers test the pointer before reading a
        // flag. It points into the document and is fetched anew for each test, not kept.
        return singleImage(document) ? &document->markupCommands() : nullptr;
    };
    m_undo = add(QStringLiteral("撤销上一个标记"), Keys{QKeySequence(Qt::CTRL | Qt::Key_Z)},
                 [](DocumentModel* document) { document->undoMarkup(); },
                 [markup](DocumentModel* document) { return markup(document) && markup(document)->canUndo; });
    // Both keys work; the menu shows the first.
    m_redo = add(QStringLiteral("重做"),
                 Keys{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)},
                 [](DocumentModel* document) { document->redoMarkup(); },
                 [markup](DocumentModel* document) { return markup(document) && markup(document)->canRedo; });
    const auto hasSelectedItems = [markup](DocumentModel* document) {
        return markup(document) && markup(document)->hasSelectedItems;
    };
    m_cut = add(QStringLiteral("剪切"), Keys{QKeySequence(Qt::CTRL | Qt::Key_X)},
                [](DocumentModel* document) { document->cutSelectedMarkup(); }, hasSelectedItems);
    const auto shownPDF = [](DocumentModel* document) { return selectedKind(document) == DocKind::pdf && isSingle(document); };
    // With no item selected, the picture itself; on a PDF, its selected text. Text being typed
    // keeps these keys: its field takes them before the menus do.
    m_copy = add(QStringLiteral("拷贝"), Keys{QKeySequence(Qt::CTRL | Qt::Key_C)},
                 [](DocumentModel* document) { document->copySelection(); },
                 [markup, shownPDF](DocumentModel* document) {
                     // On a PDF this does not ask whether any text is selected, so copySelection()
                     // can be reached without a selection.
                     return shownPDF(document) || (markup(document) && markup(document)->hasImage);
                 });
    // The image test comes first, so the clipboard is looked at only while an image is shown on
    // its own.
    m_paste = add(QStringLiteral("粘贴"), Keys{QKeySequence(Qt::CTRL | Qt::Key_V)},
                  [](DocumentModel* document) { document->pasteMarkup(); },
                  [singleImage](DocumentModel* document) { return singleImage(document) && MarkupClipboard::canPaste(); });
    // Enabled only for items: with none selected, Delete goes on to the window, whose key it is
    // for moving the image to the trash.
    m_delete = add(QStringLiteral("删除"), Keys{QKeySequence(Qt::Key_Delete)},
                   [](DocumentModel* document) { document->deleteSelection(); }, hasSelectedItems);
    m_selectAll = add(QStringLiteral("全选"), Keys{QKeySequence(Qt::CTRL | Qt::Key_A)},
                      [](DocumentModel* document) { document->selectAll(); },
                      [markup, shownPDF](DocumentModel* document) {
                          return shownPDF(document) || (markup(document) && markup(document)->hasItems);
                      });
    m_crop = add(QStringLiteral("裁剪"), Keys{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X)},
                 [](DocumentModel* document) { document->cropToSelection(); },
                 [markup](DocumentModel* document) { return markup(document) && markup(document)->hasAreaSelection; });
    // The search field belongs to the window's toolbar and not to the document, so it is looked up
    // through the active window. If that has no toolbar controller, the command does nothing.
    m_search = add(QStringLiteral("搜索 PDF…"), Keys{QKeySequence(Qt::CTRL | Qt::Key_F)}, [](DocumentModel*) {
        auto* window = qobject_cast<QMainWindow*>(QApplication::activeWindow());
        if (NativeToolbarController* toolbar = NativeToolbarRegistry::shared().controller(window))
            toolbar->focusSearch();
    }, selectedPDF);

    // With the sidebar hidden, a single open image leaves this disabled, while a second file or a
    // selected PDF enables it. The title given here is only the first one; refresh() swaps it as
    // the sidebar comes and goes.
    m_thumbnails = add(QStringLiteral("显示缩略图"), {},
                       [](DocumentModel* document) { document->setShowSidebar(!document->showSidebar()); },
                       [](DocumentModel* document) {
                           // Whatever shows can always be hidden again.
                           return document
                               && (document->showSidebar() || document->openFiles().size() >= 2
                                   || selectedKind(document) == DocKind::pdf);
                       });
    m_contactSheet = add(QStringLiteral("联系表"), {}, [](DocumentModel* document) { document->showContactSheet(); },
                         [](DocumentModel* document) { return document && !document->openFiles().isEmpty(); });
    const auto viewable = [](DocumentModel* document) { return hasSelection(document) && isSingle(document); };
    m_zoomIn = add(QStringLiteral("放大"),
                   Keys{QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)},
                   [](DocumentModel* document) { document->zoomStep(1); }, viewable);
    m_zoomOut = add(QStringLiteral("缩小"), Keys{QKeySequence(Qt::CTRL | Qt::Key_Minus)},
                    [](DocumentModel* document) { document->zoomStep(-1); }, viewable);
    m_actualSize = add(QStringLiteral("实际大小"), Keys{QKeySequence(Qt::CTRL | Qt::Key_0)},
                       [](DocumentModel* document) { document->resetZoom(); }, viewable);
    m_fit = add(QStringLiteral("适合窗口"), Keys{QKeySequence(Qt::CTRL | Qt::Key_9)},
                [](DocumentModel* document) { document->zoomToFit(); }, viewable);
    m_rotate = add(QStringLiteral("向右旋转"), Keys{QKeySequence(Qt::CTRL | Qt::Key_R)},
                   [](DocumentModel* document) { document->rotate(); }, viewable);
    // The mirror commands take images only, while rotating above also works on a PDF.
    m_mirrorHorizontally = add(QStringLiteral("左右镜像"), {},
                               [](DocumentModel* document) { document->mirrorHorizontally(); }, singleImage);
    m_mirrorVertically = add(QStringLiteral("上下镜像"), {},
                             [](DocumentModel* document) { document->mirrorVertically(); }, singleImage);

    // Full screen and the slideshow are the window's own, shown in front.
    const auto presentation = [] {
        // Looked up on each trigger, because the actions are shared and the window in front
        // changes. When a dialog is active the cast gives null, so the callers test the result.
        return FullScreenPresentation::of(qobject_cast<ViewerWindow*>(QApplication::activeWindow()));
    };
    m_fullScreen = add(QStringLiteral("全屏"), Keys{QKeySequence(Qt::Key_F11)}, [presentation](DocumentModel*) {
        if (FullScreenPresentation* shown = presentation())
            shown->toggle();
    }, [](DocumentModel* document) { return document != nullptr; });
    // Qt flips the mark of a checkable action on every trigger, whether or not the mode changed.
    // refresh() sets it back to what the window really shows.
    m_fullScreen->setCheckable(true);
    m_slideshow = add(QStringLiteral("幻灯片放映"), Keys{QKeySequence(Qt::Key_F5)}, [presentation](DocumentModel*) {
        if (FullScreenPresentation* shown = presentation())
            shown->toggleSlideshow();
    }, [](DocumentModel* document) { return document && !document->openFiles().isEmpty(); });
    m_slideshow->setCheckable(true);

    // With fewer than two files there is nothing to move to. Up and Down are then disabled as menu
    // keys and go on to the focused widget.
    const auto several = [](DocumentModel* document) { return document && document->openFiles().size() >= 2; };
    m_previous = add(QStringLiteral("上一项"), Keys{QKeySequence(Qt::Key_Up)},
                     [](DocumentModel* document) { document->moveSelection(-1); }, several);
    m_next = add(QStringLiteral("下一项"), Keys{QKeySequence(Qt::Key_Down)},
                 [](DocumentModel* document) { document->moveSelection(1); }, several);

    m_minimize = add(QStringLiteral("最小化"), Keys{QKeySequence(Qt::CTRL | Qt::Key_M)}, [](DocumentModel*) {
        if (QWidget* window = QApplication::activeWindow())
            window->showMinimized();
    }, always);

    addReadingCommands();
    // The help menu's items stand over the viewer window in front, or the one used last.
    const auto frontWindow = [windows]() -> QMainWindow* {
        // Climbs from the active window through its parents: from a dialog over a viewer window it
        // reaches that viewer window. A window without a parent ends the climb with null, and the
        // window used last is taken.
        QWidget* window = QApplication::activeWindow();
        while (window && !qobject_cast<ViewerWindow*>(window))
            window = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        return window ? static_cast<QMainWindow*>(window) : windows->mostRecentOpenWindow();
    };
    // This and the about item are made without add(): they need no document, so refresh() leaves
    // them enabled, and install() does not attach them to windows.
    m_keyboardShortcuts = new QAction(QStringLiteral("键盘快捷键"), this);
    connect(m_keyboardShortcuts, &QAction::triggered, this, [frontWindow] {
        QMainWindow* window = frontWindow();
        // Collects one level of each menu, so the entries inside a submenu are not listed. Without
        // a window or a menu bar the list stays empty, and the dialog shows just the viewers' own
        // keys.
        QList<QAction*> items;
        if (QMenuBar* bar = window ? window->findChild<QMenuBar*>(QLatin1String(menuBarName)) : nullptr)
            for (QAction* menu : bar->actions())
                if (menu->menu())
                    items.append(menu->menu()->actions());
        KeyboardShortcutsDialog::present(window, items);
    });
    m_about = new QAction(QStringLiteral("关于 Quillet"), this);
    m_about->setMenuRole(QAction::AboutRole);
    connect(m_about, &QAction::triggered, this, [frontWindow] { AboutDialog::present(frontWindow()); });

    // The actions describe the front document only, so a change of window or of its document has
    // to run all the tests again.
    connect(&coordinator, &DocumentWindowCoordinator::changed, this, &QuilletCommands::refresh);
    connect(&coordinator, &DocumentWindowCoordinator::windowRegistered, this,
            [this](ViewerWindow* window) { install(window); });
    // Windows registered before the connection above sent no signal here, so they are equipped
    // now.
    for (ViewerWindow* window : coordinator.registeredWindows())
        install(window);
    // What can be pasted changes with the clipboard.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &QuilletCommands::refresh);
    // Up and Down stay with a text field that has the focus, and so do its editing keys.
    qApp->installEventFilter(this);
    // New actions start out enabled; this gives them their first real state.
    refresh();
}

void QuilletCommands::addReadingCommands()
{
    using Keys = QList<QKeySequence>;
    const auto shownPDF = [](DocumentModel* document) { return selectedKind(document) == DocKind::pdf && isSingle(document); };
    // Shows the outline unless it is already visible. With the sidebar hidden, the outline is
    // chosen and the sidebar opened; with the outline visible, the sidebar stays open and goes
    // back to the thumbnails.
    m_outline = add(QStringLiteral("目录"), {}, [](DocumentModel* document) {
        const bool shown = document->showSidebar() && document->showOutline();
        document->setShowOutline(!shown);
        document->setShowSidebar(true);
    }, [](DocumentModel* document) { return document && isSingle(document) && document->selectedPDFHasOutline(); });
    m_outline->setCheckable(true);
    // Ctrl+G steps through the search matches.
    m_goToPage = add(QStringLiteral("前往页码…"), Keys{QKeySequence(Qt::CTRL | Qt::Key_L)},
                     [](DocumentModel* document) { document->promptForPDFPage(); }, shownPDF);
}

DocumentModel* QuilletCommands::document() const
{
    // Can be null, and can differ from one call to the next, so callers fetch it when they need it
    // and do not store it.
    return coordinator.commandDocument();
}

// Makes an action owned by this object and lists it for refresh(). The function in run may rely on
// whatever isEnabled checks: it can use the document without a null test only if isEnabled is
// false for null.
QAction* QuilletCommands::add(const QString& title, QList<QKeySequence> shortcuts,
                              std::function<void(DocumentModel*)> run, std::function<bool(DocumentModel*)> isEnabled)
{
    auto* action = new QAction(title, this);
    action->setShortcuts(shortcuts);
    // The key works only in a window the action has been added to, which install() does for each
    // of them. As the windows share one action, its key is not ambiguous between them.
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, run, isEnabled] {
        DocumentModel* model = document();
        // The state may have moved on since the menus were last refreshed.
        if (isEnabled(model))
            run(model);
    });
    // The lambda above took its own copy of isEnabled, so the original can be moved away now, but
    // not before the connect.
    m_commands.append(Command{action, std::move(isEnabled)});
    return action;
}

void QuilletCommands::refresh()
{
    DocumentModel* model = document();
    // Disabling an action also releases its key, which then goes on to the focused widget. Delete
    // on an image without selected items depends on this.
    for (const Command& command : m_commands)
        command.action->setEnabled(command.isEnabled(model));
    m_thumbnails->setText(model && model->showSidebar() ? QStringLiteral("隐藏缩略图") : QStringLiteral("显示缩略图"));
    // Reads the enabled state that the loop above has just set, so it has to come after it.
    // Without an outline to show, the mark stays off even if the sidebar is set to show one.
    m_outline->setChecked(model && model->showSidebar() && model->showOutline() && m_outline->isEnabled());
    // Null when a dialog or no window is active, and then both marks are off.
    const FullScreenPresentation* shown = FullScreenPresentation::of(qobject_cast<ViewerWindow*>(QApplication::activeWindow()));
    m_fullScreen->setChecked(shown && shown->isActive());
    m_slideshow->setChecked(shown && shown->isSlideshowRunning());
}

// Does its work once per window: the menu bar is a direct child of the main window, so finding it
// by name there means the window is equipped. A null window is ignored.
void QuilletCommands::install(QMainWindow* window)
{
    if (!window || window->findChild<QMenuBar*>(QLatin1String(menuBarName), Qt::FindDirectChildrenOnly))
        return;
    window->setMenuBar(makeMenuBar(window));
    // The keys work while full screen hides the menu bar, whose items' keys would stop with it.
    for (const Command& command : m_commands)
        window->addAction(command.action);
    // Leaving or entering full screen has to update the marks, and only viewer windows have such a
    // presentation.
    if (auto* viewer = qobject_cast<ViewerWindow*>(window))
        connect(FullScreenPresentation::of(viewer), &FullScreenPresentation::changed, this, &QuilletCommands::refresh);
}

// The bar and its menus belong to the window and go with it, while the actions belong to this
// object and appear in the bars of all windows at once.
QMenuBar* QuilletCommands::makeMenuBar(QMainWindow* window)
{
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QLatin1String(menuBarName));

    QMenu* file = bar->addMenu(QStringLiteral("文件(&F)"));
    file->addActions({m_newWindow, m_open, m_openInNewWindow});
    QMenu* recent = file->addMenu(QStringLiteral("最近打开"));
    connect(recent, &QMenu::aboutToShow, this, [this, recent] { fillRecentMenu(recent); });
    file->addAction(m_removeFromWindow);
    file->addSeparator();
    file->addActions({m_save, m_saveAs});
    file->addSeparator();
    file->addActions({m_exportCurrentPage, m_exportAllPages});
    file->addSeparator();
    file->addActions({m_printPreview, m_print});
    file->addSeparator();
    file->addActions({m_closeWindow, m_quit});

    QMenu* edit = bar->addMenu(QStringLiteral("编辑(&E)"));
    edit->addActions({m_undo, m_redo});
    edit->addSeparator();
    edit->addActions({m_cut, m_copy, m_paste, m_delete, m_selectAll});
    edit->addSeparator();
    edit->addAction(m_crop);
    edit->addSeparator();
    edit->addAction(m_search);

    QMenu* view = bar->addMenu(QStringLiteral("视图(&V)"));
    view->addActions({m_thumbnails, m_outline, m_contactSheet});
    view->addSeparator();
    view->addActions({m_zoomIn, m_zoomOut, m_actualSize, m_fit});
    view->addSeparator();
    view->addActions({m_rotate, m_mirrorHorizontally, m_mirrorVertically});
    view->addSeparator();
    view->addActions({m_fullScreen, m_slideshow});

    QMenu* go = bar->addMenu(QStringLiteral("前往(&G)"));
    go->addActions({m_previous, m_next});
    go->addSeparator();
    go->addAction(m_goToPage);

    QMenu* windowMenu = bar->addMenu(QStringLiteral("窗口(&W)"));
    connect(windowMenu, &QMenu::aboutToShow, this, [this, windowMenu] { fillWindowMenu(windowMenu); });
    // Also filled right away, so that the minimize command is in the menu, and thus in the list of
    // keyboard shortcuts, before the menu is first opened.
    fillWindowMenu(windowMenu);

    QMenu* help = bar->addMenu(QStringLiteral("帮助(&H)"));
    help->addActions({m_keyboardShortcuts, m_about});

    // The window menu refills itself as it opens, and the help items have no state to update, so
    // these four are enough.
    for (QMenu* menu : {file, edit, view, go})
        connect(menu, &QMenu::aboutToShow, this, &QuilletCommands::refresh);
    // F10 opens the first menu, as in the desktop's other programs.
    auto* openMenus = new QAction(window);
    // Made for each window, unlike the shared actions, because it has to open the bar of its own
    // window.
    openMenus->setShortcut(QKeySequence(Qt::Key_F10));
    openMenus->setShortcutContext(Qt::WindowShortcut);
    window->addAction(openMenus);
    connect(openMenus, &QAction::triggered, bar, [bar] {
        // While the bar is hidden, as in full screen, F10 does nothing.
        if (bar->isVisible() && !bar->actions().isEmpty())
            bar->setActiveAction(bar->actions().first());
    });
    return bar;
}

void QuilletCommands::fillWindowMenu(QMenu* menu)
{
    // clear() deletes only the actions the menu itself owns, that is the old window entries and
    // the separator. The minimize action belongs to this object and is simply added again.
    menu->clear();
    menu->addAction(m_minimize);
    menu->addSeparator();
    for (ViewerWindow* window : coordinator.registeredWindows()) {
        if (!DocumentWindowCoordinator::isOnScreen(window))
            continue;
        QString title = window->windowTitle();
        // Qt replaces "[*]" with its mark for unsaved changes only in a title bar, so it is done
        // by hand here: "a.png[*]" reads "a.png*" when modified and "a.png" otherwise.
        title.replace(QStringLiteral("[*]"), window->isWindowModified() ? QStringLiteral("*") : QString());
        QAction* entry = menu->addAction(title);
        entry->setCheckable(true);
        entry->setChecked(window->isActiveWindow());
        // The entry stays until the menu is next filled and can outlive its window; the guarded
        // pointer is null by then, and the click does nothing.
        QPointer<ViewerWindow> target(window);
        connect(entry, &QAction::triggered, menu, [target] {
            if (!target)
                return;
            // Raising alone would leave a minimized window minimized.
            if (target->isMinimized())
                target->showNormal();
            target->raise();
            target->activateWindow();
        });
    }
}

void QuilletCommands::fillRecentMenu(QMenu* menu)
{
    menu->clear();
    const QList<QUrl> files = RecentFiles::list(recentMenuLength);
    // Counts the names first, because the first of two files with one name needs its folder as
    // well. /a/scan.pdf and /b/scan.pdf become "scan.pdf — /a" and "scan.pdf — /b"; a name that
    // occurs once stays bare.
    QHash<QString, int> namesSeen;
    for (const QUrl& url : files)
        ++namesSeen[url.fileName()];
    for (const QUrl& url : files) {
        const QString path = url.toLocalFile();
        // The count is looked up under the bare name, so the ampersands are doubled only
        // afterwards. That way the ones in an added folder are covered too.
        QString title = url.fileName();
        // Two files of one name are told apart by their folders.
        if (namesSeen.value(title) > 1)
            title += QStringLiteral(" — ") + QDir::toNativeSeparators(QFileInfo(path).absolutePath());
        // A name with "&" in it is no mnemonic.
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* entry = menu->addAction(title);
        entry->setStatusTip(path);
        entry->setToolTip(path);
        connect(entry, &QAction::triggered, this, [this, url] {
            // Asked at the click, not when the menu was filled: the file goes to the front
            // document, or to the coordinator when there is none.
            if (DocumentModel* model = document())
                model->open({url});
            else
                coordinator.openExternalURLs({url});
        });
    }
    if (!files.isEmpty())
        menu->addSeparator();
    // One action shared by the recent files menus of all windows. It belongs to this object, so
    // clear() above does not delete it.
    menu->addAction(m_clearRecent);
    m_clearRecent->setEnabled(!files.isEmpty());
}

bool QuilletCommands::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends ShortcutOverride to the focused widget before it looks for a matching shortcut.
    // Accepting it calls the shortcut off, and the key arrives as an ordinary key press.
    if (event->type() == QEvent::ShortcutOverride && isTextField(watched)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Arrow and Delete keys on the numeric keypad carry KeypadModifier and would otherwise
        // fail the comparison with NoModifier.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool plainMove = (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_Delete)
            && modifiers == Qt::NoModifier;
        static const QList<int> editingKeys {Qt::Key_A, Qt::Key_C, Qt::Key_V, Qt::Key_X, Qt::Key_Y, Qt::Key_Z};
        // Exact modifiers matter: Ctrl+Z and Ctrl+Shift+Z stay with the field, but Ctrl+Shift+X
        // still crops, and keys such as Ctrl+S still reach the menus.
        const bool editing = editingKeys.contains(key->key())
            && (modifiers == Qt::ControlModifier || (key->key() == Qt::Key_Z && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)));
        if (plainMove || editing) {
            key->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillet
