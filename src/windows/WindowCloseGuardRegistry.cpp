// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/WindowCloseGuardRegistry.h"

#include "model/DocumentModel.h"
#include "platform/DesktopServices.h"
#include "windows/ViewerWindow.h"
#include "windows/WindowCloseGuard.h"

#include <QApplication>

namespace quillet {

// Tracks one entry per window and turns a quit request into a single question about all unsaved
// work. A request first waits for running saves, then collects the models with edits and shows one
// alert, whose answer saves them one after another, discards them or cancels. The reply tells the
// caller whether it may quit at once or must wait for the callback. Entries hold weak pointers and
// are pruned on use, so closed windows drop out by themselves.
WindowCloseGuardRegistry& WindowCloseGuardRegistry::shared()
{
    // Made on the heap and never deleted, so it is not torn down among the static objects at exit.
    static auto* registry = new WindowCloseGuardRegistry;
    return *registry;
}

void WindowCloseGuardRegistry::prune() const
{
    m_entries.removeIf([](const Entry& e) { return !e.window; });
}

void WindowCloseGuardRegistry::install(ViewerWindow* window, DocumentModel* document)
{
    prune();
    for (Entry& entry : m_entries) {
        // A window already known keeps its entry and its guard, so repeated installs only refresh
        // the model and an alert in progress stays accounted for.
        if (entry.window == window) {
            entry.document = document;
            if (entry.guard)
                entry.guard->update(document);
            else
                entry.guard = new WindowCloseGuard(window, document);
            return;
        }
    }
    m_entries.append(Entry{window, document, new WindowCloseGuard(window, document)});
}

WindowCloseGuard* WindowCloseGuardRegistry::guardFor(const ViewerWindow* window) const
{
    prune();
    for (const Entry& entry : m_entries)
        if (entry.window == window)
            return entry.guard;
    return nullptr;
}

QList<std::pair<ViewerWindow*, DocumentModel*>> WindowCloseGuardRegistry::unsavedDocuments() const
{
    prune();
    QList<std::pair<ViewerWindow*, DocumentModel*>> unsaved;
    for (const Entry& entry : m_entries)
        if (entry.document && !entry.document->editedURLs().isEmpty())
            unsaved.append({entry.window, entry.document});
    return unsaved;
}

void WindowCloseGuardRegistry::saveEachModel(QList<QPointer<DocumentModel>> models, std::function<void(bool)> answer)
{
    // Models deleted while waiting their turn are skipped and count as done; an empty list
    // therefore answers true.
    while (!models.isEmpty() && !models.first())
        models.removeFirst();
    if (models.isEmpty())
        return answer(true);
    DocumentModel* model = models.takeFirst();
    // The next save starts only from the callback of the last. With three models where the second
    // fails, the first stays saved, the third is not tried and the answer is false.
    model->saveAllEdits([models, answer](bool saved) {
        if (saved)
            saveEachModel(models, answer);
        else
            answer(false);
    });
}

WindowCloseGuardRegistry::TerminateReply
WindowCloseGuardRegistry::requestApplicationTermination(std::function<void(bool)> answer)
{
    // Saves under way end first; the review then sees what they left unsaved.
    prune();
    for (const Entry& entry : m_entries) {
        if (entry.document && entry.document->isSaving()) {
            // The whole request starts over when the save ends, since another window may be saving
            // too. The caller was already told later, so a reply of now has to be turned into
            // answer(true) here.
            entry.document->whenNoSaveRunning([this, answer] {
                if (requestApplicationTermination(answer) == TerminateReply::now)
                    answer(true);
            });
            return TerminateReply::later;
        }
    }
    const auto unsaved = unsavedDocuments();
    // The answer function is not called on this path; the caller has to act on the reply itself.
    if (unsaved.isEmpty())
        return TerminateReply::now;

    // The alert stands over the active viewer window, even one without edits, and otherwise over
    // the first window with unsaved ones.
    QWidget* host = qobject_cast<ViewerWindow*>(QApplication::activeWindow());
    if (!host)
        host = unsaved.first().first;
    AlertRequest alert;
    alert.style = AlertStyle::warning;
    alert.icon = QApplication::windowIcon();
    alert.parentWindow = host;
    alert.title = QStringLiteral("退出「Quillet」前是否要存储更改？");
    alert.message = QStringLiteral("共有 ") + QString::number(unsaved.size()) + QStringLiteral(" 个窗口包含未存储的更改。");
    alert.buttons = {{QStringLiteral("存储全部"), ButtonRole::normal},
                     {QStringLiteral("取消"), ButtonRole::cancel},
                     {QStringLiteral("不存储并退出"), ButtonRole::destructive}};

    // Held weakly because windows and their models may go away while the alert is open.
    QList<QPointer<DocumentModel>> models;
    for (const auto& [window, document] : unsaved)
        models.append(document);
    DesktopServices::shared().showAlert(alert, [models, answer](int button) {
        if (button == 0)
            saveEachModel(models, answer);
        else
            answer(button == 2);
    });
    return TerminateReply::later;
}

void WindowCloseGuardRegistry::terminateNow()
{
    // Each window closes past its handler, so no guard asks again about edits already saved or
    // given up.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<ViewerWindow*>(widget))
            window->closeWithoutAsking();
    QApplication::quit();
}

void WindowCloseGuardRegistry::quitAfterReview()
{
    // The callback serves the later reply and the check below serves now, so the application ends
    // by one path or the other.
    const auto reply = requestApplicationTermination([](bool quit) {
        if (quit)
            terminateNow();
    });
    if (reply == TerminateReply::now)
        terminateNow();
}

} // namespace quillet
