// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/PagePrinter.h"

#include "pdf/PdfDocument.h"
#include "pdf/PdfEngine.h"
#include "pdf/PdfPage.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace quillet::PagePrinter {

namespace {
// The printable area in the painter's coordinates, which start at its top-left corner.
QRectF printableArea(const QPagedPaintDevice& device)
{
    const QRect area = device.pageLayout().paintRectPixels(device.logicalDpiX());
    return QRectF(QPointF(0, 0), QSizeF(area.size()));
}

// Ends the painting begun by either print function. On a stop, abort runs while the painter is
// still active, and the outcome is `stopped` whatever end() returns.
Outcome finish(QPainter& painter, Control& control, bool stopped)
{
    if (stopped && control.abort)
        control.abort();
    const bool ended = painter.end();
    if (stopped)
        return Outcome::stopped;
    return ended ? Outcome::printed : Outcome::failed;
}
} // namespace

// An empty content or area gives a null rectangle, which printPdfPages tests for. Otherwise the
// tighter side decides: 600 × 800 in an area of 3000 × 3000 becomes 2250 × 3000, starting 375 from
// the left.
QRectF fittedRect(QSizeF content, const QRectF& area)
{
    if (content.isEmpty() || area.isEmpty())
        return {};
    const QSizeF size = content.scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

Outcome printPdfPages(QPagedPaintDevice& device, const QByteArray& documentData, const QByteArray& password,
                      const QList<int>& pages, Control& control, double dpiLimit)
{
    const std::shared_ptr<PdfDocument> document = PdfDocument::fromData(documentData, password);
    if (!document || pages.isEmpty())
        return Outcome::failed;
    const std::shared_ptr<const PdfEngine> engine = document->engine();
    QPainter painter;
    if (!painter.begin(&device))
        return Outcome::failed;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = printableArea(device);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // Polled before each page and again before each band, so a stop waits for at most the band
        // being rendered.
        if (control.stopRequested)
            return finish(painter, control, true);
        // The painter starts on the first sheet, so a new one is asked for only from the second
        // page on.
        if (i > 0 && !device.newPage())
            return finish(painter, control, false);
        const PdfPage* page = document->page(pages[i]);
        if (!page)
            return finish(painter, control, false);
        const QSizeF points = page->displayedSize();
        const QRectF target = fittedRect(points, area);
        if (target.isEmpty())
            return finish(painter, control, false);
        // As many pixels as the printer has where the page goes, up to the limit.
        const double dpi = std::min(72.0 * target.width() / points.width(), dpiLimit);
        // A page of 612 × 792 points on a target 5100 wide gives 72 × 5100 / 612 = 600 dpi, thus
        // 5100 × 6600 pixels. Rounding up keeps a fractional last row or column.
        const QSize pixels(int(std::ceil(points.width() * dpi / 72)), int(std::ceil(points.height() * dpi / 72)));
        // Device units per rendered row. It is 1 in the example above, but with a limit of 300 dpi
        // the page has only 3300 rows and each covers 2 units, so the band at row 1024 is painted
        // 2048 below the target's top.
        const double scaleY = target.height() / pixels.height();
        for (int top = 0; top < pixels.height(); top += bandRows) {
            if (control.stopRequested)
                return finish(painter, control, true);
            // The last band takes what is left: 6600 rows make six bands of 1024 and one of 456.
            const int rows = std::min(bandRows, pixels.height() - top);
            const QImage band = engine->renderRegion(pages[i], page->rotation(), dpi, QRect(0, top, pixels.width(), rows));
            if (band.isNull())
                return finish(painter, control, false);
            painter.drawImage(QRectF(target.left(), target.top() + top * scaleY, target.width(), rows * scaleY), band);
        }
        // Reported once all bands of the page are painted, as a count of pages done and not as the
        // page's index in the document.
        if (control.onPagePrinted)
            control.onPagePrinted(int(i + 1));
    }
    return finish(painter, control, false);
}

Outcome printImage(QPagedPaintDevice& device, const QImage& image, Control& control)
{
    // Checked before begin(), so a null image never starts a job on the device.
    if (image.isNull())
        return Outcome::failed;
    QPainter painter;
    if (!painter.begin(&device))
        return Outcome::failed;
    if (control.stopRequested)
        return finish(painter, control, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Only the proportions of the image's size matter here, since fittedRect scales it up or down
    // to the printable area.
    painter.drawImage(fittedRect(image.deviceIndependentSize(), printableArea(device)), image);
    if (control.onPagePrinted)
        control.onPagePrinted(1);
    return finish(painter, control, false);
}

} // namespace quillet::PagePrinter
