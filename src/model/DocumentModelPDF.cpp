// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/DocumentModel.h"

#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "pdf/PdfPassword.h"
#include "pdf/PdfRenderBudget.h"
#include "pdf/PdfPageView.h"
#include "platform/BackgroundWork.h"
#include "platform/DesktopServices.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace quillet {

// Opens and unlocks PDF files, remembers where each was being read, and searches their text.
// pdfDocument first takes over the readings already under way, then looks in the cache, then opens
// the file; a refused password puts the URL among the locked ones until unlockPDF succeeds.
// Searching runs at once for short or already extracted documents and on a background pool for
// long ones, whose result arrives later through pdfSearchFinished.
void DocumentModel::settlePDFReadings()
{
    if (m_pdfReadings.isEmpty())
        return;
    bool counted = false;
    for (auto reading = m_pdfReadings.cbegin(); reading != m_pdfReadings.cend(); ++reading) {
        // A file that gave no document is opened again when wanted, and asks for its password then.
        const std::shared_ptr<PdfDocument> document = reading.value().get();
        if (!document)
            continue;
        m_pdfDocumentCache.insert(reading.key(), document);
        for (OpenFile& file : m_openFiles) {
            // A document without pages counts as one page. The comparison uses the same floor, so
            // a file already listed with 1 page does not cause a signal.
            if (file.url == reading.key() && file.pageCount != std::max(1, document->pageCount())) {
                file.pageCount = std::max(1, document->pageCount());
                counted = true;
            }
        }
    }
    m_pdfReadings.clear();
    // Told on the next turn: this runs while a viewer is being made for the file.
    if (counted)
        QTimer::singleShot(0, this, [this] {
            // The model is the timer's context object, so this does not run once the model is
            // gone.
            Q_EMIT openFilesChanged();
            Q_EMIT changed();
        });
}

// A failed opening is not cached, so the next call tries again, with the password remembered by
// then if there is one.
std::shared_ptr<PdfDocument> DocumentModel::pdfDocument(const QUrl& url)
{
    settlePDFReadings();
    if (std::shared_ptr<PdfDocument> cached = m_pdfDocumentCache.value(url))
        return cached;
    bool passwordRefused = false;
    std::shared_ptr<PdfDocument> document = PdfDocument::open(url, m_pdfPasswords.value(url), &passwordRefused);
    if (passwordRefused)
        m_lockedPDFURLs.insert(url);
    if (document) {
        m_lockedPDFURLs.remove(url);
        m_pdfDocumentCache.insert(url, document);
    }
    return document;
}

// Both are checked because a URL in the locked set needs no question while its document is in the
// cache.
bool DocumentModel::needsPDFPassword(const QUrl& url) const
{
    return m_lockedPDFURLs.contains(url) && !m_pdfDocumentCache.contains(url);
}

void DocumentModel::askForPDFPassword(const QUrl& url, std::function<void(bool)> completion)
{
    // Asked again while the question is open (the file shown anew): the newer caller is told.
    const bool asking = m_pdfPasswordAnswers.contains(url);
    // Replaces the completion of an earlier caller, which is then not called. Whether a question
    // is open has to be read before this, as the entry itself is the sign of it.
    m_pdfPasswordAnswers.insert(url, std::move(completion));
    if (!asking)
        promptForPDFPassword(url, false);
}

void DocumentModel::promptForPDFPassword(const QUrl& url, bool afterWrongPassword)
{
    TextPromptRequest request;
    request.title = QStringLiteral("「") + QFileInfo(url.path()).fileName() + QStringLiteral("」受密码保护");
    request.message = afterWrongPassword ? QStringLiteral("密码不正确，请重试。") : QStringLiteral("请输入密码以打开此 PDF。");
    request.confirmTitle = QStringLiteral("打开");
    request.cancelTitle = QStringLiteral("取消");
    request.hidesText = true;
    request.parentWindow = dialogWindow();
    // The answer can come after the model has been destroyed, so the callback holds a guarded
    // pointer that turns null.
    QPointer<DocumentModel> model(this);
    DesktopServices::shared().promptForText(request, [model, url](std::optional<QString> answer) {
        if (!model)
            return;
        // A file closed meanwhile, or no longer a locked PDF, is not opened or asked about again.
        const bool unlocked = answer && model->m_lockedPDFURLs.contains(url) && model->unlockPDF(url, *answer);
        // Asks again only while the URL is still locked. unlockPDF removes it when opening fails
        // for a reason other than the password, and then the completion gets false instead of
        // another question. A cancelled prompt has no answer and ends the same way.
        if (answer && !unlocked && model->m_lockedPDFURLs.contains(url)) {
            model->promptForPDFPassword(url, true);
            return;
        }
        // Taken out of the map before it is called, so the completion may ask for a password again
        // and have a new question opened.
        const std::function<void(bool)> completion = model->m_pdfPasswordAnswers.take(url);
        if (completion)
            completion(unlocked);
    });
}

