// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/PDFImageExporter.h"

#include "platform/ParallelFor.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfEngine.h"
#include "pdf/PdfPage.h"
#include "platform/AtomicFile.h"
#include "platform/BackgroundWork.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <QThreadPool>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace quillet::PDFImageExporter {

namespace {

// Drops only the last suffix, so "Report.v2.pdf" gives "Report.v2".
QString baseNameOf(const QUrl& sourceURL)
{
    return QFileInfo(sourceURL.fileName()).completeBaseName();
}

} // namespace

// The extension alone picks the encoder, in any letter case; anything but png, jpg or jpeg is
// refused before any encoding starts.
EncodedImage encodeImage(const QImage& image, const QString& extension, double dpi)
{
    const QString ext = extension.toLower();
    QByteArray format;
    if (ext == QLatin1String("png"))
        format = "png";
    else if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        format = "jpeg";
    else
        return ImageWritingError::unsupported(extension);

    // Setting the resolution on a copy leaves the caller's image as it was.
    QImage output = image;
    if (dpi > 0) {
        // Qt stores resolution in dots per metre: 300 dpi / 0.0254 rounds to 11811.
        const int dotsPerMeter = int(std::lround(dpi / 0.0254));
        output.setDotsPerMeterX(dotsPerMeter);
        output.setDotsPerMeterY(dotsPerMeter);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.canWrite())
        return ImageWritingError::noEncoder();
    if (format == "jpeg") {
        writer.setQuality(95);
        // JPEG has no alpha channel, so the image is made opaque before writing.
        if (output.hasAlphaChannel())
            output = output.convertToFormat(QImage::Format_RGB32);
    }
    if (!writer.write(output))
        return ImageWritingError::noEncoder();
    return bytes;
}

std::variant<QSize, PDFImageExportError> pixelSize(const QSizeF& bounds, int rotation, int pageNumber, double dpi)
{
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    if (!(bounds.width() > 0) || !(bounds.height() > 0) || !(dpi > 0))
        return PDFImageExportError::invalidPageSize(pageNumber);
    // A quarter turn swaps the sides: 612 × 792 points rotated by 90 is measured as 792 × 612.
    const QSizeF shown = normalizedPdfRotation(rotation) % 180 == 0 ? bounds : bounds.transposed();
    // PDF sizes are in points, 72 to the inch. At 300 dpi, 612 × 792 points become 2550 × 3300
    // pixels.
    const double scale = dpi / 72;
    double width = std::round(shown.width() * scale);
    double height = std::round(shown.height() * scale);
    // Compared while still doubles, so a huge page is refused before the conversion to int below
    // could overflow.
    if (width > maxPixelsPerSide || height > maxPixelsPerSide)
        return PDFImageExportError::pageTooLarge(pageNumber);
    // A very thin page may round to 0 pixels; it still gets one.
    width = std::max(width, 1.0);
    height = std::max(height, 1.0);
    // Both sides can pass and the area still be too large: 12,000 × 9,000 is 108 million pixels.
    if (width * height > double(maxPixelCount))
        return PDFImageExportError::pageTooLarge(pageNumber);
    return QSize(int(width), int(height));
}

std::variant<QImage, PDFImageExportError> render(const PdfPage& page, int pageNumber, double dpi)
{
    const auto size = pixelSize(page.bounds().size(), page.rotation(), pageNumber, dpi);
    if (const auto* error = std::get_if<PDFImageExportError>(&size))
        return *error;
    const QSize pixels = std::get<QSize>(size);
    // The resolutions are worked back from the rounded pixels: 595 points at 300 dpi round to 2479
    // pixels, which asks for about 299.98 dpi.
    const QSizeF shown = page.displayedSize();
    // Separate x and y resolutions aim the engine at the exact size.
    const QImage rendered = page.render(pixels.width() * 72.0 / shown.width(), pixels.height() * 72.0 / shown.height());
    if (rendered.isNull())
        return PDFImageExportError::renderingFailed(pageNumber);
    if (rendered.size() == pixels)
        return rendered;

    // The engine's bitmap missed the wanted size, so it is stretched over a white image of exactly
    // that size.
    QImage exact(pixels, QImage::Format_ARGB32_Premultiplied);
    if (exact.isNull())
        return PDFImageExportError::renderingFailed(pageNumber);
    exact.fill(Qt::white);
    QPainter painter(&exact);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), rendered);
    // Ended before the return so that no painter is still active on the image being handed over.
    painter.end();
    return exact;
}

