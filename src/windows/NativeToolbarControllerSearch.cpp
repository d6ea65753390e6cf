// SPDX-License-Identifier: GPL-3.0-or-later
// The toolbar's PDF search: the field, its debounce, Return and the arrows, the counter, and the
// reset when another file is selected.

#include "windows/NativeToolbarController.h"

#include "model/DocumentModel.h"
#include "platform/SymbolIcon.h"
#include "windows/ViewerWindow.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QToolButton>

namespace quillet {

// Runs the PDF search from the toolbar field to the counter. Typing stores the trimmed text and
// restarts the m_pendingSearch timer, while Return, the step keys and leaving the field stop the
// timer and act at once. New queries go to the model through performSearch, and all answers,
// immediate or reported later by pdfSearchFinished, end in updateSearchStatus. m_lastSearchQuery
// ties it together: it tells a repeated query from a new one and a current answer from a stale
// one.
QWidget* NativeToolbarController::makeSearchItem()
{
    auto* field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("搜索 PDF"));
    field->setAccessibleName(QStringLiteral("搜索"));
    // The clear button's icon is looked up in the icon theme, which takes milliseconds: it is
    // added when the field first has text, the first moment it would show.
    connect(field, &QLineEdit::textChanged, field, [field](const QString& text) {
        if (!text.isEmpty())
            field->setClearButtonEnabled(true);
    });
    field->setFixedWidth(150);
    // textEdited reports the user's edits but not clear() called from code, so resetSearch can
    // empty the field without setting off a search.
    connect(field, &QLineEdit::textEdited, this, &NativeToolbarController::controlTextDidChange);
    connect(field, &QLineEdit::returnPressed, this, &NativeToolbarController::searchFieldReturnPressed);
    // Emitted on losing focus and also on Return, after returnPressed. By then stepSearch has
    // recorded the text, so runSearch finds nothing new to do.
    connect(field, &QLineEdit::editingFinished, this, &NativeToolbarController::runSearch);
    field->installEventFilter(this);
    m_searchField = field;
    return field;
}

QWidget* NativeToolbarController::makeSearchNavigationItem()
{
    auto* stack = new QWidget;
    // The width is the sum of the parts: 38 for the label, two arrows of 20 and two gaps of 2 make
    // 82.
    stack->setFixedSize(82, 32);
    stack->setAccessibleName(QStringLiteral("搜索结果"));
    auto* layout = new QHBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* label = new QLabel;
    styleLabel(label, 11, LabelColor::secondary);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedWidth(38);
    m_searchResultLabel = label;
    m_previousSearchButton = button(QStringLiteral("chevron.up"), 15, QStringLiteral("上一个搜索结果"));
    m_nextSearchButton = button(QStringLiteral("chevron.down"), 15, QStringLiteral("下一个搜索结果"));
    for (QToolButton* arrow : {m_previousSearchButton.data(), m_nextSearchButton.data()}) {
        arrow->setFixedSize(20, 24);
        arrow->setAccessibleName(arrow->toolTip());
    }
    connect(m_previousSearchButton, &QToolButton::clicked, this, &NativeToolbarController::showPreviousSearchResult);
    connect(m_nextSearchButton, &QToolButton::clicked, this, &NativeToolbarController::showNextSearchResult);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addWidget(m_previousSearchButton, 0, Qt::AlignVCenter);
    layout->addWidget(m_nextSearchButton, 0, Qt::AlignVCenter);
    // Called once label and arrows exist, so they start out blank and disabled.
    updateSearchStatus({}, false);
    return stack;
}

void NativeToolbarController::performSearch(const QString& query)
{
    // Otherwise the timer could still fire for older text and replace this search.
    m_pendingSearch.stop();
    // Recorded for an empty query too; runSearch, stepSearch and the pdfSearchFinished handler
    // compare against it.
    m_lastSearchQuery = query;
    const PDFSearchStatus status = m_document ? m_document->search(query) : PDFSearchStatus{};
    updateSearchStatus(status, !query.isEmpty());
}

void NativeToolbarController::followSearchesOf(DocumentModel* document)
{
    if (m_searchesFollowed == document)
        return;
    // The old model is let go before the new one is connected, so a single document feeds the
    // counter. A null document just ends the connection.
    disconnect(m_searchFinished);
    m_searchesFollowed = document;
    if (!document)
        return;
    // If "ab" is still running when "abc" is searched, the answer for "ab" no longer matches
    // m_lastSearchQuery and is dropped. An answer arriving when no search is pending is dropped as
    // well.
    m_searchFinished = connect(document, &DocumentModel::pdfSearchFinished, this,
                               [this](const QString& query, PDFSearchStatus status) {
                                   // Only while the field still holds what was searched for.
                                   if (m_currentSearchStatus.pending && query == m_lastSearchQuery)
                                       updateSearchStatus(status, true);
                               });
}

void NativeToolbarController::updateSearchStatus(PDFSearchStatus status, bool hasQuery)
{
    m_currentSearchStatus = status;
    if (m_searchResultLabel) {
        // Pending is tested first, since a running search may have a total of 0 and would
        // otherwise be announced as having no results. Finished searches read like 3/12, and
        // without a query the label is blank.
        if (status.pending)
            m_searchResultLabel->setText(QStringLiteral("正在搜索…"));
        else if (hasQuery && status.total == 0)
            m_searchResultLabel->setText(QStringLiteral("无结果"));
        else if (status.total > 0)
            m_searchResultLabel->setText(QString::number(status.current) + QLatin1Char('/') + QString::number(status.total));
        else
            m_searchResultLabel->clear();
    }
    for (QToolButton* arrow : {m_previousSearchButton.data(), m_nextSearchButton.data()})
        if (arrow)
            arrow->setEnabled(status.total > 0);
}

