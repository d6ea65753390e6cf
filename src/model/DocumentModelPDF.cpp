#include "model/DocumentModel.h"

#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "pdf/PdfPageView.h"

#include <algorithm>

namespace quillet {

std::shared_ptr<PdfDocument> DocumentModel::pdfDocument(const QUrl& url)
{
    if (std::shared_ptr<PdfDocument> cached = m_pdfDocumentCache.value(url))
        return cached;
    std::shared_ptr<PdfDocument> document = PdfDocument::open(url);
    if (document)
        m_pdfDocumentCache.insert(url, document);
    return document;
}

void DocumentModel::savePDFViewState(const QUrl& url, const PdfPageView& view)
{
    // A file closed while it was shown leaves nothing behind.
    const bool open = std::any_of(m_openFiles.cbegin(), m_openFiles.cend(), [&](const OpenFile& f) { return f.url == url; });
    const std::shared_ptr<PdfDocument> document = view.document();
    const PdfPage* page = view.currentPage();
    if (!open || !document || !page)
        return;
    const int index = document->index(page);
    const PdfPageView::PagePoint centre = view.visibleCentreInPageSpace();
    if (index < 0 || centre.pageIndex != index)
        return;
    m_pdfViewStates.insert(url, PDFViewState{index, centre.point, view.scaleFactor()});
}

bool DocumentModel::restorePDFViewState(const QUrl& url, PdfPageView& view)
{
    const auto found = m_pdfViewStates.constFind(url);
    if (found == m_pdfViewStates.cend())
        return false;
    const PDFViewState state = found.value();
    const std::shared_ptr<PdfDocument> document = view.document();
    if (!document || !document->page(state.pageIndex))
        return false;
    view.setAutoScales(false);
    const double scale = std::min(std::max(state.scaleFactor, view.minScaleFactor()), view.maxScaleFactor());
    view.setScaleFactor(scale);
    view.goToDestination(state.pageIndex, state.pagePoint);
    setCurrentPDFPage(std::max(1, state.pageIndex + 1));
    return true;
}

PDFSearchStatus DocumentModel::search(const QString& query)
{
    m_pdfSearchMatches.clear();
    m_currentPDFSearchIndex.reset();
    const std::optional<OpenFile> selected = selectedFile();
    PdfPageView* view = pdfPageView();
    if (!selected || selected->kind != DocKind::pdf || !view || !view->document())
        return {};
    const QString text = query.trimmed();
    if (text.isEmpty()) {
        view->setHighlightedSelections({});
        view->setCurrentSelection(std::nullopt, false);
        return {};
    }
    m_pdfSearchMatches = view->document()->findString(text);
    view->setHighlightedSelections(m_pdfSearchMatches);
    if (m_pdfSearchMatches.isEmpty()) {
        view->setCurrentSelection(std::nullopt, false);
        return {};
    }
    m_currentPDFSearchIndex = 0;
    focusPDFSearchResult(0);
    return {1, int(m_pdfSearchMatches.size())};
}

void DocumentModel::focusPDFSearchResult(int index)
{
    PdfPageView* view = pdfPageView();
    if (!view || index < 0 || index >= m_pdfSearchMatches.size())
        return;
    view->setCurrentSelection(m_pdfSearchMatches[index], true);
    view->scrollSelectionToVisible();
}

PDFSearchStatus DocumentModel::moveToPDFSearchResult(int offset)
{
    if (m_pdfSearchMatches.isEmpty())
        return {};
    const int count = int(m_pdfSearchMatches.size());
    const int current = m_currentPDFSearchIndex.value_or(0);
    const int next = ((current + offset % count) + count) % count;
    m_currentPDFSearchIndex = next;
    focusPDFSearchResult(next);
    return {next + 1, count};
}

} // namespace quillet
