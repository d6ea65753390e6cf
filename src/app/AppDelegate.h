// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application delegate: receives files from the command line, from open-file events and from
// later processes, queues those that arrive before launch has finished, hands them to the window
// coordinator, and opens one empty window 0.35 s after a launch that brought no files.
// Lives for the whole process on the main thread.

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace quillet {

class AppDelegate : public QObject {
    Q_OBJECT

public:
    explicit AppDelegate(QObject* parent = nullptr);

    bool receivedExternalURLs = false;
    QList<QUrl> pendingExternalURLs;
    bool hasFinishedLaunching = false;

    // The process arguments read at launch (the program path first).
    QStringList processArguments;
    // Their files, when the caller has already looked for them on disk.
    std::optional<QList<QUrl>> processArgumentFileURLs;

    void applicationDidFinishLaunching();
    // Open-file events: URLs, or paths.
    void applicationOpenURLs(const QList<QUrl>& urls);
    void applicationOpenFiles(const QStringList& paths);
    // The user activated the application again. Always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    QList<QUrl> commandLineFileURLs() const;
    static QList<QUrl> commandLineFileURLs(const QStringList& arguments);
    // The file a command-line argument names, standardized, without looking at it on disk; none
    // for anything but a plain local file.
    static std::optional<QUrl> commandLineFileURL(const QString& argument);
    void openExternalURLs(const QList<QUrl>& urls);
    // A later process asked for a window of its own: its files, or an empty window.
    void openInNewWindow(const QList<QUrl>& urls);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace quillet
