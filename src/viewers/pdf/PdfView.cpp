// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewers/pdf/PdfView.h"

#include "pdf/PdfDocument.h"
#include "pdf/PdfEngine.h"
#include "pdf/PdfPage.h"
#include "pdf/PdfRenderBudget.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace quillet {

namespace {

// Pages up to this many device pixels render whole; larger ones in square tiles.
constexpr qint64 wholePageRenderPixels = 6'000'000;
// Side of a tile in device pixels; the last column and row of a page are cut to what remains.
constexpr int tileSide = 1024;

} // namespace

// Costs in the render cache are in KiB, here and in keepRender(). The limit set here is only the
// starting one: scheduleRenders() adapts it to the size of the pages near the viewport.
PdfView::PdfView(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_renderCache(int(minimumCacheBytes / 1024))
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    horizontalScrollBar()->setSingleStep(24);
    // Many requests in one turn of the event loop, such as a burst of scroll steps, become a
    // single scheduleRenders().
    m_renderTimer.setSingleShot(true);
    m_renderTimer.setInterval(0);
    connect(&m_renderTimer, &QTimer::timeout, this, [this] { scheduleRenders(); });
    // Jobs the budget refused stay in m_wanted, and nothing of this view need be running by then;
    // a release by another user of the budget gets them going again.
    connect(&PdfRenderBudget::shared(), &PdfRenderBudget::released, this, [this] {
        if (!m_wanted.empty())
            dispatchRenders();
    });
    connect(&m_selectionScrollTimer, &QTimer::timeout, this, [this] { scrollWhileSelecting(); });
    viewport()->setMouseTracking(true);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(idleTrimMs);
    // The conditions are tested when the timer fires, as jobs may have been queued or the document
    // taken away since it was started.
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        if (!m_engine || !m_wanted.empty() || !m_inFlight.isEmpty())
            return;
        // On the pool: after a long document's text extraction, the heaps the workers freed
        // take a while to hand back, and they share the main thread's.
        const std::shared_ptr<const PdfEngine> engine = m_engine;
        BackgroundWork::run(
            this, [engine] { engine->releaseIdleInstances(); }, [](PdfView*) {},
            BackgroundWork::Options().on(PdfRenderBudget::threads()));
    });
}

PdfView::~PdfView() = default;

// A window's first frame of a document shows its pages rendered rather than blank and then again
// a moment later: a text page takes a few milliseconds, about as long as the window takes to
// appear. A page that takes longer is shown blank first, as any page still rendering.
constexpr auto firstFrameWait = std::chrono::milliseconds(40);

// Passes first-frame images from the pool straight to the main thread while that waits in
// awaitFirstRenders() and cannot take callbacks. Workers append under the mutex and notify. The
// view holds the shared pointer and jobs hold weak ones, so once the first frame is over or the
// document is replaced, a job finds nothing to fill and its image comes back by the usual callback
// alone.
struct PdfView::FinishedRenders {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::pair<RenderJob, QImage>> renders;
};

// Replaces the document, or shows nothing when given null. All state that refers to the old one is
// dropped before the signals go out, so listeners such as the thumbnail strip find the new layout
// and page already in place. Renders in progress are not stopped.
void PdfView::setDocument(std::shared_ptr<PdfDocument> document)
{
    const int previousPage = m_currentPage;
    m_document = std::move(document);
    m_engine = m_document ? m_document->engine() : nullptr;
    // Part of every tile key: a render of the old document that arrives later no longer matches,
    // which is why the in-flight sets can simply be cleared.
    ++m_generation;
    m_renderCache.clear();
    m_inFlight.clear();
    m_visibleInFlight.clear();
    m_wanted.clear();
    m_pageSizeReading.reset();
    m_firstFrameRenders = m_document ? std::make_shared<FinishedRenders>() : nullptr;
    m_highlights.clear();
    m_currentSelection.reset();
    m_selecting = false;
    m_pressedLink.reset();
    m_selectionOrigin = {};
    m_backPlaces.clear();
    m_forwardPlaces.clear();
    m_detailsInFlight.clear();
    const bool hadSelection = !m_textSelection.isEmpty();
    m_textSelection = {};
    relayout();
    // Scrolling back can itself change m_currentPage through scrollContentsBy(), so the page is
    // set explicitly below and compared with the one from before the call.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    m_currentPage = m_document && m_document->pageCount() > 0 ? 0 : -1;
    Q_EMIT documentChanged();
    if (hadSelection)
        Q_EMIT textSelectionChanged();
    if (m_currentPage != previousPage)
        Q_EMIT currentPageChanged(m_currentPage);
    viewport()->update();
    m_renderTimer.start();
}

