// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A desktop-services double for tests: every request is recorded, and answered on the next turn
// of the event loop from the scripted answers (first in, first out). With no answer scripted,
// a panel is cancelled, an alert gets its cancel button and a prompt or print dialog is cancelled.

#include "platform/DesktopServices.h"

#include <QQueue>

namespace quillet {

class ScriptedDesktopServices final : public DesktopServices {
public:
    // Installs a fresh double for the lifetime of the returned guard object's scope.
    class Installation {
    public:
        Installation();
        ~Installation();
        Installation(const Installation&) = delete;
        Installation& operator=(const Installation&) = delete;
        ScriptedDesktopServices* operator->() const { return services; }
        ScriptedDesktopServices& operator*() const { return *services; }

    private:
        ScriptedDesktopServices* services;
        std::unique_ptr<DesktopServices> previous;
    };

    // Scripted answers.
    QQueue<QList<QUrl>> openPanelAnswers;
    QQueue<std::optional<QUrl>> savePanelAnswers;
    QQueue<std::optional<QUrl>> folderPanelAnswers;
    // Button titles; the next one is taken by the first alert that offers that button.
    QQueue<QString> alertAnswers;
    QQueue<std::optional<QString>> textAnswers;
    // The print dialog's answers (and the print buttons of previews): the setup the next request
    // gets, or none for a cancel.
    QQueue<std::optional<PrintSetup>> printAnswers;
    // When set, the trash refuses every file with this reason; otherwise the real trash is used.
    std::optional<QString> trashFailure;
    // When set, putting a file back from the trash fails for this reason; otherwise it is done.
    std::optional<QString> restoreFailure;
    bool openWithDefaultApplicationResult = true;
    // When a progress sheet comes to read this text, its stop button is pressed on the next turn.
    std::optional<QString> stopProgressAtText;

    // What was asked.
    QList<OpenPanelRequest> openPanels;
    QList<SavePanelRequest> savePanels;
    QList<FolderPanelRequest> folderPanels;
    QList<AlertRequest> alerts;
    QList<TextPromptRequest> textPrompts;
    QList<PrintRequest> printRequests;
    // Previews asked for; each was painted once onto previewDevice when one is set.
    QList<PrintRequest> printPreviews;
    std::shared_ptr<QPagedPaintDevice> previewDevice;
    // Every progress sheet begun, with the texts it showed in order (the first is the request's).
    struct RecordedProgress {
        ProgressRequest request;
        QStringList texts;
        // Each (done, total) the sheet was told, in order.
        QList<std::pair<int, int>> progress;
        bool isOpen = true;
    };
    QList<std::shared_ptr<RecordedProgress>> progressSheets;
    QStringList trashedPaths;
    QStringList restoredPaths;
    QList<QList<QUrl>> revealedFiles;
    QList<QUrl> openedWithDefaultApplication;
    QList<QUrl> emailedFiles;
    QList<QUrl> copiedFiles;
    QList<QUrl> openedURLs;

    void chooseFilesToOpen(const OpenPanelRequest& request,
                           std::function<void(QList<QUrl>)> completion) override;
    void chooseSaveDestination(const SavePanelRequest& request,
                               std::function<void(std::optional<QUrl>)> completion) override;
    void chooseFolder(const FolderPanelRequest& request,
                      std::function<void(std::optional<QUrl>)> completion) override;
    void showAlert(const AlertRequest& request, std::function<void(int)> completion) override;
    void promptForText(const TextPromptRequest& request,
                       std::function<void(std::optional<QString>)> completion) override;
    void choosePrintSetup(const PrintRequest& request,
                          std::function<void(std::optional<PrintSetup>)> completion) override;
    void showPrintPreview(const PrintRequest& request, std::function<void(QPagedPaintDevice&)> paint,
                          std::function<void(std::optional<PrintSetup>)> completion) override;
    std::unique_ptr<ProgressSheet> beginProgress(const ProgressRequest& request,
                                                 std::function<void()> onStop) override;
    std::optional<PlatformFailure> moveToTrash(const QString& path) override;
    std::optional<PlatformFailure> restoreFromTrash(const QString& originalPath) override;
    void revealInFileManager(const QList<QUrl>& files) override;
    bool openWithDefaultApplication(const QUrl& file) override;
    bool emailFile(const QUrl& file) override;
    void copyFileToClipboard(const QUrl& file) override;
    bool openURL(const QUrl& url) override;
};

} // namespace quillet
