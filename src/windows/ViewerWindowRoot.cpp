// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/ViewerWindowRoot.h"

#include "model/DocumentModel.h"
#include "views/ContentView.h"
#include "windows/DocumentWindowCoordinator.h"
#include "windows/ViewerWindow.h"
#include "windows/WindowBridge.h"

#include <QVBoxLayout>

namespace quillet {

// Assembles a viewer window's content and decides when its files are opened. Both constructors
// meet in build(), which takes ownership of the model; openWindow() then wires the window before
// showing it. Files are opened on the first show or when a later payload brings a new id, and the
// last consumed id keeps the same payload from being opened twice in a row.
ViewerWindowRoot::ViewerWindowRoot(std::optional<DocumentWindowPayload> payload, QWidget* parent)
    : QWidget(parent)
    , m_payload(std::move(payload))
{
    auto* model = new DocumentModel;
    // True without a payload or with files to open; only a payload whose file list is empty leaves
    // it false.
    model->suppressInitialEmptyPresentation = !m_payload || !m_payload->urls.isEmpty();
    build(model);
}

ViewerWindowRoot::ViewerWindowRoot(DocumentModel* model, QWidget* parent)
    : QWidget(parent)
{
    build(model);
}

void ViewerWindowRoot::build(DocumentModel* model)
{
    m_document = model;
    model->setParent(this);
    m_content = new ContentView(model, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    setMinimumSize(560, 240);
}

ViewerWindow* ViewerWindowRoot::openWindow(std::optional<DocumentWindowPayload> payload)
{
    auto* window = new ViewerWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* root = new ViewerWindowRoot(std::move(payload), window);
    window->host(root->document());
    window->setCentralWidget(root);
    window->resize(900, 650);
    new WindowBridge(window, root->document());
    DocumentWindowCoordinator::shared().associate(window, root->document());
    // Showing comes last: it triggers showEvent(), which opens the payload's files, and by then
    // the host, bridge and registration are in place.
    window->show();
    return window;
}

void ViewerWindowRoot::setPayload(std::optional<DocumentWindowPayload> payload)
{
    // Compared as optionals, so none against none counts as unchanged, and gaining or losing a
    // payload counts as a change.
    const bool identityChanged = (payload ? std::optional(payload->id) : std::nullopt)
        != (m_payload ? std::optional(m_payload->id) : std::nullopt);
    m_payload = std::move(payload);
    // Before the first show nothing is opened here; showEvent() will consume whichever payload is
    // current by then.
    if (identityChanged && m_hasBeenShown)
        consumePayloadIfNeeded();
}

void ViewerWindowRoot::consumePayloadIfNeeded()
{
    if (!m_payload || m_consumedPayloadID == m_payload->id)
        return;
    // Recorded before opening, so a call made while the files open finds the id already used.
    m_consumedPayloadID = m_payload->id;
    if (!m_payload->urls.isEmpty())
        m_document->open(m_payload->urls);
}

void ViewerWindowRoot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_hasBeenShown) {
        m_hasBeenShown = true;
        consumePayloadIfNeeded();
    }
}

} // namespace quillet
