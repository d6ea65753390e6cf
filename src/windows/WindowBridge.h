// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeps a viewer window wired to its model on every refresh of its content: registration with
// the coordinator, the close guard, the toolbar, and the window's represented file, title,
// subtitle and edited mark. Lives as long as its window, on the main thread.

#include "platform/CoalescedRefresh.h"

#include <QObject>
#include <QPointer>

namespace quillet {

class DocumentModel;
class ViewerWindow;

class WindowBridge : public QObject {
    Q_OBJECT

public:
    WindowBridge(ViewerWindow* window, DocumentModel* document);

    // Runs the refresh now (it normally runs once per event-loop turn after a change).
    void update();

private:
    QPointer<ViewerWindow> m_window;
    QPointer<DocumentModel> m_document;
    CoalescedRefresh m_refresh;
};

} // namespace quillet