// Tries the candidate encodings of the password in turn and stops at the first that opens the
// file. Success records the password, caches the document and brings the file's entry up to date.
bool DocumentModel::unlockPDF(const QUrl& url, const QString& password)
{
    QList<QByteArray> candidates = PdfPassword::candidates(password);
    bool unlocked = false;
    for (const QByteArray& candidate : std::as_const(candidates)) {
        // The engine and the model keep a copy of their own; the candidates are wiped below.
        QByteArray tried(candidate.constData(), candidate.size());
        bool refused = false;
        std::shared_ptr<PdfDocument> document = PdfDocument::open(url, tried, &refused);
        if (!document) {
            PdfPassword::wipe(tried);
            // Failing without a refusal means the password was not the obstacle, so the file no
            // longer counts as locked.
            if (!refused)
                m_lockedPDFURLs.remove(url);
            continue;
        }
        m_pdfPasswords.insert(url, tried);
        m_lockedPDFURLs.remove(url);
        m_pdfDocumentCache.insert(url, document);
        // Counted without the password when the file was added; its thumbnail could not be made.
        QList<OpenFile> files = m_openFiles;
        for (OpenFile& file : files) {
            if (file.url == url)
                file.pageCount = std::max(1, document->pageCount());
        }
        // The new page count is set before the thumbnail is requested, because the loop below
        // passes on the entries of the updated list.
        setOpenFiles(files);
        for (const OpenFile& file : m_openFiles) {
            if (file.url == url)
                requestThumbnail(file);
        }
        unlocked = true;
        break;
    }
    // The loop above leaves by break and not by return, so the candidates are wiped after a
    // success too.
    for (QByteArray& candidate : candidates)
        PdfPassword::wipe(candidate);
    return unlocked;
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
    // The index and the point must belong to the same page. When the visible centre lies on
    // another page than the current one, nothing is stored and an earlier state stays.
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
    // The stored scale is held within the limits this view has now: 6 with a maximum of 5 becomes
    // 5. It is set before the destination, since the scroll position depends on the scale.
    const double scale = std::min(std::max(state.scaleFactor, view.minScaleFactor()), view.maxScaleFactor());
    view.setScaleFactor(scale);
    view.goToDestination(state.pageIndex, state.pagePoint);
    // Page indexes start at 0 and the shown page number at 1, so index 4 becomes page 5.
    setCurrentPDFPage(std::max(1, state.pageIndex + 1));
    return true;
}

PDFSearchStatus DocumentModel::search(const QString& query)
{
    // Cleared before any check, so every early return leaves no old matches behind, and a
    // background search still running finds that it is no longer wanted.
    m_pdfSearchMatches.clear();
    m_currentPDFSearchIndex.reset();
    m_pendingPDFSearch.reset();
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
    const std::shared_ptr<PdfDocument> document = view->document();
    if (!document->isTextExtracted() && document->pageCount() > m_pdfSearchPagesAtOnce) {
        view->setHighlightedSelections({});
        view->setCurrentSelection(std::nullopt, false);
        m_pendingPDFSearch = text;
        // One extraction per document is enough. If "re" is being searched and "report" is typed,
        // only the pending text changes; the running work sees the difference when it ends and
        // searches for "report" then.
        if (m_pdfTextExtraction.lock() != document) {
            m_pdfTextExtraction = document;
            // Matched on the pool as well: a long document's matching would hold up the window.
            BackgroundWork::run(
                this,
                [document, text] {
                    document->extractAllText();
                    return document->findStringUnrotated(text);
                },
                [document, text](DocumentModel* self, const QList<PdfSelection>& found) {
                    // Another document's extraction may have taken this place meanwhile, and its
                    // mark must stay.
                    if (self->m_pdfTextExtraction.lock() == document)
                        self->m_pdfTextExtraction.reset();
                    PdfPageView* shown = self->pdfPageView();
                    // The result is dropped if the query was cleared or the view now shows another
                    // document.
                    if (!self->m_pendingPDFSearch || !shown || shown->document() != document)
                        return;
                    // Copied first, because both branches below clear the pending text while the
                    // query is still needed for the signal.
                    const QString query = *self->m_pendingPDFSearch;
                    PDFSearchStatus status;
                    if (query == text) {
                        self->m_pendingPDFSearch.reset();
                        status = self->showPDFSearchMatches(*shown, document->displayed(found));
                    } else {
                        status = self->search(query);
                    }
                    Q_EMIT self->pdfSearchFinished(query, status);
                },
                BackgroundWork::Options().on(PdfRenderBudget::threads()));
        }
        // The true tells the caller that the search is still running and the counts are not final.
        return {0, 0, true};
    }
    return showPDFSearchMatches(*view, document->findString(text));
}

// Replaces the old matches, highlights the new ones and goes to the first. The status counts from
// 1, while the stored index counts from 0.
PDFSearchStatus DocumentModel::showPDFSearchMatches(PdfPageView& view, QList<PdfSelection> matches)
{
    m_pdfSearchMatches = std::move(matches);
    m_currentPDFSearchIndex.reset();
    view.setHighlightedSelections(m_pdfSearchMatches);
    if (m_pdfSearchMatches.isEmpty()) {
        view.setCurrentSelection(std::nullopt, false);
        return {};
    }
    m_currentPDFSearchIndex = 0;
    focusPDFSearchResult(0);
    return {1, int(m_pdfSearchMatches.size())};
}

void DocumentModel::focusPDFSearchResult(int index)
{
    PdfPageView* view = pdfPageView();
    // An index outside the matches is ignored, as is a call without a PDF view.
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
    // Wraps round at both ends. The remainder can be negative, so count is added before the second
    // one: with 5 matches at index 0, an offset of -1 gives 4, shown as 5 of 5, and -7 gives 3.
    const int next = ((current + offset % count) + count) % count;
    m_currentPDFSearchIndex = next;
    focusPDFSearchResult(next);
    return {next + 1, count};
}

} // namespace quillet