// Turning it on fits the column to the width at once; turning it off leaves the scale as it is.
void PdfView::setAutoScales(bool autoScales)
{
    if (m_autoScales == autoScales)
        return;
    m_autoScales = autoScales;
    if (m_autoScales)
        layoutDocumentView();
}

// Sets a fixed scale, held at the centre of the viewport. A caller that passes the value of
// scaleFactorForSizeToFit() gets a view that keeps fitting on resize: that value is already
// clamped, so clamping it again changes nothing and the exact comparison holds.
void PdfView::setScaleFactor(double scale)
{
    m_autoScales = false;
    m_followsSizeToFit = std::clamp(scale, minScaleFactor(), maxScaleFactor()) == scaleFactorForSizeToFit();
    applyScale(scale, QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
}

// The scale at which a whole page fits, from the tighter direction: with 900 × 700 left inside the
// gaps, a 612 × 792 page gives min(1.47, 0.88) = 0.88. Without a page, or with an empty one, the
// answer is 1, which also avoids dividing by zero.
double PdfView::scaleFactorForSizeToFit() const
{
    const PdfPage* page = currentPage();
    if (!page && m_document)
        page = m_document->page(0);
    if (!page)
        return 1;
    const QSizeF size = page->displayedSize();
    if (size.isEmpty())
        return 1;
    const double fit = std::min((viewport()->width() - 2 * pageGap) / size.width(),
                                (viewport()->height() - 2 * pageGap) / size.height());
    return std::clamp(fit, minScaleFactor(), maxScaleFactor());
}

// Steps multiply, so zoomOut() undoes zoomIn() unless a scale limit cut the step short.
void PdfView::zoomIn()
{
    setScaleFactor(m_scale * zoomStep);
}

void PdfView::zoomOut()
{
    setScaleFactor(m_scale / zoomStep);
}

PdfPage* PdfView::currentPage() const
{
    return m_document ? m_document->page(m_currentPage) : nullptr;
}

// An index out of range, -1 included, gives an empty rectangle.
QRectF PdfView::pageRect(int pageIndex) const
{
    if (pageIndex < 0 || size_t(pageIndex) >= m_pageRects.size())
        return {};
    return m_pageRects[size_t(pageIndex)];
}

// The column's top left corner in viewport coordinates. A column 600 wide in a viewport of 1000
// sits centred at x = 200; one 1400 wide, scrolled by 300, starts at -300. Subtracting this from a
// viewport point gives a column point.
QPointF PdfView::columnOrigin() const
{
    const double x = m_columnSize.width() < viewport()->width() ? (viewport()->width() - m_columnSize.width()) / 2
                                                                 : -horizontalScrollBar()->value();
    return QPointF(x, -verticalScrollBar()->value());
}

QRectF PdfView::visibleRect() const
{
    return QRectF(-columnOrigin(), QSizeF(viewport()->size()));
}

// Picks the page nearest in height, so a point in a gap or beside the column still gets a page,
// with a point that lies outside that page's bounds. Halfway between two pages the upper one wins.
// The point is unscaled and measured from the displayed page's top left. Without pages the result
// is empty, and callers test the index before using it.
PdfPageView::PagePoint PdfView::convertToPageSpace(const QPointF& viewportPoint) const
{
    if (m_pageRects.empty())
        return {};
    const QPointF column = viewportPoint - columnOrigin();
    int best = 0;
    double bestDistance = std::numeric_limits<double>::max();
    for (size_t i = 0; i < m_pageRects.size(); ++i) {
        const QRectF& rect = m_pageRects[i];
        const double distance = column.y() < rect.top() ? rect.top() - column.y()
            : column.y() > rect.bottom()                 ? column.y() - rect.bottom()
                                                         : 0;
        if (distance < bestDistance) {
            best = int(i);
            bestDistance = distance;
        }
        // Tops only grow, so later pages are further away still. The test comes after the
        // comparison because this first page below the point may be the nearest.
        if (rect.top() > column.y())
            break;
    }
    return { best, (column - m_pageRects[size_t(best)].topLeft()) / m_scale };
}

// Measured from the current page even if the centre lies on another one, as it can after
// goToPage() near the end of the column; the point is then outside the page.
PdfPageView::PagePoint PdfView::visibleCentreInPageSpace() const
{
    if (m_currentPage < 0)
        return {};
    const QPointF centre = visibleRect().center();
    return { m_currentPage, (centre - m_pageRects[size_t(m_currentPage)].topLeft()) / m_scale };
}

// Computes the page rectangles anew, in column coordinates at the current scale, or at the
// width-fitting one when auto scaling. It does not preserve the reading position: applyScale() and
// relayoutKeeping() note an anchor before calling it and scroll back afterwards.
void PdfView::relayout()
{
    m_pageRects.clear();
    m_columnSize = QSizeF();
    const int count = m_document ? m_document->pageCount() : 0;
    if (count == 0) {
        updateScrollBars();
        return;
    }
    // Past the first pages, a page not read yet takes the size of the nearest one before it (of
    // the first known one, when none before it is); the rest are read on the pool, and the
    // column laid out again once they are in.
    std::vector<std::optional<QSizeF>> known(static_cast<size_t>(count));
    std::optional<QSizeF> firstKnown;
    for (int i = 0; i < count; ++i) {
        if (PdfPage* page = i < pagesReadAtOnce ? m_document->page(i) : m_document->knownPage(i)) {
            known[size_t(i)] = page->displayedSize();
            if (!firstKnown && !known[size_t(i)]->isEmpty())
                firstKnown = known[size_t(i)];
        }
    }
    std::vector<QSizeF> sizes(static_cast<size_t>(count));
    bool estimated = false;
    // Known sizes A, ?, B, ? become A, A, B, B, and a leading unknown page starts out with A. A
    // page known to be empty keeps its own size but is not passed on as an estimate.
    QSizeF estimate = firstKnown.value_or(QSizeF());
    double widest = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        estimated = estimated || !known[i];
        sizes[i] = known[i].value_or(estimate);
        if (known[i] && !known[i]->isEmpty())
            estimate = *known[i];
        widest = std::max(widest, sizes[i].width());
    }
    m_pageSizesEstimated = estimated;
    // Fits the widest page with a gap on either side. With no width to go by, the previous scale
    // stays and nothing is divided by zero.
    if (m_autoScales && widest > 0)
        m_scale = std::clamp((viewport()->width() - 2 * pageGap) / widest, minScaleFactor(), maxScaleFactor());

    // Narrower pages are centred in this width below. After the loop, y includes the gap under the
    // last page.
    const double columnWidth = widest * m_scale + 2 * pageGap;
    double y = pageGap;
    m_pageRects.reserve(size_t(count));
    for (const QSizeF& displayed : sizes) {
        const QSizeF size = displayed * m_scale;
        m_pageRects.emplace_back(QPointF((columnWidth - size.width()) / 2, y), size);
        y += size.height() + pageGap;
    }
    m_columnSize = QSizeF(columnWidth, y);
    updateScrollBars();
}

