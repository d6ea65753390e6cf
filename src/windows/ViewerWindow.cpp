// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/ViewerWindow.h"

#include "model/DocumentModel.h"
#include "viewers/pdf/PDFImageExportOptionsView.h"
#include "viewers/pdf/PDFViewerView.h"
#include "viewers/pdf/PdfView.h"
#include "views/ContentView.h"
#include "windows/DocumentWindowCoordinator.h"
#include "windows/ViewerWindowRoot.h"

#include <QCloseEvent>

namespace quillet {

// A top-level window that ties its life to one hosted model and filters its own closing. Close
// requests reach closeEvent(), which consults the installed handler unless closeWithoutAsking() is
// running, and announces the close only once it is certain. Work the model asks of its host is
// passed on to the coordinator or to a sheet over this window.
ViewerWindow::ViewerWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quillet"));
    setMinimumSize(560, 240);
}

ViewerWindow::~ViewerWindow()
{
    // The model outlives this part of the window by the time its children are deleted.
    if (m_hosted)
        m_hosted->setHost(nullptr);
}

void ViewerWindow::host(DocumentModel* model)
{
    // The former model lets go first, so it does not keep pointing at a window that now hosts
    // another. A null model just leaves the window hosting none.
    if (m_hosted)
        m_hosted->setHost(nullptr);
    m_hosted = model;
    if (model)
        model->setHost(this);
}

QWidget* ViewerWindow::pageView() const
{
    auto* root = qobject_cast<ViewerWindowRoot*>(centralWidget());
    PDFViewerView* viewer = root ? root->content()->pdfViewer() : nullptr;
    return viewer ? viewer->pdfView() : nullptr;
}

void ViewerWindow::openElsewhere(const QList<QUrl>& urls)
{
    DocumentWindowCoordinator::shared().openExternalURLs(urls);
}

void ViewerWindow::presentPDFImageExportOptions(PDFImageExportScope scope, int pageCount,
                                                std::function<void()> onCancel,
                                                std::function<void(PDFImageExportOptions)> onContinue)
{
    PDFImageExportOptionsView::present(this, scope, pageCount, std::move(onCancel), std::move(onContinue));
}

void ViewerWindow::closeWithoutAsking()
{
    // close() delivers closeEvent() before it returns, so the flag covers just this one request
    // and later ones ask the handler again.
    m_closingWithoutAsking = true;
    close();
    m_closingWithoutAsking = false;
}

bool ViewerWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        Q_EMIT becameKey();
    return QMainWindow::event(event);
}

void ViewerWindow::closeEvent(QCloseEvent* event)
{
    // With no handler installed the close goes ahead. A refusal returns before aboutToClose, so
    // listeners never hear of a close that did not happen.
    if (!m_closingWithoutAsking && closeRequestHandler && !closeRequestHandler()) {
        event->ignore();
        return;
    }
    Q_EMIT aboutToClose();
    event->accept();
}

} // namespace quillet
