// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paints pages on a printer (any paged device): each PDF page rendered at the printer's
// resolution (at most maximumDpi), an image as it would be saved, each fitted into the printable
// area and centred. Runs on the printing job's thread, with copies of what it prints; the
// device is painted from that thread alone.

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <atomic>
#include <functional>
#include <memory>

class QPagedPaintDevice;

namespace quillet {

class PdfEngine;

namespace PagePrinter {

// Beyond this a page gains nothing a printer puts on paper, and only costs memory and time.
constexpr double maximumDpi = 600;
// Pages are rendered in bands of this many rows, so a page at a high resolution needs little
// memory at once.
constexpr int bandRows = 1024;

struct Control {
    std::atomic<bool> stopRequested = false;
    // After each page, with the number printed so far.
    std::function<void(int printed)> onPagePrinted;
    // Called instead of ending normally when stopped (the printer's abort).
    std::function<void()> abort;
};

enum class Outcome { printed, stopped, failed };

// `content` scaled to fit `area` whole, centred in it.
QRectF fittedRect(QSizeF content, const QRectF& area);

// The document's pages (counted from 0), one sheet each, as the document shows them now
// (`documentData` holds its rotations), rendered at the printer's resolution up to `dpiLimit`.
Outcome printPdfPages(QPagedPaintDevice& device, const QByteArray& documentData, const QByteArray& password,
                      const QList<int>& pages, Control& control, double dpiLimit = maximumDpi);
// One sheet with the image.
Outcome printImage(QPagedPaintDevice& device, const QImage& image, Control& control);

} // namespace PagePrinter

} // namespace quillet
