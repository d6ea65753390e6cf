// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop services every question to the user and every file-manager action goes through:
// open/save/folder panels, alerts, the text prompt, the print dialog, the trash, reveal and share. The process
// holds one instance (the Qt one by default); tests install the scripted double instead.
// Main thread only. Every answer arrives asynchronously through its completion; a file action
// that can fail returns none on success, else its PlatformFailure. A panel, alert or prompt over
// a window that is not on screen yet waits until the window is, and then appears above it.

#include "platform/PlatformFailure.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPagedPaintDevice>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace quillet {

struct OpenPanelRequest {
    QString title;
    bool allowsMultipleSelection = true;
    QString directory; // folder the panel starts in; empty: the panel's own choice
    // Name filters in the panel's own form, e.g. "PDF 与图片 (*.pdf *.png)".
    QStringList nameFilters;
    QWidget* parentWindow = nullptr; // absent: a free-standing panel
};

struct SavePanelRequest {
    QString title;
    QString directory;         // folder the panel starts in
    QString suggestedFileName; // without folder
    QStringList nameFilters;
    QString prompt; // the confirming button's text; empty: the panel's own
    QWidget* parentWindow = nullptr;
};

struct FolderPanelRequest {
    QString title;
    QString directory;
    QString prompt; // the confirming button's text
    QWidget* parentWindow = nullptr;
};

enum class AlertStyle { informational, warning, critical };
enum class ButtonRole { normal, cancel, destructive };

struct AlertButton {
    QString title;
    ButtonRole role = ButtonRole::normal;
};

struct AlertRequest {
    QString title;   // the bold message
    QString message; // the informative text
    QList<AlertButton> buttons;
    AlertStyle style = AlertStyle::warning;
    QIcon icon;
    QWidget* parentWindow = nullptr; // shown as a window-modal sheet when present
    // When not empty: an alert of the same kind over the same window that is still up gives
    // way to this one (its completion gets the cancel answer), so alerts never pile up.
    QString kind;
};

struct TextPromptRequest {
    QString title;
    QString message;
    QString placeholder;
    QString initialText;
    QString confirmTitle;
    QString cancelTitle;
    // A password: what is typed is shown as dots and never prefilled.
    bool hidesText = false;
    QIcon icon;
    QWidget* parentWindow = nullptr;
};

// What is to be printed, for the print dialog to offer: the page range, the current page.
struct PrintRequest {
    QString documentName; // the job's name in the printer's queue
    int pageCount = 1;
    int currentPage = 1; // counted from 1
    QWidget* parentWindow = nullptr;
};

// Where and what to print, as the user chose it.
struct PrintSetup {
    // The chosen printer (or file) as a paged device, painted on one thread at a time, the
    // printing job's; it keeps the printer alive as long as the job holds it.
    std::shared_ptr<QPagedPaintDevice> device;
    // The pages to print, counted from 0, in the order they come out.
    QList<int> pages;
    // Ends the job without printing what was painted so far, on the painting thread; before
    // the painter ends.
    std::function<void()> abort;
};

// A sheet telling the user that long work is under way. Input to the parent window is held
// from the moment the sheet is begun; the sheet itself appears only once the work has lasted
// `delayMilliseconds`, so short work shows nothing.
struct ProgressRequest {
    QString text;
    QString stopTitle; // the button that stops the work; empty: no button
    int delayMilliseconds = 300;
    QWidget* parentWindow = nullptr;
};

// A begun progress sheet; destroying it ends the sheet and releases the window's input.
class ProgressSheet {
public:
    virtual ~ProgressSheet() = default;
    virtual void setText(const QString& text) = 0;
    // How much of the work is done, `done` parts of `total`; until it is told, the sheet shows
    // only that work is under way.
    virtual void setProgress(int done, int total) = 0;
};

class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // The services in use; the Qt implementation until another one is installed.
    static DesktopServices& shared();
    // Replaces the services in use (tests); returns the previous ones.
    static std::unique_ptr<DesktopServices> install(std::unique_ptr<DesktopServices> services);
    // Whether openURL() takes an address: http and https with a host, mailto with an addressee.
    static bool mayOpenURL(const QUrl& url);

    // Completion gets the chosen files in the panel's order; empty when cancelled.
    virtual void chooseFilesToOpen(const OpenPanelRequest& request,
                                   std::function<void(QList<QUrl>)> completion) = 0;
    // Completion gets the chosen destination; absent when cancelled.
    virtual void chooseSaveDestination(const SavePanelRequest& request,
                                       std::function<void(std::optional<QUrl>)> completion) = 0;
    virtual void chooseFolder(const FolderPanelRequest& request,
                              std::function<void(std::optional<QUrl>)> completion) = 0;
    // Completion gets the index of the pressed button in request.buttons; a dismissal that
    // presses no button reports the cancel button (or -1 when there is none).
    virtual void showAlert(const AlertRequest& request, std::function<void(int)> completion) = 0;
    // Completion gets the typed text on confirmation, absent on cancel.
    virtual void promptForText(const TextPromptRequest& request,
                               std::function<void(std::optional<QString>)> completion) = 0;

    // The desktop's print dialog; completion gets the chosen setup, absent when cancelled.
    virtual void choosePrintSetup(const PrintRequest& request,
                                  std::function<void(std::optional<PrintSetup>)> completion) = 0;
    // The desktop's print preview: `paint` draws every page on the device it is given (at a
    // preview's resolution, on the main thread); its print button leads through the print dialog,
    // and completion gets that setup, absent when the preview is closed without printing.
    virtual void showPrintPreview(const PrintRequest& request, std::function<void(QPagedPaintDevice&)> paint,
                                  std::function<void(std::optional<PrintSetup>)> completion) = 0;

    // Begins a progress sheet; `onStop` runs (once) when the user presses the stop button.
    virtual std::unique_ptr<ProgressSheet> beginProgress(const ProgressRequest& request,
                                                         std::function<void()> onStop) = 0;

    // Moves a file or folder to the desktop trash. None on success, else why it failed.
    virtual std::optional<PlatformFailure> moveToTrash(const QString& path) = 0;
    // Puts back the file last moved to the trash from `originalPath`. None on success.
    virtual std::optional<PlatformFailure> restoreFromTrash(const QString& originalPath) = 0;
    // Shows the files selected in the file manager.
    virtual void revealInFileManager(const QList<QUrl>& files) = 0;
    // Opens a file with the desktop's default application.
    virtual bool openWithDefaultApplication(const QUrl& file) = 0;
    // Starts an e-mail with the file attached.
    virtual bool emailFile(const QUrl& file) = 0;
    // Puts the file on the clipboard, so a file manager or another application can paste it.
    virtual void copyFileToClipboard(const QUrl& file) = 0;
    // Opens a web or mail address (http, https, mailto; anything else is refused) with the
    // desktop's application for it; false when it is refused or none takes it.
    virtual bool openURL(const QUrl& url) = 0;
};

} // namespace quillet
