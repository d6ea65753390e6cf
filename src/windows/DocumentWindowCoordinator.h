// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The registry of viewer windows and their models (both held weakly), the model the menu
// commands act on (the key window's), where files from outside go, and the windows it makes
// itself: kept alive until they close, and hidden until their first file is on screen.
// One shared instance on the main thread; announces changed() when the command model changes
// or announces a change of its own, and each window that joins.

#include "model/DocumentModel.h"
#include "windows/ViewerWindow.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUrl>

namespace quillet {

class DocumentWindowCoordinator : public QObject {
    Q_OBJECT

public:
    static DocumentWindowCoordinator& shared();

    DocumentModel* commandDocument() const { return m_commandDocument; }

    void openExternalURLs(const QList<QUrl>& urls);
    void openFilesInNewWindowPanel();
    // A window of its own for the files, shown once the first is on screen; none: an empty window.
    void openInNewWindow(const QList<QUrl>& urls);
    // Makes a window whose content shows the model and takes ownership of it.
    ViewerWindow* createAppKitWindow(DocumentModel* model, bool revealWhenReady);
    void associate(ViewerWindow* window, DocumentModel* model);
    void revealWindow(DocumentModel* model);
    ViewerWindow* mostRecentOpenWindow();

    bool hasRegisteredWindow() const;
    QList<ViewerWindow*> registeredWindows() const;
    DocumentModel* modelFor(const ViewerWindow* window) const;
    bool isInitiallyHidden(const ViewerWindow* window) const;
    // Visible on the desktop (minimised counts), not just laid out off screen.
    static bool isOnScreen(const ViewerWindow* window);

Q_SIGNALS:
    void changed();
    // A window joined the registry (once per window).
    void windowRegistered(ViewerWindow* window);

private:
    DocumentWindowCoordinator();

    struct Registration {
        QPointer<ViewerWindow> window;
        QPointer<DocumentModel> model;
        QMetaObject::Connection closeObserver;
        QMetaObject::Connection keyObserver;
    };

    void hideInitialWindowIfNeeded(ViewerWindow* window, DocumentModel* model);
    bool hasWindowWithDocuments(const ViewerWindow* excluding) const;
    void setCommandDocument(DocumentModel* model);
    void installCloseObserverIfNeeded(Registration& registration);
    void installKeyObserverIfNeeded(Registration& registration);
    void windowWillClose(ViewerWindow* window);
    Registration* registration(const ViewerWindow* window);
    void pruneRegistry() const;

    mutable QList<Registration> m_modelsByWindow;
    QPointer<ViewerWindow> m_mostRecentWindow;
    QList<QPointer<ViewerWindow>> m_initiallyHiddenWindows;
    QList<QPointer<ViewerWindow>> m_appKitWindowControllers;
    QMetaObject::Connection m_commandDocumentObserver;
    QPointer<DocumentModel> m_commandDocument;
};

} // namespace quillet
