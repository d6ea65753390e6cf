// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeps every window's close guard and model, and reviews all windows with unsaved edits when
// the application is asked to quit. One shared instance on the main thread.

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>

namespace quillet {

class DocumentModel;
class ViewerWindow;
class WindowCloseGuard;

class WindowCloseGuardRegistry : public QObject {
    Q_OBJECT

public:
    static WindowCloseGuardRegistry& shared();

    void install(ViewerWindow* window, DocumentModel* document);
    WindowCloseGuard* guardFor(const ViewerWindow* window) const;

    enum class TerminateReply { now, later };
    // Now: nothing is unsaved. Later: the answer (true: quit) comes through `answer` once the
    // user has decided.
    TerminateReply requestApplicationTermination(std::function<void(bool)> answer);
    // The quit command: reviews unsaved edits, then closes every window and ends the application.
    void quitAfterReview();
    // Closes every window without asking and ends the application.
    static void terminateNow();

private:
    struct Entry {
        QPointer<ViewerWindow> window;
        QPointer<DocumentModel> document;
        QPointer<WindowCloseGuard> guard;
    };

    QList<std::pair<ViewerWindow*, DocumentModel*>> unsavedDocuments() const;
    // Saves every edit of the models in order; false at the first failure.
    static void saveEachModel(QList<QPointer<DocumentModel>> models, std::function<void(bool)> answer);
    void prune() const;

    mutable QList<Entry> m_entries;
};

} // namespace quillet
