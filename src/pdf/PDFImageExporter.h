// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns PDF pages into PNG or JPEG files: the pixel-size rules, page rendering, the file and
// folder names, and the export itself. Stateless; everything here may run off the main thread
// except startExport's completion, which comes back to the main thread. A step that can fail
// returns its value or its failure (a std::variant): a PDFImageExportError for a page, a
// PdfFailure for the export; nothing throws, and nothing here is worded for the user.

#include "imageio/ImageWritingError.h"
#include "pdf/PDFImageExportError.h"
#include "pdf/PDFImageExportOptions.h"
#include "pdf/PdfFailure.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace quillet {

class PdfPage;

namespace PDFImageExporter {

constexpr int maxPixelsPerSide = 20'000;
constexpr qint64 maxPixelCount = 100'000'000;

// Encodes one image for a file extension such as "png" or "jpg", recording the resolution;
// the bytes, or why it failed.
using EncodedImage = std::variant<QByteArray, ImageWritingError>;
using ImageEncoder = std::function<EncodedImage(const QImage& image, const QString& extension, double dpi)>;
EncodedImage encodeImage(const QImage& image, const QString& extension, double dpi);

// The bitmap size of a page (crop-box size unrotated, rotation in degrees) at a resolution.
std::variant<QSize, PDFImageExportError> pixelSize(const QSizeF& bounds, int rotation, int pageNumber, double dpi);
// The page upright at exactly pixelSize(), on white where the engine's size differs.
std::variant<QImage, PDFImageExportError> render(const PdfPage& page, int pageNumber, double dpi);

// Lets the one who started an export follow it and stop it, from any thread.
struct ExportControl {
    // Set to stop: the file being written is finished, nothing after it is started.
    std::atomic<bool> stopRequested {false};
    // Told the number of files written so far, on the worker that wrote the last one.
    std::function<void(int written)> onPageWritten;
};

// Renders and encodes in parallel (one engine document per worker), writes the files in order
// and stops at the first failure or when asked to; files written before it stay. An encrypted
// snapshot is opened with `documentPassword`. The failure is a page's (pageNotExported), the
// encoder's (pageNotEncoded) or the file's (fileNotWritten).
std::optional<PdfFailure> exportPages(const QByteArray& documentData, const QList<int>& pageIndices,
                                      const QList<QUrl>& destinationURLs, const PDFImageExportOptions& options,
                                      const ImageEncoder& encoder = encodeImage, const QByteArray& documentPassword = {},
                                      ExportControl* control = nullptr);

struct Job {
    QByteArray documentData;
    QByteArray documentPassword;
    QList<int> pageIndices;
    QList<QUrl> destinationURLs;
    PDFImageExportOptions options;
    // Removed with its contents when the export fails or is stopped.
    std::optional<QUrl> cleanupDirectoryOnFailure;
    ImageEncoder encoder = encodeImage;
    std::shared_ptr<ExportControl> control; // optional
};
// How a background export ended: written completely, failed, or stopped (which is no failure).
struct Outcome {
    std::optional<PdfFailure> failure;
    bool stopped = false;
};
// Runs the job on the export's own threads; the completion runs queued on the main thread, and
// not at all once the receiver (a main-thread object) is gone.
void startExport(QObject* receiver, Job job, std::function<void(Outcome)> completion);

QString fileExtension(PDFImageExportFormat format); // "png" or "jpg"
// "Report-第3页.png" for page index 2 of Report.pdf.
QString singlePageFileName(const QUrl& sourceURL, int pageIndex, PDFImageExportFormat format);
// "Report-图片".
QString exportDirectoryBaseName(const QUrl& sourceURL);
// "Report-第001页.png" …, numbers padded to the digits of the page count, at least three.
QList<QUrl> allPagesDestinationURLs(const QUrl& sourceURL, const QUrl& directory, const QList<int>& pageIndices,
                                    PDFImageExportFormat format);
// A new folder named baseName, or baseName-2 … baseName-999 when taken; the failure otherwise
// (exportFolderNamesTaken, or exportFolderNotMade with the system's reason).
std::variant<QUrl, PdfFailure> createUniqueExportDirectory(const QUrl& folder, const QString& baseName);

} // namespace PDFImageExporter
} // namespace quillet