// Exports hold their threads for as long as they run, many of them waiting for the page before
// theirs to be written; on the global pool that left nothing for the short parallel work Qt's
// own painting hands it, and the window stopped repainting (and hearing "停止") until the
// export ended.
QThreadPool& exportThreads()
{
    // startExport's job occupies one of these threads while its parallelFor asks the same pool for
    // workers, hence at least two.
    struct ExportThreads : QThreadPool {
        ExportThreads() { setMaxThreadCount(std::max(2, QThread::idealThreadCount())); }
    };
    static ExportThreads pool;
    return pool;
}

std::optional<PdfFailure> exportPages(const QByteArray& documentData, const QList<int>& pageIndices,
                                      const QList<QUrl>& destinationURLs, const PDFImageExportOptions& options,
                                      const ImageEncoder& encoder, const QByteArray& documentPassword,
                                      ExportControl* control)
{
    // Without a control the export cannot be asked to stop.
    const auto stopAsked = [control] { return control && control->stopRequested.load(); };
    // The two lists are paired by position: page pageIndices[k] goes to destinationURLs[k].
    if (pageIndices.size() != destinationURLs.size())
        return PdfFailure::of(PDFImageExportError::invalidDocument());
    const std::shared_ptr<PdfDocument> document = PdfDocument::fromData(documentData, documentPassword);
    if (!document)
        return PdfFailure::of(PDFImageExportError::invalidDocument());

    using Encoded = std::variant<QByteArray, PdfFailure>;
    // Pages are rendered and encoded on every core; whichever worker completes the next page in
    // order writes it (and any that follow, already done), so files land in page order and a
    // failure stops everything after it. A window bounds the finished pages held in memory.
    const qsizetype total = pageIndices.size();
    // With 8 cores the window is 16: page 16 may not start until page 0 is written.
    const qsizetype window = 2 * std::max(1, QThread::idealThreadCount());
    // One slot per page, guarded by lock. An empty slot means unfinished; a filled one at or after
    // written waits for its turn.
    std::vector<std::optional<Encoded>> results(static_cast<size_t>(total));
    QMutex lock;
    // The document makes a page object when first asked for, one thread at a time; the workers
    // then only read it and render through the engine, which is thread-safe.
    QMutex pagesLock;
    QWaitCondition progressed;
    qsizetype written = 0;
    bool stopped = false;
    std::optional<PdfFailure> firstFailure;

    parallelFor(int(total), [&](int k) {
        {
            QMutexLocker locker(&lock);
            // Rechecked after every wake, since others may be woken too. The page due next, k ==
            // written, never waits here, so the one the others depend on can proceed.
            while (!stopped && k >= written + window)
                progressed.wait(&lock);
            if (stopped || stopAsked()) {
                // The pages before this one may now never be finished: nobody waits for them.
                stopped = true;
                progressed.wakeAll();
                return;
            }
        }
        Encoded result = QByteArray();
        const int index = pageIndices[k];
        const PdfPage* page = nullptr;
        {
            // Held only for the lookup; rendering and encoding below run without either lock.
            QMutexLocker locker(&pagesLock);
            page = document->page(index);
        }
        if (!page) {
            result = PdfFailure::of(PDFImageExportError::missingPage(index + 1));
        } else if (auto image = render(*page, index + 1, options.dpi);
                   const auto* error = std::get_if<PDFImageExportError>(&image)) {
            result = PdfFailure::of(*error);
        } else {
            // The destination's suffix chooses the encoding; options.format is not consulted here.
            auto bytes = encoder(std::get<QImage>(image), QFileInfo(destinationURLs[k].fileName()).suffix(), options.dpi);
            if (const auto* refused = std::get_if<ImageWritingError>(&bytes))
                result = PdfFailure::of(*refused);
            else
                result = std::get<QByteArray>(std::move(bytes));
        }

        // Held through the file writes and onPageWritten, which keeps both in page order; a slow
        // callback holds up the other workers.
        QMutexLocker locker(&lock);
        results[size_t(k)] = std::move(result);
        // If pages 4 and 5 finish before page 3, their workers find slot 3 empty and leave; the
        // worker finishing page 3 then writes all three.
        while (!stopped && written < total && results[size_t(written)]) {
            if (stopAsked()) {
                stopped = true;
                break;
            }
            Encoded& next = *results[size_t(written)];
            // A failure counts only when its turn comes, so pages before it are still written and
            // the first failure in page order is the one reported, not the first in time.
            if (auto* failure = std::get_if<PdfFailure>(&next)) {
                firstFailure = *failure;
                stopped = true;
            } else if (const std::optional<PlatformFailure> notWritten
                       = AtomicFile::replace(destinationURLs[written].toLocalFile(), std::get<QByteArray>(next))) {
                firstFailure = PdfFailure::of(PdfFailure::Kind::fileNotWritten, *notWritten);
                stopped = true;
            } else {
                // The slot stays filled, with empty bytes, and written moves past it.
                results[size_t(written)] = Encoded(QByteArray()); // written: free the bytes
                ++written;
                if (control && control->onPageWritten)
                    control->onPageWritten(int(written));
            }
        }
        // Wakes all waiters because one pass may have moved the window by several pages, or
        // stopped the export.
        progressed.wakeAll();
    }, -1, &exportThreads());
    if (firstFailure)
        return firstFailure;
    // Also the result of a requested stop; startExport tells the two apart through stopRequested.
    return std::nullopt;
}