// Replaces estimated sizes by real ones: the pool reads the page infos and the layout is then done
// again around the viewport's centre. Each paint after the first frame calls this, so it has to
// return at once when there is nothing left to begin.
void PdfView::readPageSizes()
{
    // Once per document: a page that could not be read keeps its estimate.
    if (!m_pageSizesEstimated || m_pageSizeReading.hasBegun() || !m_engine)
        return;
    const BackgroundWork::Generation::Ticket wanted = m_pageSizeReading.next();
    const std::shared_ptr<const PdfEngine> engine = m_engine;
    BackgroundWork::run(
        this,
        [engine, wanted] {
            // In steps, so a view that has moved on stops a long document's reading soon.
            constexpr int pagesPerStep = 500;
            for (int first = 0; first < engine->pageCount() && !wanted.isStale(); first += pagesPerStep)
                engine->readPageInfos(first, first + pagesPerStep);
        },
        [](PdfView* self) { self->layoutDocumentView(); }, BackgroundWork::Options().of(wanted));
}

// Rounds up so the last fraction of a pixel can be reached: a column 1500.2 high in a viewport of
// 800 scrolls to 701. A shrinking range can move the value and so run updateCurrentPage() from
// within, which is why relayout() calls this only when the rectangles and the column size are
// complete.
void PdfView::updateScrollBars()
{
    const QSize view = viewport()->size();
    verticalScrollBar()->setPageStep(view.height());
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_columnSize.height())) - view.height()));
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_columnSize.width())) - view.width()));
}

// Brings a column point under a viewport point: column y 500 at viewport y 200 needs the value
// 300. The scroll bars clamp, so near the ends, or across a column that fits, the point lands
// elsewhere.
void PdfView::scrollColumnPointTo(const QPointF& columnPoint, const QPointF& viewportPoint)
{
    horizontalScrollBar()->setValue(int(std::lround(columnPoint.x() - viewportPoint.x())));
    verticalScrollBar()->setValue(int(std::lround(columnPoint.y() - viewportPoint.y())));
}

// Zooms about a viewport point. The page point under it is looked up before relayout(), while
// rectangles and scale still belong together: 100 units down a page at scale 1 is 200 pixels down
// at scale 2, and the scroll makes up the difference.
void PdfView::applyScale(double scale, const QPointF& anchor)
{
    const PagePoint anchored = convertToPageSpace(anchor);
    m_scale = std::clamp(scale, minScaleFactor(), maxScaleFactor());
    relayout();
    if (anchored.pageIndex >= 0)
        scrollColumnPointTo(m_pageRects[size_t(anchored.pageIndex)].topLeft() + anchored.point * m_scale, anchor);
    updateCurrentPage();
    viewport()->update();
    m_renderTimer.start();
}

void PdfView::layoutDocumentView()
{
    // Keep the page at the centre where it is across a change of page sizes.
    relayoutKeeping(QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
}

void PdfView::relayoutKeeping(const QPointF& anchor)
{
    const PagePoint anchored = convertToPageSpace(anchor);
    // Copied now, since relayout() replaces the rectangles.
    const QSizeF oldSize = anchored.pageIndex >= 0 ? m_pageRects[size_t(anchored.pageIndex)].size() : QSizeF();
    const double oldScale = m_scale;
    relayout();
    if (anchored.pageIndex >= 0 && !oldSize.isEmpty()) {
        // As a fraction of the page, which survives both a new scale and a turned page.
        const QRectF rect = m_pageRects[size_t(anchored.pageIndex)];
        // Multiplying by the old scale turns the page point back into pixels, to match oldSize. On
        // a 612 × 792 page at scale 1, (306, 198) is the fraction (0.5, 0.25); once the page lies
        // turned at 792 × 612, that is (396, 153).
        const QPointF relative(anchored.point.x() * oldScale / oldSize.width(), anchored.point.y() * oldScale / oldSize.height());
        scrollColumnPointTo(rect.topLeft() + QPointF(relative.x() * rect.width(), relative.y() * rect.height()), anchor);
    }
    updateCurrentPage();
    Q_EMIT layoutChanged();
    viewport()->update();
    m_renderTimer.start();
}

void PdfView::goToPage(int pageIndex)
{
    if (!m_document || pageIndex < 0 || pageIndex >= m_document->pageCount())
        return;
    // Scrolling runs updateCurrentPage(), which would announce whichever page is at the viewport's
    // centre, and then the page asked for would be announced as a second change. The flag silences
    // it for the length of the scroll.
    m_positioning = true;
    verticalScrollBar()->setValue(int(std::lround(m_pageRects[size_t(pageIndex)].top() - pageGap)));
    m_positioning = false;
    // The page asked for is current even when the end of the column stops the scroll short.
    if (m_currentPage != pageIndex) {
        m_currentPage = pageIndex;
        Q_EMIT currentPageChanged(pageIndex);
    }
}

// Puts a point of the page, in the unscaled units convertToPageSpace() returns, at the centre of
// the viewport as far as the scroll range allows. As in goToPage(), the target becomes current
// even if another page ends up in the centre.
void PdfView::goToDestination(int pageIndex, const QPointF& pagePoint)
{
    if (!m_document || pageIndex < 0 || pageIndex >= m_document->pageCount())
        return;
    m_positioning = true;
    scrollColumnPointTo(m_pageRects[size_t(pageIndex)].topLeft() + pagePoint * m_scale,
                        QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
    m_positioning = false;
    if (m_currentPage != pageIndex) {
        m_currentPage = pageIndex;
        Q_EMIT currentPageChanged(pageIndex);
    }
}

// The current page is the one nearest the viewport's centre, or -1 without pages. Listeners hear
// of it only when it differs.
void PdfView::updateCurrentPage()
{
    if (m_positioning)
        return;
    const int page = m_pageRects.empty() ? -1
                                         : convertToPageSpace(QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0)).pageIndex;
    if (page != m_currentPage) {
        m_currentPage = page;
        Q_EMIT currentPageChanged(page);
    }
}

void PdfView::setHighlightedSelections(const QList<PdfSelection>& selections)
{
    m_highlights = selections;
    viewport()->update();
    // A search may have extracted every page's text: what that held goes once the view is idle.
    if (m_wanted.empty() && m_inFlight.isEmpty())
        m_idleTimer.start();
}

void PdfView::setCurrentSelection(const std::optional<PdfSelection>& selection, bool)
{
    // An empty selection is stored as none, so painting and scrolling need to test only the
    // optional.
    m_currentSelection = selection && !selection->isEmpty() ? selection : std::nullopt;
    viewport()->update();
}

// Scales a rectangle in page units and places it in the column: at scale 1.5, one at (100, 200)
// sized 50 × 10 lies (150, 300) from the page's corner and measures 75 × 15. An unknown page gives
// an empty rectangle.
QRectF PdfView::selectionRectInColumn(int page, const QRectF& pageSpaceRect) const
{
    const QRectF rect = pageRect(page);
    if (rect.isEmpty())
        return {};
    return QRectF(rect.topLeft() + pageSpaceRect.topLeft() * m_scale, pageSpaceRect.size() * m_scale);
}

// Leaves the scroll alone when the whole selection is already in view, so stepping through matches
// on one screen does not jump.
void PdfView::scrollSelectionToVisible()
{
    if (!m_currentSelection)
        return;
    const QRectF target = selectionRectInColumn(m_currentSelection->pageIndex(), m_currentSelection->bounds());
    if (target.isEmpty() || visibleRect().contains(target))
        return;
    scrollColumnPointTo(target.center(), QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
}

void PdfView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The top edge stays put: the viewport already has its new size while the layout is still
    // the old one, so its new centre would point at a page further down.
    if (m_autoScales)
        relayoutKeeping(QPointF(viewport()->width() / 2.0, 0));
    else if (m_followsSizeToFit)
        applyScale(scaleFactorForSizeToFit(), QPointF(viewport()->width() / 2.0, 0));
    else
        updateScrollBars();
    // A larger viewport can uncover pages even where the layout stayed the same.
    m_renderTimer.start();
}

// The offsets are not used, as painting derives its position from the scroll bars. Programmatic
// scrolls come through here as well, and m_positioning keeps them from changing the current page.
void PdfView::scrollContentsBy(int, int)
{
    updateCurrentPage();
    viewport()->update();
    m_renderTimer.start();
}

// Control and the wheel zoom about the pointer. A notch is 120 units; finer devices send less, and
// the power makes four events of 30 equal one full step. The event is accepted even without
// vertical movement, so it never scrolls while Control is down.
void PdfView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        const double steps = event->angleDelta().y() / 120.0;
        if (steps != 0) {
            // Either flag left on would let the next resize undo this zoom.
            m_autoScales = false;
            m_followsSizeToFit = false;
            applyScale(m_scale * std::pow(zoomStep, steps), event->position());
        }
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void PdfView::keyPressEvent(QKeyEvent* event)
{
    // The keys every reader has: a screen at a time, or straight to the first or last page;
    // back and forth between the places links left; copying and selecting a page's text.
    // Left and Right go on to the window's file navigation; Up and Down reach the view only
    // when the menu's previous/next items are off, and then scroll a line.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    const bool shift = modifiers == Qt::ShiftModifier;
    const bool control = modifiers == Qt::ControlModifier;
    const auto pageBy = [this](bool down) {
        verticalScrollBar()->triggerAction(down ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);
    };
    switch (event->key()) {
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        if (!plain)
            break;
        pageBy(event->key() == Qt::Key_PageDown);
        event->accept();
        return;
    case Qt::Key_Space:
        if (!plain && !shift)
            break;
        // Plain Space goes down, Shift and Space goes up.
        pageBy(plain);
        event->accept();
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (!plain && !control)
            break;
        if (m_document && m_document->pageCount() > 0)
            goToPage(event->key() == Qt::Key_Home ? 0 : m_document->pageCount() - 1);
        event->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (modifiers == Qt::AltModifier) {
            if (event->key() == Qt::Key_Left)
                goBack();
            else
                goForward();
            event->accept();
            return;
        }
        // An ignored key event goes on to the parent widget, which the base class might otherwise
        // prevent by scrolling sideways.
        event->ignore();
        return;
    case Qt::Key_C:
        // With nothing copied the key is left to the base class.
        if (control && copySelectedText()) {
            event->accept();
            return;
        }
        break;
    case Qt::Key_A:
        if (control) {
            selectAllText();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (plain && !m_textSelection.isEmpty()) {
            setTextSelection({});
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

double PdfView::devicePixelRatioForRendering() const
{
    return std::max(1.0, viewport()->devicePixelRatioF());
}

// Names a piece of a page by all that affects its pixels. keepRender() builds the key again to see
// whether a finished tile still fits, so anything new that changes the rendering has to go in here
// too. The region is in device pixels, which depend on scale and pixel ratio.
QString PdfView::tileKey(int page, const QRect& region) const
{
    return QStringLiteral("%1/%2/%3/%4/%5/%6,%7,%8,%9")
        .arg(m_generation)
        .arg(page)
        .arg(m_document->page(page)->rotation())
        .arg(m_scale, 0, 'g', 10)
        .arg(devicePixelRatioForRendering(), 0, 'g', 6)
        .arg(region.x())
        .arg(region.y())
        .arg(region.width())
        .arg(region.height());
}

// Divides a page into the regions that are cached one by one. A 612 × 792 page at scale 2 and
// pixel ratio 2 is 2448 × 3168, about 7.8 million pixels and over the limit: it gets 3 columns and
// 4 rows, the last 400 wide and 96 high. Painting, scheduling and the first-frame wait all call
// this and must see the same regions, or their keys would not meet.
std::vector<PdfView::Tile> PdfView::tilesFor(int page) const
{
    std::vector<Tile> tiles;
    const double dpr = devicePixelRatioForRendering();
    const QSizeF device = m_pageRects[size_t(page)].size() * dpr;
    const int width = std::max(1, int(std::ceil(device.width())));
    const int height = std::max(1, int(std::ceil(device.height())));
    if (qint64(width) * height <= wholePageRenderPixels) {
        const QRect whole(0, 0, width, height);
        tiles.push_back({ page, whole, tileKey(page, whole) });
        return tiles;
    }
    for (int y = 0; y < height; y += tileSide) {
        for (int x = 0; x < width; x += tileSide) {
            const QRect region(x, y, std::min(tileSide, width - x), std::min(tileSide, height - y));
            tiles.push_back({ page, region, tileKey(page, region) });
        }
    }
    return tiles;
}

// While held, scheduleRenders() queues nothing; renders already under way continue.
void PdfView::setRendersHeld(bool held)
{
    m_rendersHeld = held;
    // At once: the first page of a document waits for nothing else.
    if (!held)
        scheduleRenders();
}

// Builds the queue from scratch, so what was scrolled past before its render began is forgotten.
// Tiles already cached or in flight are left out, and the nearest pages come first.
void PdfView::scheduleRenders()
{
    m_wanted.clear();
    if (!m_document || m_pageRects.empty() || !isVisible() || m_rendersHeld)
        return;
    const QRectF visible = visibleRect();
    // One screen above and below is rendered ahead of the scroll.
    const QRectF nearby = visible.adjusted(0, -visible.height(), 0, visible.height());
    const double dpr = devicePixelRatioForRendering();
    struct Candidate {
        double distance;
        RenderJob job;
    };
    std::vector<Candidate> candidates;
    qint64 nearbyBytes = 0;
    for (size_t i = 0; i < m_pageRects.size(); ++i) {
        const QRectF& rect = m_pageRects[i];
        if (rect.top() > nearby.bottom())
            break;
        if (!rect.intersects(nearby))
            continue;
        // The missing tiles of a page in one pass: the renderer decodes the page's images for
        // every pass, however small the region.
        Candidate candidate{std::numeric_limits<double>::max(), RenderJob{int(i), QRect(), {}, false}};
        for (Tile& tile : tilesFor(int(i))) {
            // Regions are in device pixels and the column is not: at pixel ratio 2, a tile at x =
            // 1024 lies 512 into the page.
            const QRectF area(rect.topLeft() + QPointF(tile.region.topLeft()) / dpr, QSizeF(tile.region.size()) / dpr);
            if (!area.intersects(nearby))
                continue;
            // Counted before the cache test, because the cache limit below has to hold all nearby
            // tiles, not just the missing ones.
            nearbyBytes += qint64(tile.region.width()) * tile.region.height() * 4;
            if (m_renderCache.contains(tile.key) || m_inFlight.contains(tile.key))
                continue;
            const double distance = area.intersects(visible) ? 0 : std::abs(area.center().y() - visible.center().y());
            candidate.distance = std::min(candidate.distance, distance);
            // The bounding rectangle may also cover tiles that are not missing; only those listed
            // in the job are cut out of the result.
            candidate.job.region |= tile.region;
            candidate.job.tiles.push_back(std::move(tile));
        }
        candidate.job.visible = candidate.distance == 0;
        if (!candidate.job.tiles.empty())
            candidates.push_back(std::move(candidate));
    }
    // The cache keeps what is on screen and rendered ahead, with a little room for the way back;
    // what lies further away is the first to go.
    m_renderCache.setMaxCost(int(std::clamp(nearbyBytes * 5 / 4, minimumCacheBytes, maximumCacheBytes) / 1024));
    // Visible pages all have distance 0, and the stable sort keeps them in reading order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    for (Candidate& candidate : candidates)
        m_wanted.push_back(std::move(candidate.job));
    dispatchRenders();
}

// Starts queued jobs from the front until the queue is empty or the budget refuses. A refused job
// stays first in line and is tried again on the next release, finished render or schedule.
void PdfView::dispatchRenders()
{
    PdfRenderBudget& budget = PdfRenderBudget::shared();
    while (!m_wanted.empty()) {
        // Until a document's first frame, the pages ahead of the scroll wait for the visible
        // ones, which would otherwise share the cores and the poppler documents with them.
        if (m_firstFrameRenders && !m_wanted.front().visible && !m_visibleInFlight.isEmpty())
            return;
        const qint64 cost = PdfRenderBudget::costOf(m_wanted.front().region.size());
        if (!budget.tryReserve(cost))
            return;
        RenderJob job = std::move(m_wanted.front());
        m_wanted.erase(m_wanted.begin());
        // Marked before the job starts, so that a pass made meanwhile does not queue the same
        // tiles again.
        for (const Tile& tile : job.tiles) {
            m_inFlight.insert(tile.key);
            if (job.visible)
                m_visibleInFlight.insert(tile.key);
        }
        m_idleTimer.stop();
        // Engine, rotation and resolution are fixed here on the main thread; the worker reads
        // nothing from the view, which may change or disappear while it renders.
        const std::shared_ptr<const PdfEngine> engine = m_engine;
        const int rotation = m_document->page(job.page)->rotation();
        // Page units are 72 to the inch: scale 1.5 at pixel ratio 2 renders at 216 dpi.
        const double dpi = 72 * m_scale * devicePixelRatioForRendering();
        std::weak_ptr<FinishedRenders> firstFrame = m_firstFrameRenders;
        // Back even once the view is gone, to give the reservation back.
        BackgroundWork::run(
            this,
            [engine, job, rotation, dpi, firstFrame] {
                QImage image = engine->renderRegion(job.page, rotation, dpi, job.region);
                // Succeeds only while the first frame is still awaited. The image is returned
                // below all the same; if awaitFirstRenders() has kept it by then, keepRender()
                // finds its tiles cached and adds nothing.
                if (const std::shared_ptr<FinishedRenders> waiting = firstFrame.lock()) {
                    const std::lock_guard lock(waiting->mutex);
                    waiting->renders.emplace_back(job, image);
                    waiting->arrived.notify_all();
                }
                return image;
            },
            [job, cost](PdfView* self, const QImage& image) {
                if (self)
                    self->finishRender(job, image);
                PdfRenderBudget::shared().release(cost);
            },
            BackgroundWork::Options().on(PdfRenderBudget::threads()).handedBackEvenWhenGone());
    }
    // The queue is empty here as well, since the loop ended without returning.
    if (m_inFlight.isEmpty())
        m_idleTimer.start();
}

void PdfView::finishRender(const RenderJob& job, const QImage& image)
{
    if (keepRender(job, image))
        viewport()->update();
    dispatchRenders();
}

// Cuts a finished render into its tiles and caches those that still fit, reporting whether any was
// added. The in-flight marks go in any case, even for a failed or outdated render; otherwise those
// tiles would never be asked for again.
bool PdfView::keepRender(const RenderJob& job, const QImage& image)
{
    for (const Tile& tile : job.tiles) {
        m_inFlight.remove(tile.key);
        m_visibleInFlight.remove(tile.key);
    }
    // A render for another document, zoom or rotation no longer has a place; one the first frame
    // already took is there.
    const bool current = m_document && job.page < m_document->pageCount();
    bool added = false;
    for (const Tile& tile : job.tiles) {
        // The order matters: tileKey() looks up the page, so the document and page index are
        // checked first.
        if (!current || image.isNull() || tileKey(tile.page, tile.region) != tile.key || m_renderCache.contains(tile.key))
            continue;
        // Tile regions count from the page's corner, the image from the job's. For a job starting
        // at x = 1024, the tile at 2048 is copied from 1024.
        QImage piece = tile.region == job.region ? image : image.copy(tile.region.translated(-job.region.topLeft()));
        const int cost = int(std::max<qint64>(1, piece.sizeInBytes() / 1024));
        // The cache takes ownership and deletes the image when it is evicted.
        m_renderCache.insert(tile.key, new QImage(std::move(piece)), cost);
        added = true;
    }
    return added;
}

// Holds up the first paint of a document briefly so that its pages appear rendered. It waits only
// if every missing visible tile is in flight; otherwise it returns with m_firstFrameRenders still
// set, and a later paint tries again. Once past that test, it does not wait again for this
// document.
void PdfView::awaitFirstRenders()
{
    if (!m_firstFrameRenders || !m_document)
        return;
    // The visible tiles still missing; waited for only once they are all being rendered.
    const QRectF visible = visibleRect();
    const double dpr = devicePixelRatioForRendering();
    QSet<QString> missing;
    for (size_t i = 0; i < m_pageRects.size() && m_pageRects[i].top() <= visible.bottom(); ++i) {
        const QRectF& rect = m_pageRects[i];
        if (!rect.intersects(visible))
            continue;
        for (const Tile& tile : tilesFor(int(i))) {
            const QRectF area(rect.topLeft() + QPointF(tile.region.topLeft()) / dpr, QSizeF(tile.region.size()) / dpr);
            if (!area.intersects(visible) || m_renderCache.contains(tile.key))
                continue;
            if (!m_inFlight.contains(tile.key))
                return;
            missing.insert(tile.key);
        }
    }
    // Clearing the member ends the first-frame phase: paintEvent() may begin its other reading,
    // and pages ahead of the scroll no longer hold back in dispatchRenders().
    const std::shared_ptr<FinishedRenders> finished = std::exchange(m_firstFrameRenders, nullptr);
    if (missing.isEmpty())
        return;
    std::vector<std::pair<RenderJob, QImage>> renders;
    {
        std::unique_lock lock(finished->mutex);
        // The condition is tested before any waiting, so images that have already arrived count.
        // On a timeout the paint goes ahead with what is there.
        finished->arrived.wait_for(lock, firstFrameWait, [&] {
            for (const auto& [job, image] : finished->renders)
                for (const Tile& tile : job.tiles)
                    missing.remove(tile.key);
            return missing.isEmpty();
        });
        // Taken out under the lock, so that the copying and caching below do not keep the workers
        // waiting.
        renders = std::move(finished->renders);
    }
    for (const auto& [job, image] : renders)
        keepRender(job, image);
}

// Paints from the cache and never renders itself. Everything after the translation is in column
// coordinates, so page rectangles can be used as they are. On each page the layers go from the
// shadow, the white sheet and the tiles to the highlights, the text selection and the current
// selection.
void PdfView::paintEvent(QPaintEvent* event)
{
    awaitFirstRenders();
    // After the first frame: reading the other pages' sizes, texts and links would slow its
    // renders down.
    if (!m_firstFrameRenders) {
        readPageSizes();
        readVisiblePageDetails();
    }
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Mid));
    if (!m_document)
        return;
    const QPointF origin = columnOrigin();
    const QRectF visible = visibleRect();
    const double dpr = devicePixelRatioForRendering();
    painter.translate(origin);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    bool missing = false;
    for (size_t i = 0; i < m_pageRects.size(); ++i) {
        const QRectF& rect = m_pageRects[i];
        if (rect.top() > visible.bottom())
            break;
        if (!rect.intersects(visible))
            continue;
        painter.fillRect(rect.translated(1, 2), QColor(0, 0, 0, 60));
        // This is what shows wherever a tile is still missing.
        painter.fillRect(rect, Qt::white);
        for (const Tile& tile : tilesFor(int(i))) {
            const QRectF area(rect.topLeft() + QPointF(tile.region.topLeft()) / dpr, QSizeF(tile.region.size()) / dpr);
            if (!area.intersects(visible))
                continue;
            // Looking a tile up also marks it as recently used, so what is on screen is evicted
            // last.
            if (const QImage* image = m_renderCache.object(tile.key))
                painter.drawImage(area, *image);
            else
                missing = true;
        }
        for (const PdfSelection& selection : m_highlights) {
            if (selection.pageIndex() != int(i))
                continue;
            for (const QRectF& r : selection.rects())
                painter.fillRect(selectionRectInColumn(int(i), r), QColor(255, 214, 0, 90));
        }
        paintTextSelection(painter, int(i));
        if (m_currentSelection && m_currentSelection->pageIndex() == int(i)) {
            painter.setPen(QPen(QColor(230, 140, 0), 1.5));
            painter.setBrush(QColor(255, 170, 0, 110));
            for (const QRectF& r : m_currentSelection->rects())
                painter.drawRect(selectionRectInColumn(int(i), r).adjusted(-1, -1, 1, 1));
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::NoBrush);
        }
    }
    // Needed when tiles were evicted or never scheduled. With jobs queued or running,
    // finishRender() brings the next repaint.
    if (missing && m_wanted.empty() && m_inFlight.isEmpty())
        m_renderTimer.start();
}

} // namespace quillet
