// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewers/pdf/PDFViewerView.h"

#include "model/DocumentModel.h"
#include "model/FailureWording.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfEngine.h"
#include "pdf/PdfPage.h"
#include "viewers/pdf/PdfView.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace quillet {

PDFViewerView::Coordinator::~Coordinator()
{
    stopObserving();
}

void PDFViewerView::Coordinator::observe(PdfView* view, DocumentModel* document)
{
    m_document = document;
    if (m_observedView == view) {
        updateCurrentPage(view);
        return;
    }
    stopObserving();
    m_observedView = view;
    if (view) {
        QPointer<PdfView> weakView(view);
        m_pageChangedObserver = connect(view, &PdfView::currentPageChanged, this, [this, weakView] {
            if (weakView)
                updateCurrentPage(weakView);
        });
    }
    updateCurrentPage(view);
}

void PDFViewerView::Coordinator::updateCurrentPage(const PdfView* view)
{
    if (!m_document || !view)
        return;
    const std::shared_ptr<PdfDocument> document = view->document();
    const PdfPage* page = view->currentPage();
    if (!document || !page) {
        m_document->setCurrentPDFPage(1);
        return;
    }
    const int index = document->index(page);
    if (index >= 0)
        m_document->setCurrentPDFPage(std::max(1, index + 1));
}

void PDFViewerView::Coordinator::stopObserving()
{
    if (m_pageChangedObserver)
        disconnect(m_pageChangedObserver);
    m_pageChangedObserver = {};
    m_observedView = nullptr;
}

PDFViewerView::PDFViewerView(DocumentModel* document, const QUrl& url, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
{
    m_view = new PdfView(this);
    m_view->setAutoScales(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    m_coordinator.observe(m_view, document);
    if (document)
        connect(document, &DocumentModel::fileOpenedAgain, this, [this](const QUrl& again) {
            if (m_url == again && !m_view->document())
                load(again);
        });
    load(url);
    if (m_document)
        m_document->attachPdfPageView(m_view);
}

PDFViewerView::~PDFViewerView()
{
    if (m_document && m_url && m_view->document())
        m_document->savePDFViewState(*m_url, *m_view);
    m_coordinator.stopObserving();
}

void PDFViewerView::update(const QUrl& url)
{
    // A file that failed counts as shown, so a refresh does not retry it (and raise its error
    // again); selecting it anew, or opening it again, does.
    if (m_url != url) {
        if (m_document && m_view->document() && m_document->pdfDocument(url) == m_view->document()) {
            // The same document under a new name (saved as): nothing to reload.
            m_url = url;
        } else {
            if (m_document && m_url && m_view->document())
                m_document->savePDFViewState(*m_url, *m_view);
            load(url);
        }
    }
    m_coordinator.observe(m_view, m_document);
}

void PDFViewerView::load(const QUrl& url)
{
    m_url = url;
    const quint64 generation = ++m_loadGeneration;
    m_awaitingPlace = false;
    if (!m_document)
        return;
    m_document->setCurrentPDFPage(1);
    const std::shared_ptr<PdfDocument> document = m_document->pdfDocument(url);
    m_view->setRendersHeld(document != nullptr);
    m_view->setDocument(document);
    if (!document && m_document->needsPDFPassword(url)) {
        // The window is shown first, so the question comes up in front of it, with the focus.
        QTimer::singleShot(0, this, [this, url, generation] {
            if (generation != m_loadGeneration || !m_document)
                return;
            Q_EMIT loadAttemptFinished();
            QPointer<PDFViewerView> self(this);
            m_document->askForPDFPassword(url, [self, url, generation](bool unlocked) {
                if (!self || generation != self->m_loadGeneration)
                    return;
                // Cancelling is the user's choice, not a failure: nothing is shown or reported,
                // and selecting or opening the file again asks anew.
                if (unlocked)
                    self->load(url);
            });
        });
        return;
    }
    if (!document) {
        showUnreadable(url, generation);
        return;
    }
    // Placed when the layout first gives the page view its size, at the latest two turns on.
    m_awaitingPlace = true;
    QTimer::singleShot(0, this, [this, url, generation] {
        QTimer::singleShot(0, this, [this, url, generation] {
            if (generation == m_loadGeneration)
                finishLoad(url);
        });
    });
}

void PDFViewerView::showUnreadable(const QUrl& url, quint64 generation)
{
    if (m_document) {
        QString message = QStringLiteral("无法读取 PDF：") + QFileInfo(url.path()).fileName();
        if (const std::optional<PlatformFailure> reason = PdfEngine::unavailableReason())
            message += QStringLiteral("（") + describe(*reason) + QStringLiteral("）");
        m_document->setErrorMessage(message);
    }
    // Queued, so whoever has just made this viewer is connected by then.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_loadGeneration)
            Q_EMIT loadAttemptFinished();
    });
}

void PDFViewerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_awaitingPlace && m_url && isVisible() && !m_view->viewport()->size().isEmpty())
        place(*m_url);
}

void PDFViewerView::finishLoad(const QUrl& url)
{
    if (m_awaitingPlace)
        place(url);
    if (m_document)
        Q_EMIT loadAttemptFinished();
}

void PDFViewerView::place(const QUrl& url)
{
    m_awaitingPlace = false;
    // Released once the pages have their zoom and place, so the first renders are the right ones.
    const auto release = qScopeGuard([this] { m_view->setRendersHeld(false); });
    if (!m_document)
        return;
    if (!m_document->restorePDFViewState(url, *m_view) && m_view->currentPage()) {
        // The view still has the zoom of the file shown before: at a small one the middle of
        // the view, which a new scale keeps in place, lies on a later page. The fit is the
        // first page's, and that page's top is where a first showing starts.
        m_view->setAutoScales(false);
        m_view->goToPage(0);
        m_view->setScaleFactor(m_view->scaleFactorForSizeToFit());
        m_view->goToPage(0);
    }
    if (const PdfPage* page = m_view->currentPage()) {
        const int index = m_view->document()->index(page);
        if (index >= 0)
            m_document->setCurrentPDFPage(std::max(1, index + 1));
    }
}

} // namespace quillet
