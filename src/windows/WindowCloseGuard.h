// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Takes over a viewer window's close: a window whose model has unsaved edits asks whether to
// save first, and closes only when the answer allows it. Main thread; one guard per window.

#include <QObject>
#include <QPointer>

namespace quillet {

class DocumentModel;
class ViewerWindow;

class WindowCloseGuard : public QObject {
    Q_OBJECT

public:
    WindowCloseGuard(ViewerWindow* window, DocumentModel* document);

    void installCloseButtonAction();
    void update(DocumentModel* document);
    // The close button's action. True when the window may close at once. During a save of the
    // window the close waits for it and is then asked for again.
    bool requestClose();

    bool isPresentingAlert() const { return m_isPresentingAlert; }

private:
    QPointer<ViewerWindow> m_window;
    QPointer<DocumentModel> m_document;
    bool m_isPresentingAlert = false;
    bool m_isWaitingForSave = false;
};

} // namespace quillet
