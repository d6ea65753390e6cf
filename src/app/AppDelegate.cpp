// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"

#include "app/ApplicationIcon.h"
#include "app/CommandLineOptions.h"
#include "model/DocumentModel.h"
#include "platform/LocalFileURL.h"
#include "platform/ParallelFor.h"
#include "windows/DocumentWindowCoordinator.h"
#include "windows/ViewerWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileOpenEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace quillet {

// Turns requests for files into calls on the shared window coordinator. Before launch finishes,
// requests only collect in pendingExternalURLs; applicationDidFinishLaunching() adds the command
// line's files, sets hasFinishedLaunching and hands over the whole list, and later requests go
// straight through. receivedExternalURLs keeps the delayed empty window from opening once
// something has been asked for. The arguments are read during construction, so the application
// object must exist first.
AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
    , processArguments(QCoreApplication::arguments())
{
}

void AppDelegate::applicationDidFinishLaunching()
{
    QApplication::setWindowIcon(ApplicationIcon::image());
    pendingExternalURLs.append(commandLineFileURLs());
    // Recomputed from the list: a request for an empty window made before launch leaves no URL
    // behind, so the flag becomes false again and the timer below opens that window.
    receivedExternalURLs = !pendingExternalURLs.isEmpty();
    if (hasFinishedLaunching)
        return;
    hasFinishedLaunching = true;
    // The list is emptied before the coordinator is called, so no URL is handed over twice.
    const QList<QUrl> queued = std::exchange(pendingExternalURLs, {});
    if (!queued.isEmpty())
        DocumentWindowCoordinator::shared().openExternalURLs(queued);

    QPointer<AppDelegate> delegate(this);
    // The conditions are tested when the timer fires, so a file or window arriving within the 350
    // ms still prevents the empty window.
    QTimer::singleShot(350, this, [delegate] {
        if (!delegate || !delegate->hasFinishedLaunching || delegate->receivedExternalURLs
            || DocumentWindowCoordinator::shared().hasRegisteredWindow())
            return;
        auto* model = new DocumentModel;
        model->suppressInitialEmptyPresentation = false;
        DocumentWindowCoordinator::shared().createAppKitWindow(model, false);
    });
}

void AppDelegate::applicationOpenURLs(const QList<QUrl>& urls)
{
    openExternalURLs(urls);
}

void AppDelegate::applicationOpenFiles(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    openExternalURLs(urls);
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (hasVisibleWindows)
        return true;
    DocumentWindowCoordinator& coordinator = DocumentWindowCoordinator::shared();
    if (ViewerWindow* window = coordinator.mostRecentOpenWindow()) {
        if (window->isMinimized())
            window->showNormal();
        window->show();
        window->raise();
        window->activateWindow();
        return true;
    }
    auto* model = new DocumentModel;
    model->suppressInitialEmptyPresentation = false;
    coordinator.createAppKitWindow(model, false);
    return true;
}

QList<QUrl> AppDelegate::commandLineFileURLs() const
{
    // A list that is set but empty still counts as the answer, and the disk is not searched again.
    return processArgumentFileURLs ? *processArgumentFileURLs : commandLineFileURLs(processArguments);
}

QList<QUrl> AppDelegate::commandLineFileURLs(const QStringList& arguments)
{
    const QStringList named = CommandLineOptions::fileArguments(arguments);
    // Each one is looked at on disk, once, and thousands of them in pieces on every core: the
    // first window waits for the list.
    std::vector<std::optional<QUrl>> found(size_t(named.size()));
    constexpr qsizetype piece = 256;
    // Rounds up so the last, shorter piece is included: 600 names make 3 pieces, the last covering
    // 512 to 599, and no names make none.
    parallelFor(int((named.size() + piece - 1) / piece), [&](int index) {
        const qsizetype end = std::min(named.size(), (index + 1) * piece);
        for (qsizetype i = index * piece; i < end; ++i) {
            std::optional<QUrl> url = commandLineFileURL(named[i]);
            struct stat status {};
            // stat follows symbolic links, so a link to a folder is dropped like the folder
            // itself, as is a name that does not exist.
            if (url && ::stat(QFile::encodeName(url->toLocalFile()).constData(), &status) == 0 && !S_ISDIR(status.st_mode))
                found[size_t(i)] = std::move(url);
        }
    });
    // Every task wrote only the slots of its own indexes, which needs no lock and keeps the files
    // in argument order here.
    QList<QUrl> urls;
    urls.reserve(named.size());
    for (std::optional<QUrl>& url : found)
        if (url)
            urls.append(*std::move(url));
    return urls;
}

std::optional<QUrl> AppDelegate::commandLineFileURL(const QString& argument)
{
    QUrl url(argument);
    if (!url.isValid() || !url.isLocalFile())
        url = QUrl::fromLocalFile(argument);
    // "file:x" names x in the working directory, like a plain relative path.
    if (url.isLocalFile() && url.host().isEmpty() && QDir::isRelativePath(url.toLocalFile()))
        url = QUrl::fromLocalFile(QDir::current().absoluteFilePath(url.toLocalFile()));
    if (!isPlainLocalFileURL(url))
        return std::nullopt;
    return DocumentModel::standardizedURL(url);
}

void AppDelegate::openExternalURLs(const QList<QUrl>& urls)
{
    QList<QUrl> files;
    for (const QUrl& url : urls)
        if (isPlainLocalFileURL(url))
            files.append(url);
    if (files.isEmpty())
        return;
    // Set only after the empty check, so a request with no usable file does not cancel the launch
    // window.
    receivedExternalURLs = true;
    if (!hasFinishedLaunching)
        pendingExternalURLs.append(files);
    else
        DocumentWindowCoordinator::shared().openExternalURLs(files);
}

void AppDelegate::openInNewWindow(const QList<QUrl>& urls)
{
    QList<QUrl> files;
    for (const QUrl& url : urls)
        if (isPlainLocalFileURL(url))
            files.append(url);
    // Unlike openExternalURLs(), an empty list is not turned away, because it asks for an empty
    // window.
    receivedExternalURLs = true;
    if (!hasFinishedLaunching)
        pendingExternalURLs.append(files);
    else
        DocumentWindowCoordinator::shared().openInNewWindow(files);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        auto* open = static_cast<QFileOpenEvent*>(event);
        applicationOpenURLs({open->url()});
        // Returning true stops the event here, even when its URL was filtered out.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillet
