// SPDX-License-Identifier: GPL-3.0-or-later
// The page view under the pointer: selecting text, copying it, following links and going back
// to the places they left.

#include "platform/BackgroundWork.h"
#include "viewers/pdf/PdfView.h"

#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "platform/DesktopServices.h"
#include "platform/SystemColors.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QThreadPool>
#include <QToolTip>

namespace quillet {

namespace {

// Bounds both the back and the forward list; rememberPlace drops the oldest entry once a list
// grows past it.
constexpr size_t maximumPlaces = 100;
// With the 60 pixel limit in scrollWhileSelecting, one step per interval scrolls at most about
// 2000 pixels a second.
constexpr int selectionScrollIntervalMs = 30;

// The keypad flag is masked out because Qt may set it beside the real modifiers. The rest must
// equal Control alone, so Ctrl+Shift+C does not match.
bool isPlainControl(const QKeyEvent* event)
{
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

// Masking the keypad flag matters for the arrows: on macOS Qt reports them as keypad keys, and a
// plain comparison would miss Alt+Left there.
bool isPlainAlt(const QKeyEvent* event)
{
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
}

} // namespace

// Finds the page through convertToPageSpace, then undoes its rotation, because text and link areas
// are matched in unrotated page space. Callers must test for a negative pageIndex before using the
// point.
PdfPageView::PagePoint PdfView::unrotatedPagePoint(const QPointF& viewportPoint) const
{
    PagePoint at = convertToPageSpace(viewportPoint);
    const PdfPage* page = m_document ? m_document->page(at.pageIndex) : nullptr;
    if (!page)
        return {};
    at.point = pdfDisplayTransform(page->bounds().size(), page->rotation()).inverted().map(at.point);
    return at;
}

// The way back from unrotatedPagePoint: the rectangle is rotated as the page is displayed, then
// selectionRectInColumn places it in the column.
QRectF PdfView::columnRectOfUnrotated(int pageIndex, const QRectF& rect) const
{
    const PdfPage* page = m_document ? m_document->page(pageIndex) : nullptr;
    if (!page)
        return {};
    return selectionRectInColumn(pageIndex, pdfDisplayTransform(page->bounds().size(), page->rotation()).mapRect(rect));
}

// --- selection --------------------------------------------------------------------------

void PdfView::setTextSelection(const PdfTextSelection& selection)
{
    // Pointer moves within one character yield the same selection again; returning here spares a
    // repaint and a signal for each of them.
    if (m_textSelection == selection)
        return;
    m_textSelection = selection;
    viewport()->update();
    Q_EMIT textSelectionChanged();
}

// Pages without selected text add no piece, so they leave no blank line: a selection over pages 2
// to 4 with nothing on page 3 gives two pieces joined by one newline. The text of each page in the
// range is fetched in this call, so a long selection can take a while.
QString PdfView::selectedText() const
{
    if (!m_document || m_textSelection.isEmpty())
        return {};
    QStringList pieces;
    for (int page = m_textSelection.start().pageIndex; page <= m_textSelection.end().pageIndex; ++page) {
        const PdfPageText text = m_document->pageText(page);
        if (const std::optional<std::pair<int, int>> range = m_textSelection.rangeOnPage(page, int(text.text.size()))) {
            const QString piece = PdfTextLayout::text(text, range->first, range->second);
            if (!piece.isEmpty())
                pieces.append(piece);
        }
    }
    return pieces.join(QLatin1Char('\n')).trimmed();
}

bool PdfView::copySelectedText()
{
    const QString text = selectedText();
    // With nothing to copy the clipboard keeps what it held.
    if (text.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(text);
    return true;
}

// Selects the current page only, not the whole document, from offset 0 to the length of its text.
void PdfView::selectAllText()
{
    if (!m_document || m_currentPage < 0)
        return;
    const PdfPageText text = m_document->pageText(m_currentPage);
    setTextSelection(PdfTextSelection({m_currentPage, 0}, {m_currentPage, int(text.text.size())}));
}

void PdfView::paintTextSelection(QPainter& painter, int page)
{
    // Pages outside the selection leave before their text is fetched, so painting them costs no
    // extraction. Past this line m_document is used unchecked, so the caller must have one.
    if (m_textSelection.isEmpty() || page < m_textSelection.start().pageIndex || page > m_textSelection.end().pageIndex)
        return;
    const PdfPageText text = m_document->pageText(page);
    const std::optional<std::pair<int, int>> range = m_textSelection.rangeOnPage(page, int(text.text.size()));
    if (!range)
        return;
    QColor colour = SystemColors::accent();
    // 80 of 255, a little under a third opaque, so the page stays readable beneath the fill.
    colour.setAlpha(80);
    for (const QRectF& rect : PdfTextLayout::rects(text, range->first, range->second))
        painter.fillRect(columnRectOfUnrotated(page, rect), colour);
}

// Begins a selection or arms a link. The click count sets the unit, the range under the pointer
// becomes m_selectionOrigin, and extendSelectionTo later grows from that origin until the button
// is released.
void PdfView::pressAt(const QPointF& viewportPoint, Qt::KeyboardModifiers modifiers)
{
    const PagePoint at = unrotatedPagePoint(viewportPoint);
    if (at.pageIndex < 0)
        return;
    // A second and third press close by in time and place pick a word, then a line.
    const bool again = m_lastPress.isValid() && m_lastPress.elapsed() < QApplication::doubleClickInterval()
        && (viewportPoint - m_pressPoint).manhattanLength() < QApplication::startDragDistance();
    // Counts 1, 2, 3 and then stays at 3, so a fourth quick press still picks a line. The test
    // above needs the previous press's time and place, so both are overwritten only after this.
    m_clickCount = again ? std::min(3, m_clickCount + 1) : 1;
    m_lastPress.start();
    m_pressPoint = viewportPoint;
    m_lastDragPoint = viewportPoint;
    // Read now if the pool has not yet: a click follows a link however soon it comes.
    m_document->links(at.pageIndex);
    // linkAt sees only links already read, hence the call before it. Only a first press arms a
    // link; later ones in a series select text.
    m_pressedLink = m_clickCount == 1 ? linkAt(viewportPoint) : std::nullopt;

    const PdfPageText text = m_document->pageText(at.pageIndex);
    const int page = at.pageIndex;
    m_selecting = true;
    // Shift extends from the existing anchor: the origin collapses to that single position. With
    // the anchor at 10, a Shift press at 4 selects 4 to 10, and one at 25 selects 10 to 25.
    if (m_clickCount == 1 && (modifiers & Qt::ShiftModifier) && !m_textSelection.isEmpty()) {
        m_selectionUnit = SelectionUnit::character;
        m_selectionOrigin = PdfTextSelection(m_textSelection.anchor(), m_textSelection.anchor());
        extendSelectionTo(viewportPoint);
        return;
    }
    std::pair<int, int> range;
    switch (m_clickCount) {
    case 1: {
        m_selectionUnit = SelectionUnit::character;
        const int caret = PdfTextLayout::caretAt(text, at.point);
        // Both ends are equal, so a plain click leaves a selection with no extent and replaces the
        // earlier one.
        range = {caret, caret};
        break;
    }
    case 2:
        m_selectionUnit = SelectionUnit::word;
        range = PdfTextLayout::wordAt(text, at.point);
        break;
    default:
        m_selectionUnit = SelectionUnit::line;
        range = PdfTextLayout::lineAt(text, at.point);
        break;
    }
    m_selectionOrigin = PdfTextSelection({page, range.first}, {page, range.second});
    setTextSelection(m_selectionOrigin);
}

// Finds the character, word or line under the point and joins it to m_selectionOrigin. The origin
// itself is never changed here, so a drag can turn round and shrink again.
void PdfView::extendSelectionTo(const QPointF& viewportPoint)
{
    const PagePoint at = unrotatedPagePoint(viewportPoint);
    if (at.pageIndex < 0 || m_selectionOrigin.anchor().pageIndex < 0)
        return;
    const PdfPageText text = m_document->pageText(at.pageIndex);
    std::pair<int, int> range;
    switch (m_selectionUnit) {
    case SelectionUnit::character: {
        const int caret = PdfTextLayout::caretAt(text, at.point);
        range = {caret, caret};
        break;
    }
    case SelectionUnit::word:
        range = PdfTextLayout::wordAt(text, at.point);
        break;
    case SelectionUnit::line:
        range = PdfTextLayout::lineAt(text, at.point);
        break;
    }
    // Grown by whole words or lines, the first one picked stays selected whichever way it grows.
    const PdfTextPosition first{at.pageIndex, range.first};
    const PdfTextPosition last{at.pageIndex, range.second};
    // Take a word at 10 to 15 as the origin. Dragging back to a word at 3 to 7 anchors at 15 and
    // reaches to 3; dragging on to one at 20 to 24 anchors at 10 and reaches to 24. Inside the
    // first word, std::max keeps the end at 15.
    if (first < m_selectionOrigin.start())
        setTextSelection(PdfTextSelection(m_selectionOrigin.end(), first));
    else
        setTextSelection(PdfTextSelection(m_selectionOrigin.start(), std::max(last, m_selectionOrigin.end())));
}

// One step of scrolling for a drag held above or below the viewport. It works from
// m_lastDragPoint, so the selection grows even while the pointer rests, and it stops the timer
// once the drag ends or the pointer is level with the viewport again.
void PdfView::scrollWhileSelecting()
{
    const double y = m_lastDragPoint.y();
    // Negative above, positive below, 0 within. In a viewport 600 high, y = -25 gives -25 and y =
    // 700 gives 100, which is then limited to 60. A pointer off to the side only gives 0, so there
    // is no sideways scrolling.
    const double beyond = y < 0 ? y : y > viewport()->height() ? y - viewport()->height() : 0;
    if (!m_selecting || beyond == 0) {
        m_selectionScrollTimer.stop();
        return;
    }
    verticalScrollBar()->setValue(verticalScrollBar()->value() + int(std::clamp(beyond, -60.0, 60.0)));
    // Runs after the scroll, so the same spot on the viewport's edge now lies over newly shown
    // text.
    extendSelectionTo(QPointF(m_lastDragPoint.x(), std::clamp(y, 0.0, double(viewport()->height()))));
}

// --- links ------------------------------------------------------------------------------

std::optional<PdfLink> PdfView::linkAt(const QPointF& viewportPoint) const
{
    const PagePoint at = unrotatedPagePoint(viewportPoint);
    // The page found may be just the nearest one, so a point in the gap or margin must be ruled
    // out before its links are looked at.
    if (at.pageIndex < 0 || !pageRect(at.pageIndex).translated(columnOrigin()).contains(viewportPoint))
        return std::nullopt;
    // Asks only for what has been read already, which keeps this cheap enough for each pointer
    // move. Until readVisiblePageDetails or a press has read the page, it reports no link.
    const std::optional<QList<PdfLink>> links = m_document->knownLinks(at.pageIndex);
    if (!links)
        return std::nullopt;
    // The last one drawn is on top.
    for (auto link = links->crbegin(); link != links->crend(); ++link) {
        // The topmost link holding the point decides alone: if its address cannot be opened, a
        // link beneath it is not offered instead.
        if (!link->area.contains(at.point))
            continue;
        // An address the desktop will not open is no link at all.
        if (!link->destination && !openableLinkURL(link->uri))
            return std::nullopt;
        return *link;
    }
    return std::nullopt;
}

QString PdfView::toolTipAt(const QPointF& viewportPoint) const
{
    const std::optional<PdfLink> link = linkAt(viewportPoint);
    // Links into the document have no address to show, so they get no tip.
    if (!link || link->destination)
        return {};
    const std::optional<QUrl> url = openableLinkURL(link->uri);
    return url ? url->toDisplayString() : QString();
}

void PdfView::activateLink(const PdfLink& link)
{
    // A destination wins over an address when a link has both. An address that openableLinkURL
    // rejects does nothing.
    if (link.destination) {
        goToLinkDestination(*link.destination);
        return;
    }
    if (const std::optional<QUrl> url = openableLinkURL(link.uri))
        DesktopServices::shared().openURL(*url);
}

void PdfView::updatePointer(const QPointF& viewportPoint)
{
    // Remembered so that readVisiblePageDetails can choose the cursor again once the page's links
    // and text arrive, without waiting for the pointer to move.
    m_pointer = viewportPoint;
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (m_document && !m_selecting) {
        const PagePoint at = unrotatedPagePoint(viewportPoint);
        const bool onPage = at.pageIndex >= 0 && pageRect(at.pageIndex).translated(columnOrigin()).contains(viewportPoint);
        if (onPage && linkAt(viewportPoint)) {
            shape = Qt::PointingHandCursor;
        } else if (onPage) {
            // Text not read yet leaves the arrow; extracting it here would stall pointer movement.
            const std::optional<PdfPageText> text = m_document->knownPageText(at.pageIndex);
            if (text && PdfTextLayout::isOnText(*text, at.point))
                shape = Qt::IBeamCursor;
        }
    } else if (m_selecting) {
        shape = Qt::IBeamCursor;
    }
    if (viewport()->cursor().shape() != shape)
        viewport()->setCursor(shape);
}

namespace {

// One thread: spread over every core, each page's extraction left a heap of its own grown, and on
// the render threads it held back the sharp renders of the first pages.
QThreadPool& pageDetailThreads()
{
    struct DetailThreads : QThreadPool {
        DetailThreads() { setMaxThreadCount(1); }
    };
    // Created on first use and shared by all views, so their pages queue for the same single
    // thread.
    static DetailThreads pool;
    return pool;
}

} // namespace

void PdfView::readVisiblePageDetails()
{
    if (!m_document)
        return;
    const QRectF visible = visibleRect();
    // Page rectangles run from top to bottom, so the loop can end at the first page below the
    // visible part.
    for (size_t i = 0; i < m_pageRects.size() && m_pageRects[i].top() <= visible.bottom(); ++i) {
        const int page = int(i);
        if (!m_pageRects[i].intersects(visible) || m_detailsInFlight.contains(page))
            continue;
        if (m_document->knownLinks(page) && m_document->knownPageText(page))
            continue;
        // Marked before the work starts, so calls made while it runs do not queue the same page
        // again.
        m_detailsInFlight.insert(page);
        // The task holds its own reference, so the document outlives a switch to another one in
        // the meantime.
        const std::shared_ptr<PdfDocument> document = m_document;
        const quint64 generation = m_generation;
        BackgroundWork::run(
            this,
            [document, page] {
                // The results are dropped on purpose: the calls are made so that knownLinks and
                // knownPageText can answer afterwards. The main thread makes the same calls in
                // pressAt, so both methods must bear use from two threads.
                document->links(page);
                document->pageText(page);
            },
            [page, generation](PdfView* self) {
                // A result of an earlier generation must not clear the mark of a page that has the
                // same index in the current one.
                if (self->m_generation != generation)
                    return;
                self->m_detailsInFlight.remove(page);
                if (self->m_pointer)
                    self->updatePointer(*self->m_pointer);
            },
            BackgroundWork::Options().on(pageDetailThreads()));
    }
}

// --- places -----------------------------------------------------------------------------

void PdfView::rememberPlace(std::vector<Place>& into)
{
    // Stores the centre of the view in page space rather than scroll bar values, so a place still
    // holds after a zoom.
    const PagePoint centre = visibleCentreInPageSpace();
    if (centre.pageIndex < 0)
        return;
    into.push_back({centre.pageIndex, centre.point});
    if (into.size() > maximumPlaces)
        into.erase(into.begin());
}

void PdfView::goToPlace(const Place& place)
{
    goToDestination(place.pageIndex, place.point);
}

void PdfView::goToLinkDestination(const PdfDestination& destination)
{
    const PdfPage* page = m_document ? m_document->page(destination.pageIndex) : nullptr;
    if (!page)
        return;
    // Must come before any scrolling, or the target would be remembered instead of the place being
    // left. A new jump also starts a new branch, so the forward places go. An unknown page has
    // returned above with both lists untouched.
    rememberPlace(m_backPlaces);
    m_forwardPlaces.clear();
    if (!destination.top && !destination.left) {
        goToPage(destination.pageIndex);
        return;
    }
    // The destination's point goes to the view's top left, as far as the column lets it.
    const QPointF shown = pdfDisplayTransform(page->bounds().size(), page->rotation())
                              .map(QPointF(destination.left.value_or(0), destination.top.value_or(0)));
    const QRectF rect = pageRect(destination.pageIndex);
    // Scroll bar changes reach the view at once, so the flag has to surround both of them.
    m_positioning = true;
    // With the page at 1000, the point 100 down it and a scale of 1.5, the value is 1000 + 150 -
    // 12 = 1138, which leaves a gap's width above the point. The scroll bar limits the value to
    // its range, so near the column's end the point shows lower down.
    verticalScrollBar()->setValue(int(std::lround(rect.top() + shown.y() * m_scale - pageGap)));
    if (destination.left)
        horizontalScrollBar()->setValue(int(std::lround(rect.left() + shown.x() * m_scale - pageGap)));
    m_positioning = false;
    // Set outright, because a short last page may never reach the top of the view. The signal goes
    // out only on a change.
    if (m_currentPage != destination.pageIndex) {
        m_currentPage = destination.pageIndex;
        Q_EMIT currentPageChanged(m_currentPage);
    }
}

// Moves one place between the lists. After jumps from A to B to C, going back from C shows B,
// leaves A in the back list and puts C in the forward one. Unlike a new jump, this keeps the
// forward places.
bool PdfView::goBack()
{
    if (m_backPlaces.empty())
        return false;
    // A copy, since pop_back ends the life of the element.
    const Place place = m_backPlaces.back();
    m_backPlaces.pop_back();
    rememberPlace(m_forwardPlaces);
    goToPlace(place);
    return true;
}

bool PdfView::goForward()
{
    if (m_forwardPlaces.empty())
        return false;
    const Place place = m_forwardPlaces.back();
    m_forwardPlaces.pop_back();
    rememberPlace(m_backPlaces);
    goToPlace(place);
    return true;
}

// --- events -----------------------------------------------------------------------------

bool PdfView::event(QEvent* event)
{
    // Ahead of the menus' shortcuts: copying and selecting all are the pages' own while they have
    // the keys.
    if (event->type() == QEvent::ShortcutOverride && m_document) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Without selected text Ctrl+C is not claimed, so a shortcut elsewhere can still have it.
        const bool copy = isPlainControl(key) && key->key() == Qt::Key_C && !m_textSelection.isEmpty();
        const bool all = isPlainControl(key) && key->key() == Qt::Key_A;
        const bool history = isPlainAlt(key) && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right);
        if (copy || all || history) {
            // Accepting the override makes Qt deliver the key to this view as an ordinary key
            // press instead of triggering the shortcut.
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool PdfView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    // Forgetting the pointer keeps a page reading that finishes later from setting a cursor for a
    // place the pointer has left.
    if (event->type() == QEvent::Leave)
        m_pointer.reset();
    return QAbstractScrollArea::viewportEvent(event);
}

void PdfView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_document) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    pressAt(event->position(), event->modifiers());
    event->accept();
}

// Qt sends this in place of the second press, so without forwarding it pressAt would never count
// to two.
void PdfView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click: counted with the others.
    mousePressEvent(event);
}

void PdfView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_selecting) {
        updatePointer(event->position());
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    m_lastDragPoint = event->position();
    if (m_pressedLink) {
        // A slight tremble still counts as a click on the link, so nothing is selected until the
        // drag distance is reached.
        if ((event->position() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
            return;
        // Dragged off: a selection after all, not a click on the link.
        m_pressedLink.reset();
    }
    extendSelectionTo(event->position());
    // An active timer is left running; restarting it on each move would keep putting off its next
    // step.
    if (!viewport()->rect().contains(event->position().toPoint()) && !m_selectionScrollTimer.isActive()) {
        m_selectionScrollTimer.setInterval(selectionScrollIntervalMs);
        m_selectionScrollTimer.start();
    }
    updatePointer(event->position());
    event->accept();
}

void PdfView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_selecting) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    // Cleared before updatePointer below, which would otherwise keep the text cursor instead of
    // choosing one for what lies under the pointer.
    m_selecting = false;
    m_selectionScrollTimer.stop();
    // A link still armed here was not dragged off, so this is a click. It is taken out of the
    // member before being followed, and the empty selection the press left is cleared.
    if (const std::optional<PdfLink> link = std::exchange(m_pressedLink, std::nullopt)) {
        setTextSelection({});
        activateLink(*link);
    }
    updatePointer(event->position());
    event->accept();
}

} // namespace quillet
