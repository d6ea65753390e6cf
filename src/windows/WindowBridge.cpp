// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/WindowBridge.h"

#include "model/DocumentModel.h"
#include "windows/DocumentWindowCoordinator.h"
#include "windows/FullScreenPresentation.h"
#include "windows/NativeToolbarController.h"
#include "windows/NativeToolbarRegistry.h"
#include "windows/ViewerWindow.h"
#include "windows/WindowCloseGuardRegistry.h"

#include <QFileInfo>

namespace quillet {

WindowBridge::WindowBridge(ViewerWindow* window, DocumentModel* document)
    : QObject(window)
    , m_window(window)
    , m_document(document)
    , m_refresh(this, [this] { update(); })
{
    m_refresh.follow(document, &DocumentModel::changed);
    FullScreenPresentation::of(window);
    // The first refresh at once: the toolbar is in place before the window is shown or fitted.
    update();
}

void WindowBridge::update()
{
    if (!m_window || !m_document)
        return;
    DocumentWindowCoordinator::shared().associate(m_window, m_document);
    WindowCloseGuardRegistry::shared().install(m_window, m_document);
    NativeToolbarRegistry& toolbars = NativeToolbarRegistry::shared();
    NativeToolbarController* toolbar = toolbars.controller(m_window);
    if (toolbar)
        toolbar->update(m_document);
    else
        toolbar = toolbars.setController(m_window, std::make_unique<NativeToolbarController>(m_window, m_document));

    const std::optional<OpenFile> selected = m_document->selectedFile();
    m_window->setWindowModified(selected && m_document->editedURLs().contains(selected->url));
    // The share menu keeps the title empty while it is open and puts it back itself.
    if (toolbar->sharePicker())
        return;
    m_window->setWindowFilePath(selected ? selected->url.toLocalFile() : QString());
    // One title line on Linux: the file's name with Qt's edited mark [*] right after it, then
    // the subtitle.
    QString title = (selected ? QFileInfo(selected->url.path()).fileName() : QStringLiteral("Quillet"))
        + QStringLiteral("[*]");
    if (const std::optional<QString> subtitle = m_document->windowSubtitle())
        title += QStringLiteral(" — ") + *subtitle;
    m_window->setWindowTitle(title);
}

} // namespace quillet
