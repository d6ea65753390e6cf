#include "windows/WindowBridge.h"

#include "model/DocumentModel.h"
#include "windows/DocumentWindowCoordinator.h"
#include "windows/ViewerWindow.h"
#include "windows/WindowCloseGuardRegistry.h"

#include <QAction>
#include <QFileInfo>

namespace quillet {

WindowBridge::WindowBridge(ViewerWindow* window, DocumentModel* document)
    : QObject(window)
    , m_window(window)
    , m_document(document)
    , m_refresh(this, [this] { update(); })
{
    m_refresh.follow(document, &DocumentModel::changed);

    QPointer<DocumentModel> model(document);
    auto addAction = [window](const QKeySequence& keys, std::function<void()> action) {
        auto* item = new QAction(window);
        item->setShortcut(keys);
        item->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(item, &QAction::triggered, window, action);
        window->addAction(item);
    };
    addAction(QKeySequence::Save, [model] { if (model) model->save(); });
    addAction(QKeySequence::SaveAs, [model] { if (model) model->saveAs(); });
    addAction(QKeySequence(Qt::CTRL | Qt::Key_W), [window] { window->close(); });
    addAction(QKeySequence::Quit, [] { WindowCloseGuardRegistry::shared().quitAfterReview(); });
}

void WindowBridge::update()
{
    if (!m_window || !m_document)
        return;
    DocumentWindowCoordinator::shared().associate(m_window, m_document);
    WindowCloseGuardRegistry::shared().install(m_window, m_document);

    const std::optional<OpenFile> selected = m_document->selectedFile();
    m_window->setWindowFilePath(selected ? selected->url.toLocalFile() : QString());
    // One title line on Linux: the file's name, then the subtitle; the edited mark is Qt's [*].
    QString title = selected ? QFileInfo(selected->url.path()).fileName() : QStringLiteral("Quillet");
    if (const std::optional<QString> subtitle = m_document->windowSubtitle())
        title += QStringLiteral(" — ") + *subtitle;
    m_window->setWindowTitle(title + QStringLiteral("[*]"));
    m_window->setWindowModified(selected && m_document->editedURLs().contains(selected->url));
}

} // namespace quillet
