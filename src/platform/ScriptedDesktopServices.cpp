// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ScriptedDesktopServices.h"

#include "platform/FreedesktopTrash.h"

#include <QFile>
#include <QTimer>

#include <utility>

namespace quillet {

namespace {
// Real panels answer after the call returns; so does the double.
void later(std::function<void()> task)
{
    // A zero timer fires once control is back in the event loop, so a completion never runs inside
    // the call that asked for it, and a caller has to let the loop turn before the answer shows.
    QTimer::singleShot(0, std::move(task));
}

// Each answer is used once, in the order queued. An empty queue gives the fallback, which the
// callers below set to an empty list or nullopt.
template <typename T>
T takeOr(QQueue<T>& queue, T fallback)
{
    return queue.isEmpty() ? fallback : queue.dequeue();
}
} // namespace

// The new object's ownership goes to install(), and `services` stays a plain pointer to it. The
// second initializer reads `services`, so that member has to be declared before `previous`.
ScriptedDesktopServices::Installation::Installation()
    : services(new ScriptedDesktopServices)
    , previous(DesktopServices::install(std::unique_ptr<DesktopServices>(services)))
{
}

// Nested installations have to end in reverse order, as each puts back what it found when it
// began.
ScriptedDesktopServices::Installation::~Installation()
{
    DesktopServices::install(std::move(previous));
}

void ScriptedDesktopServices::chooseFilesToOpen(const OpenPanelRequest& request,
                                                std::function<void(QList<QUrl>)> completion)
{
    openPanels.append(request);
    // The answer is taken now and not in the delayed task, so panels opened back to back get their
    // answers in the order of the calls.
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

// Answers are button titles, and the completion gets the index of the matching button. With
// buttons Save and Cancel (the latter in the cancel role) and "Delete" at the head of the queue,
// nothing matches: the completion gets 1 and "Delete" stays queued for a later alert.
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
    // Without a match the cancel button is taken; an alert that has none completes with -1.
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

void ScriptedDesktopServices::choosePrintSetup(const PrintRequest& request,
                                               std::function<void(std::optional<PrintSetup>)> completion)
{
    printRequests.append(request);
    std::optional<PrintSetup> answer = takeOr(printAnswers, std::optional<PrintSetup>{});
    later([completion, answer] { completion(answer); });
}

void ScriptedDesktopServices::showPrintPreview(const PrintRequest& request, std::function<void(QPagedPaintDevice&)> paint,
                                               std::function<void(std::optional<PrintSetup>)> completion)
{
    printPreviews.append(request);
    // Painting happens before this call returns, unlike the completion, and is skipped when no
    // device is set.
    if (previewDevice)
        paint(*previewDevice);
    // Previews and print setups draw from the same queue, so their answers must be queued in the
    // order the two are called.
    std::optional<PrintSetup> answer = takeOr(printAnswers, std::optional<PrintSetup>{});
    later([completion, answer] { completion(answer); });
}

namespace {
// Shares its record with the services object, so the texts and progress can still be read after
// the sheet is destroyed.
class ScriptedProgressSheet final : public ProgressSheet {
public:
    ScriptedProgressSheet(std::shared_ptr<ScriptedDesktopServices::RecordedProgress> record,
                          std::optional<QString> stopAt, std::function<void()> onStop)
        : record(std::move(record)), stopAt(std::move(stopAt)), onStop(std::move(onStop))
    {
        // The record already holds the opening text, so a stop set for that text is asked for at
        // once.
        stopIfAsked();
    }
    ~ScriptedProgressSheet() override { record->isOpen = false; }

    void setText(const QString& text) override
    {
        record->texts.append(text);
        stopIfAsked();
    }

    void setProgress(int done, int total) override { record->progress.append({done, total}); }

private:
    // Compares the whole of the latest text, and needs at least one in the record. Emptying
    // `onStop` keeps a repeated text from stopping twice.
    void stopIfAsked()
    {
        if (!onStop || !stopAt || record->texts.constLast() != *stopAt)
            return;
        // The press arrives from the event loop, as a real one would.
        later([stop = std::exchange(onStop, {})] { stop(); });
    }

    std::shared_ptr<ScriptedDesktopServices::RecordedProgress> record;
    std::optional<QString> stopAt;
    std::function<void()> onStop;
};
} // namespace

std::unique_ptr<ProgressSheet> ScriptedDesktopServices::beginProgress(const ProgressRequest& request,
                                                                      std::function<void()> onStop)
{
    auto record = std::make_shared<RecordedProgress>();
    record->request = request;
    // Must come before the sheet is built, as its constructor reads the last text.
    record->texts.append(request.text);
    progressSheets.append(record);
    // Without a stop title there is no button to press, so the scripted stop is dropped.
    return std::make_unique<ScriptedProgressSheet>(record, request.stopTitle.isEmpty() ? std::nullopt : stopProgressAtText,
                                                   std::move(onStop));
}

std::optional<PlatformFailure> ScriptedDesktopServices::moveToTrash(const QString& path)
{
    // A scripted failure leaves the disk alone and is not used up: calls fail until it is reset.
    // Otherwise the file really goes to the trash, and only successful moves are recorded.
    if (trashFailure)
        return PlatformFailure{PlatformFailure::Kind::trashRefused, path, *trashFailure, 0};
    if (std::optional<PlatformFailure> failure = FreedesktopTrash::moveToTrash(path))
        return failure;
    trashedPaths.append(path);
    return std::nullopt;
}

std::optional<PlatformFailure> ScriptedDesktopServices::restoreFromTrash(const QString& originalPath)
{
    if (restoreFailure)
        return PlatformFailure{PlatformFailure::Kind::restoreRefused, originalPath, *restoreFailure, 0};
    if (std::optional<PlatformFailure> failure = FreedesktopTrash::restore(originalPath))
        return failure;
    restoredPaths.append(originalPath);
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

bool ScriptedDesktopServices::openURL(const QUrl& url)
{
    // A refused URL is not recorded, so `openedURLs` gains only those that passed the check.
    if (!mayOpenURL(url))
        return false;
    openedURLs.append(url);
    return true;
}

} // namespace quillet
