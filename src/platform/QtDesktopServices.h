// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Desktop services on Qt: QFileDialog panels, QMessageBox alerts and QInputDialog prompts opened
// without blocking (window-modal when they have a parent window), the freedesktop trash, and
// reveal through the FileManager1 D-Bus interface with a plain folder open as fallback.

#include "platform/DesktopServices.h"

namespace quillet {

class QtDesktopServices final : public DesktopServices {
public:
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
