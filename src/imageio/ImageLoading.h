// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading raster image files and writing them back: the libvips adapter for files, which lives
// in the codec module (imageio/ImageCodecs.h) and is loaded by the first call that needs it. Stateless
// apart from one process-wide cache of full decodes; every function may be called from any
// thread. A pool thread needs nothing more: each call releases libvips' per-thread buffers on
// its way out (VipsThreadRelease), which the main thread keeps.
//
// Failures: nothing throws out of here, and nothing here words a failure for the user. A read
// that fails gives an empty value; a write or an encode gives its ImageWritingError, and a
// missing codec module its PlatformFailure. The model and the widgets word them.
//
// Images handed out are QImage::Format_ARGB32_Premultiplied, 8-bit, upright (the file's
// orientation applied), with their size in pixels; a null QImage means "none". Full decodes of
// RGB files keep their embedded profile's numbers and carry it as the QImage's colorSpace (so a
// wide-gamut photo survives an edit); everything else, thumbnails included, is sRGB. Images
// declaring more pixels than their file's bytes can hold (ImageCapacity) are refused before
// anything is decoded; those larger than largestBitmapPixelCount() are never decoded into one
// bitmap but read by tiles (openTiled).

#include "imageio/ImageCache.h"
#include "imageio/jpeg/ImageOrientation.h"
#include "imageio/ImageWritingError.h"
#include "imageio/TiledImage.h"

#include <QImage>
#include <QRect>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QPainter;

