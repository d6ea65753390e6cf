// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewers/pdf/PdfThumbnailStrip.h"

#include "platform/BackgroundWork.h"
#include "platform/SystemColors.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfEngine.h"
#include "pdf/PdfPage.h"
#include "pdf/PdfRenderBudget.h"
#include "viewers/pdf/PdfView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPaintEvent>
#include <QScopeGuard>
#include <QScrollBar>

namespace quillet {

namespace {

// Draws a column of page thumbnails and fills it in as renders come back. Painting only reads the
// image cache; scrolling, resizing, a new layout or an absent image starts a timer, which runs a
// pass that reserves from the shared render budget and sends visible pages to the pool. Finished
// images return to the strip, enter the cache and cause a repaint. What ties these steps together
// is a key made of generation, page, rotation and pixel ratio: a result whose key no longer
// matches is dropped.
constexpr qint64 cacheBytes = 8LL * 1024 * 1024;
constexpr int sideMargin = 12;

} // namespace

// Cache costs are counted in KiB, so the limit is 8192. A 100 × 130 thumbnail at four bytes a
// pixel is 52,000 bytes and costs 50.
PdfThumbnailStrip::PdfThumbnailStrip(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_cache(int(cacheBytes / 1024))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click moves the pages and leaves the keys with them; the strip takes the keys by Tab only.
    setFocusPolicy(Qt::TabFocus);
    verticalScrollBar()->setSingleStep(24);
    setMinimumWidth(int(thumbnailSize.width()) + 2 * sideMargin);
    QPalette background = viewport()->palette();
    background.setColor(QPalette::Window, SystemColors::controlBackground());
    viewport()->setPalette(background);
    viewport()->setAutoFillBackground(true);
    // With a zero interval, several requests in one turn of the event loop collapse into one pass,
    // as start() merely restarts a pending timer.
    m_renderTimer.setSingleShot(true);
    m_renderTimer.setInterval(0);
    connect(&m_renderTimer, &QTimer::timeout, this, [this] { renderVisible(); });
    // renderVisible() stops when the budget refuses it; this signal is what takes it up again.
    connect(&PdfRenderBudget::shared(), &PdfRenderBudget::released, this, [this] {
        if (m_document && isVisible())
            m_renderTimer.start();
    });
}

void PdfThumbnailStrip::setPdfView(PdfView* view)
{
    if (m_view == view)
        return;
    // Without this, the view bound before would go on resetting and scrolling the strip.
    for (const QMetaObject::Connection& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_view = view;
    if (view) {
        m_connections.append(connect(view, &PdfView::documentChanged, this, [this] { reset(); }));
        m_connections.append(connect(view, &PdfView::layoutChanged, this, [this] {
            viewport()->update();
            m_renderTimer.start();
        }));
        m_connections.append(connect(view, &PdfView::currentPageChanged, this, [this] {
            scrollToCurrentPage();
            viewport()->update();
        }));
        m_connections.append(connect(view, &QObject::destroyed, this, [this] {
            m_view = nullptr;
            reset();
        }));
    }
    reset();
}

// Starts over for the view's present document, or for none. Raising the generation changes every
// key, so renders still running for the old document are not cached when they arrive. The scroll
// range is set before the scrolling because a scroll bar clamps values to its range.
void PdfThumbnailStrip::reset()
{
    m_document = m_view ? m_view->document() : nullptr;
    ++m_generation;
    m_cache.clear();
    m_inFlight.clear();
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    scrollToCurrentPage();
    viewport()->update();
    m_renderTimer.start();
}

int PdfThumbnailStrip::pageCount() const
{
    return m_document ? m_document->pageCount() : 0;
}

// Cells repeat every 130 + 18 + 10 = 158 pixels: page 0 starts at y = 10, page 1 at 168. The
// rectangle is 148 high, so the gap belongs to no cell.
QRect PdfThumbnailStrip::cellRect(int pageIndex) const
{
    const int cellHeight = int(thumbnailSize.height()) + labelHeight + cellSpacing;
    const int x = std::max(sideMargin, (viewport()->width() - int(thumbnailSize.width())) / 2);
    return QRect(x, cellSpacing + pageIndex * cellHeight, int(thumbnailSize.width()), cellHeight - cellSpacing);
}

// The division finds the candidate and the contains test turns away gaps and side margins: y = 160
// divides to page 0, whose cell ends at 157, so the result is -1.
int PdfThumbnailStrip::pageAt(const QPoint& viewportPoint) const
{
    const QPoint point = viewportPoint + QPoint(0, verticalScrollBar()->value());
    const int cellHeight = int(thumbnailSize.height()) + labelHeight + cellSpacing;
    const int page = (point.y() - cellSpacing) / cellHeight;
    if (point.y() < cellSpacing || page >= pageCount() || !cellRect(page).contains(point))
        return -1;
    return page;
}

// Fits the page as displayed into the thumbnail box and centres it: a 792 × 612 page becomes about
// 100 × 77, with 26 free above and below. A page without a size gives an empty rectangle. Needs a
// document.
QRectF PdfThumbnailStrip::imageRect(int page) const
{
    const QRect cell = cellRect(page);
    const QSizeF shown = m_document->page(page)->displayedSize();
    if (shown.isEmpty())
        return {};
    const QSizeF fitted = shown.scaled(thumbnailSize, Qt::KeepAspectRatio);
    return QRectF(cell.left() + (thumbnailSize.width() - fitted.width()) / 2,
                  cell.top() + (thumbnailSize.height() - fitted.height()) / 2, fitted.width(), fitted.height());
}

// Holds all that changes the picture, so turning a page or moving to a screen of another pixel
// ratio misses the cache instead of showing an outdated image.
QString PdfThumbnailStrip::keyFor(int page) const
{
    return QStringLiteral("%1/%2/%3/%4")
        .arg(m_generation)
        .arg(page)
        .arg(m_document->page(page)->rotation())
        .arg(viewport()->devicePixelRatioF());
}

void PdfThumbnailStrip::updateScrollBars()
{
    const int total = pageCount() > 0 ? cellRect(pageCount() - 1).bottom() + cellSpacing : 0;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
}

// Moves only as far as needed to bring the cell to the nearer edge. With a viewport 400 high at
// scroll 0, page 3 ends at 631, so the value becomes 631 + 10 - 400 = 241.
void PdfThumbnailStrip::scrollToCurrentPage()
{
    const int current = m_view ? m_view->currentPageIndex() : -1;
    if (current < 0 || current >= pageCount())
        return;
    const QRect cell = cellRect(current);
    const int top = verticalScrollBar()->value();
    if (cell.top() < top)
        verticalScrollBar()->setValue(cell.top() - cellSpacing);
    else if (cell.bottom() > top + viewport()->height())
        verticalScrollBar()->setValue(cell.bottom() + cellSpacing - viewport()->height());
}

void PdfThumbnailStrip::renderVisible()
{
    if (!m_document || !isVisible())
        return;
    const int top = verticalScrollBar()->value();
    const QRect visible(0, top, viewport()->width(), viewport()->height());
    // The worker gets this shared pointer and plain values, so it touches neither the strip nor
    // the document while it renders.
    const std::shared_ptr<const PdfEngine> engine = m_document->engine();
    const double dpr = viewport()->devicePixelRatioF();
    for (int page = 0; page < pageCount(); ++page) {
        const QRect cell = cellRect(page);
        if (cell.top() > visible.bottom())
            break;
        if (!cell.intersects(visible))
            continue;
        const QString key = keyFor(page);
        if (m_cache.contains(key) || m_inFlight.contains(key))
            continue;
        const PdfPage* pdfPage = m_document->page(page);
        const QSizeF shown = pdfPage->displayedSize();
        if (shown.isEmpty())
            continue;
        const double scale = std::min(thumbnailSize.width() / shown.width(), thumbnailSize.height() / shown.height());
        // A 612 × 792 page has scale 100 / 612 = 0.163; at pixel ratio 2 that is 23.5 dpi, or
        // about 200 × 259 pixels.
        const double dpi = 72 * scale * dpr;
        const int rotation = pdfPage->rotation();
        // Each thumbnail decodes the page's images at full size, like a page render.
        const qint64 cost = PdfRenderBudget::costOf((shown * scale * dpr).toSize());
        // Leaves the whole pass, not just this page: the pages further down wait for the budget
        // too.
        if (!PdfRenderBudget::shared().tryReserve(cost, PdfRenderBudget::Priority::thumbnail))
            return;
        m_inFlight.insert(key);
        // Back even once the strip is gone, to give the reservation back.
        BackgroundWork::run(
            this, [engine, page, rotation, dpi] { return engine->render(page, rotation, dpi, dpi); },
            [page, key, cost](PdfThumbnailStrip* self, const QImage& image) {
                // Runs on every way out of this callback, including the early return for a strip
                // that is gone.
                const auto release = qScopeGuard([cost] { PdfRenderBudget::shared().release(cost); });
                if (!self)
                    return;
                self->m_inFlight.remove(key);
                // The document and page range are tested first because keyFor() looks up the page.
                if (self->m_document && page < self->pageCount() && self->keyFor(page) == key && !image.isNull()) {
                    // The cache owns the new image and deletes it on eviction. The cost is at
                    // least 1, so a tiny image still counts.
                    self->m_cache.insert(key, new QImage(image), int(std::max<qint64>(1, image.sizeInBytes() / 1024)));
                    self->viewport()->update();
                }
                self->m_renderTimer.start();
            },
            BackgroundWork::Options().on(PdfRenderBudget::threads()).handedBackEvenWhenGone());
    }
}

void PdfThumbnailStrip::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), SystemColors::controlBackground());
    if (!m_document)
        return;
    const int top = verticalScrollBar()->value();
    painter.translate(0, -top);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect visible(0, top, viewport()->width(), viewport()->height());
    const int current = m_view ? m_view->currentPageIndex() : -1;
    bool missing = false;
    for (int page = 0; page < pageCount(); ++page) {
        const QRect cell = cellRect(page);
        if (cell.top() > visible.bottom())
            break;
        if (!cell.intersects(visible))
            continue;
        const QRectF image = imageRect(page);
        // Drawn before the page and 4 pixels larger on each side; the white page then covers all
        // but a frame.
        if (page == current) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(SystemColors::accent());
            painter.drawRoundedRect(image.adjusted(-4, -4, 4, 4), 4, 4);
        }
        painter.fillRect(image, Qt::white);
        if (const QImage* rendered = m_cache.object(keyFor(page)))
            painter.drawImage(image, *rendered);
        else
            missing = true;
        if (page != current) {
            // A white page on the white strip shows only by its outline.
            QColor outline = SystemColors::secondaryLabel();
            outline.setAlphaF(0.5);
            painter.setPen(QPen(outline, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(image.adjusted(-0.5, -0.5, 0.5, 0.5));
        }
        painter.setPen(page == current ? SystemColors::accent() : SystemColors::secondaryLabel());
        painter.drawText(QRect(cell.left(), cell.top() + int(thumbnailSize.height()), cell.width(), labelHeight),
                         Qt::AlignCenter, QString::number(page + 1));
    }
    // While renders are in flight, each one starts the timer itself when it comes back.
    if (missing && m_inFlight.isEmpty())
        m_renderTimer.start();
}

void PdfThumbnailStrip::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    m_renderTimer.start();
}

// The offsets are not needed, as painting and rendering read the scroll bar's value.
void PdfThumbnailStrip::scrollContentsBy(int, int)
{
    viewport()->update();
    m_renderTimer.start();
}

void PdfThumbnailStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_view)
        return QAbstractScrollArea::mousePressEvent(event);
    const int page = pageAt(event->position().toPoint());
    if (page >= 0)
        m_view->goToPage(page);
    // The keys go to the view even when the click hit no cell.
    m_view->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void PdfThumbnailStrip::keyPressEvent(QKeyEvent* event)
{
    // Some platforms report arrow keys with the keypad modifier, so it does not count.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (m_view && plain && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        const int current = std::max(0, m_view->currentPageIndex());
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow; goToPage() then refuses page 0 of an empty document.
        const int target = std::clamp(current + (event->key() == Qt::Key_Down ? 1 : -1), 0, std::max(0, pageCount() - 1));
        m_view->goToPage(target);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

} // namespace quillet