void startExport(QObject* receiver, Job job, std::function<void(Outcome)> completion)
{
    // The closure owns the job, so the document bytes and the control live as long as the work
    // does.
    BackgroundWork::run(
        receiver,
        [job = std::move(job)] {
            Outcome outcome;
            outcome.failure = exportPages(job.documentData, job.pageIndices, job.destinationURLs, job.options,
                                          job.encoder, job.documentPassword, job.control.get());
            // A failure takes precedence over a stop request. The flag is read after exportPages
            // returns, so a request made after the last write still counts as stopped.
            outcome.stopped = !outcome.failure && job.control && job.control->stopRequested.load();
            // The whole folder goes, with whatever it holds, before the completion hears of the
            // outcome; it must therefore be one made for this export.
            if ((outcome.failure || outcome.stopped) && job.cleanupDirectoryOnFailure)
                QDir(job.cleanupDirectoryOnFailure->toLocalFile()).removeRecursively();
            return outcome;
        },
        [completion = std::move(completion)](QObject*, const Outcome& outcome) { completion(outcome); },
        BackgroundWork::Options().on(exportThreads()));
}

// The names built from this reach the encoder as their suffix, so each value must be one
// encodeImage accepts.
QString fileExtension(PDFImageExportFormat format)
{
    return format == PDFImageExportFormat::jpeg ? QStringLiteral("jpg") : QStringLiteral("png");
}

QString singlePageFileName(const QUrl& sourceURL, int pageIndex, PDFImageExportFormat format)
{
    return baseNameOf(sourceURL) + QStringLiteral("-第") + QString::number(pageIndex + 1) + QStringLiteral("页.")
        + fileExtension(format);
}

QString exportDirectoryBaseName(const QUrl& sourceURL)
{
    return baseNameOf(sourceURL) + QStringLiteral("-图片");
}

QList<QUrl> allPagesDestinationURLs(const QUrl& sourceURL, const QUrl& directory, const QList<int>& pageIndices,
                                    PDFImageExportFormat format)
{
    // The width follows the number of pages exported: 12 pages give 3 digits, 1500 give 4. It is a
    // minimum, so a longer page number is not cut.
    const int width = std::max(3, int(QString::number(pageIndices.size()).size()));
    const QDir folder(directory.toLocalFile());
    const QString base = baseNameOf(sourceURL);
    QList<QUrl> urls;
    urls.reserve(pageIndices.size());
    for (int index : pageIndices) {
        // Only the number goes through arg(); a "%1" in the document's own name is left alone.
        const QString name = base + QStringLiteral("-第") + QStringLiteral("%1").arg(index + 1, width, 10, QChar('0'))
            + QStringLiteral("页.") + fileExtension(format);
        urls.append(QUrl::fromLocalFile(folder.filePath(name)));
    }
    return urls;
}

// Looks for a free name, then creates the folder. If something takes the name in between, mkdir
// fails and the result is exportFolderNotMade.
std::variant<QUrl, PdfFailure> createUniqueExportDirectory(const QUrl& folder, const QString& baseName)
{
    const QDir parent(folder.toLocalFile());
    // Anything at the path counts as taken, a dangling link included.
    auto taken = [](const QString& path) {
        // lstat does not follow links, which is how a dangling one is still seen.
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
    };
    QString chosen = parent.filePath(baseName);
    // k is the suffix tried next: with the plain name taken, "-2" follows. Once "-999" is found
    // taken too, k is 1000 and the search ends.
    for (int k = 2; taken(chosen); ++k) {
        if (k > 999)
            return PdfFailure::of(PdfFailure::Kind::exportFolderNamesTaken);
        chosen = parent.filePath(baseName + QLatin1Char('-') + QString::number(k));
    }
    // Creates one level only, so the parent must exist; the process's umask narrows the 0777.
    if (::mkdir(QFile::encodeName(chosen).constData(), 0777) != 0)
        return PdfFailure::of(PdfFailure::Kind::exportFolderNotMade, QString::fromLocal8Bit(std::strerror(errno)));
    return QUrl::fromLocalFile(chosen);
}

} // namespace quillet::PDFImageExporter
