// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The menu bar of every viewer window: file, edit, view, go, window and help menus whose items act on
// the focused window's model (the coordinator's command model) or make windows. The actions are
// shared by all windows' menu bars, so each shortcut exists once and acts in the active window;
// their enabled states and titles follow the command model. Main thread only; one instance for
// the life of the application.

#include <QList>
#include <QObject>
#include <functional>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

namespace quillet {

class AppDelegate;
class DocumentModel;
class DocumentWindowCoordinator;

class QuilletCommands : public QObject {
    Q_OBJECT

public:
    explicit QuilletCommands(AppDelegate* appDelegate, QObject* parent = nullptr);

    AppDelegate* const appDelegate;
    DocumentWindowCoordinator& coordinator;
    // The focused window's model; none when no viewer window is focused.
    DocumentModel* document() const;

    // Gives a window the menu bar (once).
    void install(QMainWindow* window);
    // Enables each item that has something to act on, and words the sidebar item.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Command {
        QAction* action;
        std::function<bool(DocumentModel*)> isEnabled;
    };
    QAction* add(const QString& title, QList<QKeySequence> shortcuts, std::function<void(DocumentModel*)> run,
                 std::function<bool(DocumentModel*)> isEnabled);
    QMenuBar* makeMenuBar(QMainWindow* window);
    void fillWindowMenu(QMenu* menu);
    void fillRecentMenu(QMenu* menu);

    QList<Command> m_commands;
    QAction* m_newWindow = nullptr;
    QAction* m_open = nullptr;
    QAction* m_openInNewWindow = nullptr;
    QAction* m_clearRecent = nullptr;
    QAction* m_removeFromWindow = nullptr;
    QAction* m_save = nullptr;
    QAction* m_saveAs = nullptr;
    QAction* m_print = nullptr;
    QAction* m_printPreview = nullptr;
    QAction* m_exportCurrentPage = nullptr;
    QAction* m_exportAllPages = nullptr;
    QAction* m_closeWindow = nullptr;
    QAction* m_quit = nullptr;
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
    QAction* m_cut = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_paste = nullptr;
    QAction* m_delete = nullptr;
    QAction* m_selectAll = nullptr;
    QAction* m_crop = nullptr;
    QAction* m_search = nullptr;
    QAction* m_thumbnails = nullptr;
    QAction* m_contactSheet = nullptr;
    QAction* m_zoomIn = nullptr;
    QAction* m_zoomOut = nullptr;
    QAction* m_actualSize = nullptr;
    QAction* m_fit = nullptr;
    QAction* m_rotate = nullptr;
    QAction* m_mirrorHorizontally = nullptr;
    QAction* m_mirrorVertically = nullptr;
    QAction* m_fullScreen = nullptr;
    QAction* m_slideshow = nullptr;
    QAction* m_previous = nullptr;
    QAction* m_next = nullptr;
    QAction* m_minimize = nullptr;
    QAction* m_keyboardShortcuts = nullptr;
    QAction* m_about = nullptr;
    // Reading: the outline, going to a page.
    QAction* m_outline = nullptr;
    QAction* m_goToPage = nullptr;
    void addReadingCommands();
};

} // namespace quillet
