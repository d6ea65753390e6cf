// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/WindowCloseGuard.h"

#include "model/DocumentModel.h"
#include "platform/DesktopServices.h"
#include "windows/ViewerWindow.h"

#include <QApplication>

namespace quillet {

// Stands between a window's close request and its closing. It installs requestClose() as the
// window's handler; that allows the close at once when nothing is unsaved, and otherwise refuses
// it and finishes later, from a callback. After a running save it asks for the close again, after
// the alert it closes past the handler. Two flags keep repeated requests from stacking callbacks
// or alerts.
WindowCloseGuard::WindowCloseGuard(ViewerWindow* window, DocumentModel* document)
    : QObject(window)
    , m_window(window)
    , m_document(document)
{
    installCloseButtonAction();
}

void WindowCloseGuard::installCloseButtonAction()
{
    if (!m_window)
        return;
    QPointer<WindowCloseGuard> guard(this);
    // The window keeps this function, so it holds the guard weakly; once the guard is gone,
    // closing is allowed.
    m_window->closeRequestHandler = [guard] { return !guard || guard->requestClose(); };
}

void WindowCloseGuard::update(DocumentModel* document)
{
    m_document = document;
    installCloseButtonAction();
}

bool WindowCloseGuard::requestClose()
{
    if (!m_window || !m_document)
        return true;
    QPointer<WindowCloseGuard> guard(this);
    // A save under way ends first; the close is then asked for again.
    if (m_document->isSaving()) {
        // Further close requests during the same save are refused without registering another
        // callback, so the save's end leads to one new close.
        if (!m_isWaitingForSave) {
            m_isWaitingForSave = true;
            m_document->whenNoSaveRunning([guard] {
                if (!guard)
                    return;
                // Cleared before close(), which comes back into requestClose(): if another save
                // has begun by then, it can be waited for in turn.
                guard->m_isWaitingForSave = false;
                if (guard->m_window)
                    guard->m_window->close();
            });
        }
        return false;
    }
    // Counted after the wait, so edits the save has settled no longer raise a question.
    const qsizetype edited = m_document->editedURLs().size();
    if (edited == 0)
        return true;
    if (m_isPresentingAlert)
        return false;
    m_isPresentingAlert = true;

    AlertRequest alert;
    alert.style = AlertStyle::warning;
    alert.icon = QApplication::windowIcon();
    alert.parentWindow = m_window;
    alert.title = QStringLiteral("是否要存储更改？");
    alert.message = edited == 1 ? QStringLiteral("如果不存储，更改将会丢失。")
                                : QStringLiteral("此窗口中有 ") + QString::number(edited) + QStringLiteral(" 份已修改文稿。");
    alert.buttons = {{edited == 1 ? QStringLiteral("存储") : QStringLiteral("存储全部"), ButtonRole::normal},
                     {QStringLiteral("取消"), ButtonRole::cancel},
                     {QStringLiteral("不存储"), ButtonRole::destructive}};
    // Button numbers follow the list above: 0 saves, 2 discards, and anything else leaves the
    // window open.
    DesktopServices::shared().showAlert(alert, [guard](int button) {
        if (!guard)
            return;
        guard->m_isPresentingAlert = false;
        if (!guard->m_window)
            return;
        if (button == 0) {
            if (guard->m_document)
                guard->m_document->saveAllEdits([guard](bool saved) {
                    // A failed save leaves the window and its edits in place. After a good one the
                    // handler is skipped, so the question is not put twice.
                    if (saved && guard && guard->m_window)
                        guard->m_window->closeWithoutAsking();
                });
        } else if (button == 2) {
            guard->m_window->closeWithoutAsking();
        }
    });
    // Refused for now in every case; the alert's answer does the closing.
    return false;
}

} // namespace quillet
