#include "platform/ScriptedDesktopServices.h"

#include "platform/FreedesktopTrash.h"

#include <QFile>
#include <QTimer>

namespace quillet {

namespace {
// Real panels answer after the call returns; so does the double.
void later(std::function<void()> task)
{
    QTimer::singleShot(0, std::move(task));
}

template <typename T>
T takeOr(QQueue<T>& queue, T fallback)
{
    return queue.isEmpty() ? fallback : queue.dequeue();
}
} // namespace

ScriptedDesktopServices::Installation::Installation()
    : services(new ScriptedDesktopServices)
    , previous(DesktopServices::install(std::unique_ptr<DesktopServices>(services)))
{
}

ScriptedDesktopServices::Installation::~Installation()
{
    DesktopServices::install(std::move(previous));
}

void ScriptedDesktopServices::chooseFilesToOpen(const OpenPanelRequest& request,
                                                std::function<void(QList<QUrl>)> completion)
{
    openPanels.append(request);
    QList<QUrl> answer = takeOr(openPanelAnswers, QList<QUrl>{});
    later([completion, answer] { completion(answer); });
}

void ScriptedDesktopServices::chooseSaveDestination(
    const SavePanelRequest& request, std::function<void(std::optional<QUrl>)> completion)
{
    savePanels.append(request);
    std::optional<QUrl> answer = takeOr(savePanelAnswers, std::optional<QUrl>{});
    later([completion, answer] { completion(answer); });
}

void ScriptedDesktopServices::chooseFolder(const FolderPanelRequest& request,
                                           std::function<void(std::optional<QUrl>)> completion)
{
    folderPanels.append(request);
    std::optional<QUrl> answer = takeOr(folderPanelAnswers, std::optional<QUrl>{});
    later([completion, answer] { completion(answer); });
}

void ScriptedDesktopServices::showAlert(const AlertRequest& request,
                                        std::function<void(int)> completion)
{
    alerts.append(request);
    int index = -1;
    if (!alertAnswers.isEmpty()) {
        for (int i = 0; i < request.buttons.size(); ++i)
            if (request.buttons[i].title == alertAnswers.head())
                index = i;
        if (index >= 0)
            alertAnswers.dequeue();
    }
    if (index < 0)
        for (int i = 0; i < request.buttons.size(); ++i)
            if (request.buttons[i].role == ButtonRole::cancel)
                index = i;
    later([completion, index] { completion(index); });
}

void ScriptedDesktopServices::promptForText(const TextPromptRequest& request,
                                            std::function<void(std::optional<QString>)> completion)
{
    textPrompts.append(request);
    std::optional<QString> answer = takeOr(textAnswers, std::optional<QString>{});
    later([completion, answer] { completion(answer); });
}

std::optional<QString> ScriptedDesktopServices::moveToTrash(const QString& path)
{
    if (trashFailure)
        return trashFailure;
    QString errorText;
    if (!FreedesktopTrash::moveToTrash(path, &errorText))
        return errorText;
    trashedPaths.append(path);
    return std::nullopt;
}

void ScriptedDesktopServices::revealInFileManager(const QList<QUrl>& files)
{
    revealedFiles.append(files);
}

bool ScriptedDesktopServices::openWithDefaultApplication(const QUrl& file)
{
    openedWithDefaultApplication.append(file);
    return openWithDefaultApplicationResult;
}

bool ScriptedDesktopServices::emailFile(const QUrl& file)
{
    emailedFiles.append(file);
    return true;
}

void ScriptedDesktopServices::copyFileToClipboard(const QUrl& file)
{
    copiedFiles.append(file);
}

} // namespace quillet