namespace quillet::ImageLoading {

// What a preview's decode made ready that the full decode goes on from (a photo's coded data
// unstuffed, or a file whose blocks only libjpeg reads); opaque, any thread.
struct PreparedDecode;

// Sets up how libvips starts, which it does on first use (later calls do nothing): no
// operation cache (ours is the one that matters, and libvips' would serve stale pixels after a
// file changed) and one worker per core. Nothing is loaded here, so start-up does not wait.
void prepareLibrary(const char* argv0);
// The same, and starts libvips now; false when it cannot start.
bool initializeLibrary(const char* argv0);

// Stops libvips at the end of the process, and only once no pool job is still inside it.
void shutdownLibrary();

// Why images can be neither read nor written (the codec module is missing or broken); none when
// they can.
std::optional<PlatformFailure> unavailableReason();

// Images of more pixels than this are read by tiles: ImageLimits::maximumPixelCount unless it was
// changed (tests tile small fixtures so).
qint64 largestBitmapPixelCount();
void setLargestBitmapPixelCount(qint64 pixels);

// The image read from its file a region at a time, whatever its size, up to
// ImageLimits::maximumTiledPixelCount and what its bytes can hold; none for files that cannot
// be read so (formats libvips does not read, or none whose bytes bound what they declare larger
// than a bitmap: those are decoded whole). Reads only headers.
std::shared_ptr<TiledImage> openTiled(const QUrl& url);

// The whole image at full resolution, cached. Files no image decoder here recognises fall
// back to Qt's readers (not cached); damaged, truncated and oversized files give none, and so do
// images above largestBitmapPixelCount().
QImage loadOriented(const QUrl& url);
// The same, going on from what the file's preview prepared (ImagePreview::prepared), which it
// lets go of as soon as it has used it: a photo's full image then comes from its coded blocks on
// every core. Without it, or where that decode fails, as loadOriented(url).
QImage loadOriented(const QUrl& url, std::shared_ptr<PreparedDecode> prepared);

// A quick stand-in for a big image not yet decoded in full: the file decoded reduced (by the
// JPEG decoder's own scaling, else libvips' shrink-on-load) to no less than the image fitted
// into `cover` (the screen, in pixels), with the upright pixel size of the full image. None for images of at most
// previewPixelThreshold pixels, for one already decoded in full (cached), and for files this
// cannot read; the full load then decides what to show. A JPEG whose blocks are read on one core
// (progressive coding) has no reduced image (null): its full image takes little longer than one
// would, so the preview gives only its size, and `prepared` its bytes.
struct ImagePreview {
    QImage image;
    QSize fullSize;
    // For loadOriented(url, prepared); held, it holds the file's coded data.
    std::shared_ptr<PreparedDecode> prepared;
};
constexpr qint64 previewPixelThreshold = 4'000'000;
// The upright size a preview of an image of `fullSize` is decoded for: the image fitted into
// `cover` (the window never shows it larger); none when that is more than half the image.
inline std::optional<QSize> previewSizeFor(QSize fullSize, QSize cover)
{
    const double fit = std::min({1.0, double(cover.width()) / fullSize.width(), double(cover.height()) / fullSize.height()});
    if (fit > 0.5)
        return std::nullopt;
    return QSize(int(std::ceil(fullSize.width() * fit)), int(std::ceil(fullSize.height() * fit)));
}
std::optional<ImagePreview> loadPreview(const QUrl& url, QSize cover);
// Starts loadPreview(url, cover) on the thread pool at once, ahead of the viewer that will ask
// for it: the next loadPreview gets this result when it asks for the same file and cover, and
// drops it otherwise.
void preloadPreview(const QUrl& url, QSize cover);
// Starts reading the file of the image named first on the command line, when it is a JPEG,
// before the screen its preview is made for is known, and preparing its coded data for the
// reduced decode (all of that decode the size does not change): the next preview of that file
// takes both. Any thread, also before the application object exists.
void prefetchFile(const QUrl& url);

// A reduced image whose longer side is at most maxPixelSize, decoded at that size from the
// file (never by scaling a full decode); never enlarged; not cached.
QImage loadThumbnail(const QUrl& url, int maxPixelSize);

// Encodes `image` in the format named by the extension of `url` (png, jpg/jpeg, heic/heif,
// tif/tiff, webp, gif, bmp), with its colorSpace's profile (none for an untagged, sRGB one), the
// EXIF, GPS, XMP and IPTC metadata of `source`, orientation 1, the new pixel dimensions and
// `dpi` (else the source's resolution), and replaces the file atomically. None on success; on any failure the error, and the file at `url` is untouched.
[[nodiscard]] std::optional<ImageWritingError> write(const QImage& image, const QUrl& url, const std::optional<QUrl>& source = std::nullopt,
           std::optional<double> dpi = std::nullopt);

// Writes the JPEG file `source` to `url` (a .jpg/.jpeg name; the same file or another) turned
// and mirrored by `edits`, which apply to the upright image, without decoding or re-encoding
// it: every pixel and metadata block stays, with orientation 1 and the new pixel dimensions.
// False, with nothing written, when that cannot be done exactly (not a JPEG, a size that is not
// a whole number of coding blocks where the edges move, metadata that cannot be rewritten); the
// caller then encodes the pixels with write(). The error when the bytes cannot be put on disk,
// leaving `url` untouched.
[[nodiscard]] std::variant<bool, ImageWritingError> writeTurnedJpeg(const QUrl& source, const QUrl& url,
                                                                    ImageOrientation edits);

// How writeTiled changes the image on its way to the file.
struct TiledWrite {
    // What is drawn over the upright image before it is turned (its markup): paints the pixels
    // of `region` onto `painter`, whose coordinates are the upright image's pixels. Called from
    // several threads at once, only for regions that meet `overlayBounds`.
    std::function<void(QPainter& painter, QRect region)> overlay;
    QRect overlayBounds;
    // Applied after the overlay.
    ImageOrientation edits;
    // How far the write has come, 0–100, from a libvips thread; false stops it.
    std::function<bool(int percent)> progress;
};

// Writes the image read from `source` to `url` without ever holding it whole: read, drawn over,
// turned and encoded a few rows or tiles at a time, then put in place as write() does, with the
// source's metadata and orientation 1. JPEG (quality 95), PNG and TIFF (tiled, with reduced
// copies for a quick first view) only: the other encoders need the whole bitmap. On failure or
// when stopped, the error, and `url` is untouched.
[[nodiscard]] std::optional<ImageWritingError> writeTiled(const QUrl& source, const QUrl& url, const TiledWrite& request);

// A rendered page as PNG or JPEG (quality 95) bytes at the given resolution, without metadata;
// the error when it cannot be encoded. Any thread.
std::variant<QByteArray, ImageWritingError> encodeExportImage(const QImage& image, const QString& extension, double dpi);

// Full decodes by URL; saving removes the entries of the files it wrote.
ImageCache& imageCache();

} // namespace quillet::ImageLoading
