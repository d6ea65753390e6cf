// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/DocumentModel.h"

#include "markup/ImageCanvas.h"
#include "imageio/DesktopThumbnailCache.h"
#include "imageio/ImageLoading.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfEngine.h"
#include "pdf/PdfPage.h"
#include "pdf/PdfPageView.h"
#include "platform/BackgroundWork.h"

#include <QFileInfo>
#include <QLocale>
#include <memory>

namespace quillet {

namespace {

// Used in two places: as the square bounds makeThumbnail shrinks an image to, and as the size
// asked of the image loader when there is no cache class size to aim for.
constexpr int imageThumbnailPixelSize = 320;
// Doubles as a pixel limit: makeThumbnail rounds it to 180 × 220 and compares the finished image's
// width and height with that.
const QSizeF pdfThumbnailSize(180, 220); // points

struct MadeThumbnail {
    QImage image;
    bool shareable = true; // false for what must not leave the window: an encrypted PDF's page
};

// The PDF the window has already opened, with its first page's rotation, so the thumbnail
// job parses nothing again.
struct OpenedPdf {
    // Shared ownership keeps the engine alive for the job even if the model drops its document
    // meanwhile.
    std::shared_ptr<const PdfEngine> engine;
    // Means something only when `engine` is set; the two are filled in together.
    int rotation = 0;
    // Or the file still being read, whose engine is waited for here.
    std::optional<std::shared_future<std::shared_ptr<PdfDocument>>> reading;
};

// Made at `pixels` (the longer side) when given, so the desktop's cache gets entries of its class
// size; otherwise at the window's size.
MadeThumbnail decodeThumbnail(const OpenFile& file, const QByteArray& pdfPassword, OpenedPdf opened, int pixels)
{
    switch (file.kind) {
    case DocKind::pdf: {
        // Waiting blocks the pool thread running the job, not the caller of requestThumbnail. A
        // reading that ends in null leaves `engine` empty, so the code below opens the file
        // itself.
        if (!opened.engine && opened.reading) {
            if (const std::shared_ptr<PdfDocument> document = opened.reading->get())
                opened = {document->engine(), document->engine()->pageInfo(0).rotation, {}};
        }
        if (!opened.engine) {
            const std::shared_ptr<PdfDocument> document = PdfDocument::open(file.url, pdfPassword);
            const PdfPage* page = document ? document->page(0) : nullptr;
            // Covers both a document that did not open and one without a first page. Marked
            // unshareable, so nothing is stored for it.
            if (!page)
                return {QImage(), false};
            // `document` ends with this block; the engine pointer copied here is what the
            // rendering below relies on.
            opened = {document->engine(), page->rotation(), {}};
        }
        const QSizeF size = pixels > 0 ? QSizeF(pixels, pixels) : pdfThumbnailSize;
        return {opened.engine->thumbnail(0, opened.rotation, size), !opened.engine->isEncrypted()};
    }
    case DocKind::image:
        return {ImageLoading::loadThumbnail(file.url, pixels > 0 ? pixels : imageThumbnailPixelSize)};
    case DocKind::none: break;
    }
    return {};
}

// Runs on a pool thread; touches nothing of the model. The desktop's thumbnail cache is asked
// first (unless `fromFile`) and told about every thumbnail made here that may be shared.
QImage makeThumbnail(const OpenFile& file, bool fromFile, const QByteArray& pdfPassword, const OpenedPdf& opened)
{
    // Stops before the desktop's cache is consulted, as there is nothing to decode for this kind.
    if (file.kind == DocKind::none)
        return {};
    const QSize bounds = file.kind == DocKind::pdf ? pdfThumbnailSize.toSize()
                                                   : QSize(imageThumbnailPixelSize, imageThumbnailPixelSize);
    // Without a source the cache is neither read nor written, and `classPixels` stays 0, so the
    // thumbnail is made at the window's size.
    const std::optional<DesktopThumbnailCache::Source> source = DesktopThumbnailCache::source(file.url);
    // `fromFile` skips only the lookup. The fresh thumbnail is still stored below.
    if (source && !fromFile) {
        if (QImage cached = DesktopThumbnailCache::find(*source, bounds); !cached.isNull())
            return cached;
    }
    const int classPixels = source ? DesktopThumbnailCache::classPixels(bounds) : 0;
    const MadeThumbnail thumbnail = decodeThumbnail(file, pdfPassword, opened, classPixels);
    if (source && thumbnail.shareable && classPixels > 0)
        DesktopThumbnailCache::store(*source, thumbnail.image, classPixels);
    // Done after storing, so the cache keeps the class-sized picture while the window gets a
    // smaller one: 512 × 384 within 320 × 320 becomes 320 × 240. A picture already within bounds
    // is never enlarged.
    if (thumbnail.image.width() > bounds.width() || thumbnail.image.height() > bounds.height())
        return thumbnail.image.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return thumbnail.image;
}

} // namespace

// Starts at most one job per URL at a time. Everything the job needs is copied out of the model
// here; the job returns an image, and the completion callback alone writes it back to the model.
void DocumentModel::requestThumbnail(const OpenFile& file)
{
    if (m_thumbnailCache.contains(file.url) || m_thumbnailRequests.contains(file.url))
        return;
    m_thumbnailRequests.insert(file.url);
    // Removing the mark also reads it, so one rewrite makes one request bypass the desktop's
    // cache.
    const bool fromFile = m_rewrittenThumbnailURLs.remove(file.url);
    const QByteArray pdfPassword = m_pdfPasswords.value(file.url);
    OpenedPdf opened;
    // An open document wins over a pending reading. If it has no first page, `opened` stays empty
    // and the job opens the file itself.
    if (const std::shared_ptr<PdfDocument> document = m_pdfDocumentCache.value(file.url)) {
        if (const PdfPage* page = document->page(0))
            opened = {document->engine(), page->rotation(), {}};
    } else if (m_pdfReadings.contains(file.url)) {
        opened.reading = m_pdfReadings.value(file.url);
    }
    BackgroundWork::run(
        this, [file, fromFile, pdfPassword, opened] { return makeThumbnail(file, fromFile, pdfPassword, opened); },
        [file](DocumentModel* self, const QImage& thumbnail) {
            // Cleared whatever the outcome, so a file whose thumbnail came back null can be
            // requested again.
            self->m_thumbnailRequests.remove(file.url);
            // Matched by id, not URL: an entry closed during the job, or the same URL listed again
            // under another id, does not receive this result.
            const bool stillOpen = std::any_of(self->m_openFiles.cbegin(), self->m_openFiles.cend(),
                                               [&file](const OpenFile& entry) { return entry.id == file.id; });
            if (stillOpen && !thumbnail.isNull())
                self->setThumbnail(file.url, thumbnail);
        });
}

// Builds the rows in a fixed order: name, size, then page count or pixel dimensions. A value that
// cannot be had leaves its row out. Row ids are new on every call, so they cannot match rows
// between calls.
QList<FileInfo> DocumentModel::fileInfo() const
{
    const std::optional<OpenFile> file = selectedFile();
    if (!file)
        return {};
    QList<FileInfo> rows;
    rows.append(FileInfo{QUuid::createUuid(), QStringLiteral("名称"), QFileInfo(file->url.path()).fileName()});

    const QFileInfo attributes(file->url.toLocalFile());
    if (file->url.isLocalFile() && attributes.exists() && attributes.isFile()) {
        // SI units with one decimal: 1,500,000 bytes reads as 1.5 MB, with the locale's decimal
        // separator.
        rows.append(FileInfo{QUuid::createUuid(), QStringLiteral("大小"),
                             QLocale().formattedDataSize(attributes.size(), 1, QLocale::DataSizeSIFormat)});
    }

    if (file->kind == DocKind::pdf) {
        if (const auto* view = pdfPageView()) {
            if (const std::shared_ptr<PdfDocument> document = view->document())
                rows.append(FileInfo{QUuid::createUuid(), QStringLiteral("页数"),
                                     QString::number(document->pageCount()) + QStringLiteral(" 页")});
        }
    } else if (file->kind == DocKind::image) {
        if (const auto* canvas = imageCanvas()) {
            const QImage image = canvas->image();
            // When the canvas holds a tiled image, its size is the one reported, not that of
            // `image`.
            const QSize size = canvas->tiledImage() ? canvas->tiledImage()->size() : image.size();
            if (!size.isEmpty())
                rows.append(FileInfo{QUuid::createUuid(), QStringLiteral("尺寸"),
                                     QString::number(size.width()) + QStringLiteral(" × ")
                                         + QString::number(size.height()) + QStringLiteral(" 像素")});
        }
    }
    return rows;
}

} // namespace quillet