void NativeToolbarController::controlTextDidChange()
{
    m_pendingSearch.stop();
    const QString text = m_searchField ? m_searchField->text().trimmed() : QString();
    // The text is trimmed, so a field holding just spaces counts as empty.
    if (text.isEmpty()) {
        // Clearing the field clears the highlights and the counter at once.
        performSearch(QString());
        return;
    }
    m_pendingSearchText = text;
    // Stopped above and started anew here, so the delay counts from the latest edit.
    m_pendingSearch.start();
}

void NativeToolbarController::runSearch()
{
    m_pendingSearch.stop();
    const QString text = m_searchField ? m_searchField->text().trimmed() : QString();
    // Leaving the field with text that was already searched does not search again.
    if (text != m_lastSearchQuery)
        performSearch(text);
}

void NativeToolbarController::searchFieldReturnPressed()
{
    stepSearch(1);
}

void NativeToolbarController::stepSearch(int offset)
{
    m_pendingSearch.stop();
    const QString text = m_searchField ? m_searchField->text().trimmed() : QString();
    // Unchanged text with results moves through them: at 3/12, an offset of 1 asks for the next
    // one. Changed text, or a search without results so far, starts a search instead, and the
    // offset is then ignored.
    if (text == m_lastSearchQuery && m_currentSearchStatus.total > 0) {
        const PDFSearchStatus status = m_document ? m_document->moveToPDFSearchResult(offset) : PDFSearchStatus{};
        updateSearchStatus(status, true);
        return;
    }
    performSearch(text);
}

void NativeToolbarController::addSearchStepKeys()
{
    // The keys of the desktop's readers, wherever the focus is in the window; on the window
    // itself, so they work while a narrow toolbar has given the search field up.
    const auto add = [this](QList<QKeySequence> keys, int offset) {
        auto* action = new QAction(m_window);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, offset] {
            const std::optional<OpenFile> selected = m_document ? m_document->selectedFile() : std::nullopt;
            // The shortcuts exist for the whole window, so images and an empty field are turned
            // away here.
            if (selected && selected->kind == DocKind::pdf && m_searchField && !m_searchField->text().trimmed().isEmpty())
                stepSearch(offset);
        });
        // The action has to be added to a widget for its shortcuts to work.
        m_window->addAction(action);
    };
    add({QKeySequence(Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::Key_G)}, 1);
    add({QKeySequence(Qt::SHIFT | Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)}, -1);
}

void NativeToolbarController::showPreviousSearchResult()
{
    // The arrows step through the last search's results without looking at the field, unlike
    // stepSearch, which first checks whether the text has changed.
    const PDFSearchStatus status = m_document ? m_document->moveToPDFSearchResult(-1) : PDFSearchStatus{};
    updateSearchStatus(status, true);
}

void NativeToolbarController::showNextSearchResult()
{
    const PDFSearchStatus status = m_document ? m_document->moveToPDFSearchResult(1) : PDFSearchStatus{};
    updateSearchStatus(status, true);
}

void NativeToolbarController::focusSearch()
{
    if (!m_document || !m_window || !m_searchField)
        return;
    const std::optional<OpenFile> selected = m_document->selectedFile();
    if (!selected || selected->kind != DocKind::pdf)
        return;
    m_searchField->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old query lets typing replace it.
    m_searchField->selectAll();
}

void NativeToolbarController::searchFieldEscapePressed()
{
    if (!m_searchField)
        return;
    if (!m_searchField->text().isEmpty()) {
        m_searchField->clear();
        // clear() does not emit textEdited, so the handler is called by hand to drop the
        // highlights and the counter. A second Escape then finds the field empty and moves the
        // focus.
        controlTextDidChange();
        return;
    }
    // An empty field gives the keys back to the pages.
    if (auto* window = qobject_cast<ViewerWindow*>(m_window.data()))
        if (QWidget* pages = window->pageView())
            pages->setFocus(Qt::OtherFocusReason);
}

void NativeToolbarController::resetSearch()
{
    const std::optional<OpenFile> selected = m_document->selectedFile();
    const bool pdf = selected && selected->kind == DocKind::pdf;
    if (m_searchField) {
        // Done on each call, before the comparison below, so the field's state is right even when
        // the file has not changed.
        m_searchField->setEnabled(pdf);
        m_searchField->setPlaceholderText(pdf ? QStringLiteral("搜索 PDF") : QStringLiteral("仅 PDF 可搜索"));
        m_searchField->setToolTip(pdf ? QStringLiteral("搜索 PDF 文字") : QStringLiteral("图片不支持文字搜索"));
    }
    if (QAction* search = m_items.value(searchIdentifier))
        search->setEnabled(pdf);

    const std::optional<QUrl> url = selected ? std::optional(selected->url) : std::nullopt;
    // The same PDF as before keeps its query and counter.
    if (url == m_searchDocumentURL)
        return;
    m_pendingSearch.stop();
    if (m_searchField)
        m_searchField->clear();
    // An image is stored as no address, so going from a PDF to an image and back starts with an
    // empty field.
    m_searchDocumentURL = pdf ? url : std::nullopt;
    // If the old query stayed, the same word typed for the new file would count as already
    // searched and runSearch would skip it.
    m_lastSearchQuery.clear();
    // The empty status is not pending, so a late answer for the previous file is ignored.
    updateSearchStatus({}, false);
}

} // namespace quillet
