// SPDX-License-Identifier: GPL-3.0-or-later
// The functions of ImageLoading.h, over the codec module's table; the module is loaded by the
// first of them that needs it. Without the module every image read and write fails, with
// ImageLoading::unavailableReason() saying why.
#include "imageio/ImageCodecs.h"

#include "imageio/CodecModule.h"
#include "imageio/ImageCapacity.h"
#include "imageio/ImageLimits.h"
#include "imageio/jpeg/JpegCodedData.h"
#include "imageio/jpeg/JpegEntropyDecoder.h"
#include "imageio/jpeg/JpegFileDecoder.h"
#include "imageio/jpeg/JpegFullDecoder.h"
#include "imageio/jpeg/JpegHeader.h"
#include "imageio/jpeg/JpegTransform.h"
#include "platform/BackgroundWork.h"
#include "platform/LargeBitmap.h"
#include "platform/LocalFileURL.h"

#include "platform/ParallelFor.h"

#include <QByteArray>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quillet::ImageLoading {

// A file's blocks, read once by whichever asks first: the pool job started for them early, or
// the decode that needs them, which would otherwise wait for a job the pool has not reached (and
// on a pool of few threads might never reach while it waits).
class BlocksReading {
public:
    explicit BlocksReading(QByteArray bytes)
        : m_bytes(std::move(bytes))
        , m_result(m_promise.get_future().share())
    {
    }
    // Reads them unless that is done or under way.
    void read()
    {
        if (m_claimed.exchange(true))
            return;
        m_promise.set_value(JpegFullDecoder::readBlocks(std::exchange(m_bytes, QByteArray()), ImageLimits::maximumPixelCount));
    }
    const std::optional<JpegCoefficients>& blocks()
    {
        read();
        return m_result.get();
    }

private:
    QByteArray m_bytes;
    std::atomic<bool> m_claimed{false};
    std::promise<std::optional<JpegCoefficients>> m_promise;
    std::shared_future<std::optional<JpegCoefficients>> m_result;
};

struct PreparedDecode {
    int orientation = 1;
    // A baseline photo's coded data, ready for the decode of its blocks on every core.
    std::shared_ptr<const JpegEntropyDecoder::PreparedScan> scan;
    // Else the file, whose blocks libjpeg reads, or those blocks being read already.
    QByteArray bytes;
    std::shared_ptr<BlocksReading> blocks;
};

namespace {

// Blocks held whole cost two bytes a coefficient beside the bitmap, and libjpeg's own copy while
// they are read; a file larger than this whose blocks only libjpeg reads is decoded by it a band
// at a time instead.
constexpr qint64 heldBlocksPixelLimit = 50'000'000;

QByteArray& programName()
{
    static QByteArray name = "quillet";
    return name;
}

std::atomic<qint64> largestBitmap{ImageLimits::maximumPixelCount};

const ImageCodecsTable* codecs()
{
    static const ImageCodecsTable* table = [] {
        const ImageCodecsTable* found = codecModule().table<ImageCodecsTable>(imageCodecsEntry);
        if (found) {
            found->configure(programName().constData(), &imageCache());
            found->setLargestBitmapPixelCount(largestBitmap);
        }
        return found;
    }();
    return table;
}

// The first bytes of a file, enough for a JPEG's headers.
QByteArray headOf(int fd)
{
    QByteArray head(1 << 20, Qt::Uninitialized);
    const ssize_t got = ::pread(fd, head.data(), size_t(head.size()), 0);
    head.truncate(got > 0 ? qsizetype(got) : 0);
    return head;
}

// Whether a photo declaring `pixels` is decoded whole: within the bitmap limit and within what
// the file's bytes can hold.
bool fitsBitmap(const QString& path, qint64 pixels)
{
    return pixels <= largestBitmap && ImageCapacity::mayDeclare(path, pixels, largestBitmap);
}

// The one preview started ahead of its viewer.
struct PreloadedPreview {
    QUrl url;
    QSize cover;
    std::shared_future<std::optional<ImagePreview>> result;
};

std::mutex preloadMutex;
std::optional<PreloadedPreview> preloaded;

// The one file read ahead of its preview, and for a photo the preview is made from here, its
// coded data prepared for the reduced decode, which does not need the screen's size.
struct Prefetch {
    std::optional<QByteArray> bytes;
    std::shared_ptr<const JpegEntropyDecoder::PreparedScan> scan;
    // A file whose blocks only libjpeg reads, on one core: started now, they are read while the
    // window is made.
    std::shared_ptr<BlocksReading> blocks;
};
struct PrefetchedFile {
    QUrl url;
    std::shared_future<Prefetch> result;
};
std::optional<PrefetchedFile> prefetched;

bool startsAsJpeg(QByteArrayView bytes)
{
    return bytes.startsWith(QByteArrayView("\xFF\xD8\xFF", 3));
}

// Whether the JPEG open as `fd` is small enough to be decoded whole (else it is read by tiles,
// never all at once); true when its headers run past the first megabyte.
bool declaresBitmap(int fd, const QString& path)
{
    const std::optional<JpegHeader::Header> header = JpegHeader::read(headOf(fd));
    return !header || fitsBitmap(path, qint64(header->stored.width()) * header->stored.height());
}

// A JPEG file in pieces on several cores: copying it out of the page cache, page faults
// included, is a good part of a photo's first view. None for any other file, which the module
// reads its own way.
std::optional<QByteArray> readJpegInPieces(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    char signature[3] = {};
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0
        && status.st_size <= qint64(ImageLimits::maximumPixelCount) * 4
        && ::pread(fd, signature, sizeof signature, 0) == ssize_t(sizeof signature)
        && startsAsJpeg(QByteArrayView(signature, sizeof signature)) && declaresBitmap(fd, path)) {
        try {
            bytes = QByteArray(qsizetype(status.st_size), Qt::Uninitialized);
            adviseHugePages(bytes->data(), std::size_t(bytes->size()));
        } catch (const std::bad_alloc&) {
            bytes.reset();
        }
    }
    if (bytes) {
        constexpr qint64 pieceBytes = 2 << 20;
        const qint64 size = bytes->size();
        std::atomic<bool> failed = false;
        parallelFor(int((size + pieceBytes - 1) / pieceBytes), [&](int piece) {
            for (qint64 at = piece * pieceBytes, end = std::min(size, at + pieceBytes); at < end && !failed;) {
                const ssize_t got = ::pread(fd, bytes->data() + at, size_t(end - at), off_t(at));
                if (got > 0)
                    at += got;
                else if (got == 0 || errno != EINTR)
                    failed = true;
            }
        }, 7);
        if (failed)
            bytes.reset();
    }
    ::close(fd);
    return bytes;
}

std::optional<Prefetch> takePrefetched(const QUrl& url)
{
    std::optional<PrefetchedFile> early;
    {
        const std::lock_guard lock(preloadMutex);
        early = std::exchange(prefetched, std::nullopt);
    }
    return early && early->url == url ? std::optional<Prefetch>(early->result.get()) : std::nullopt;
}

// A JPEG whose preview is made here rather than by the module: grey or RGB, no colour profile.
bool isPlainJpeg(const std::optional<JpegHeader::Header>& header)
{
    return header && !header->hasColourProfile && (header->components == 1 || header->components == 3);
}

// Big enough to be shown reduced first, and not too big to be decoded whole.
bool wantsPreview(const JpegHeader::Header& header, const QString& path)
{
    const qint64 pixels = qint64(header.stored.width()) * header.stored.height();
    return pixels > previewPixelThreshold && fitsBitmap(path, pixels);
}

// The preview of a plain JPEG is made here, as the module would make it, so the first view of a
// photo waits neither for the module nor for libvips to start. None when the module decides; a
// none inside when there is no preview.
std::optional<std::optional<ImagePreview>> plainJpegPreview(const QUrl& url, QSize cover)
{
    if (!isPlainLocalFileURL(url) || cover.isEmpty())
        return std::nullopt;
    std::optional<Prefetch> early = takePrefetched(url);
    QByteArray bytes;
    if (early && early->bytes) {
        bytes = *std::move(early->bytes);
    } else {
        QFile file(url.toLocalFile());
        if (!file.open(QIODevice::ReadOnly) || !startsAsJpeg(file.peek(3)))
            return std::nullopt;
        // An image read by tiles has no preview: its file is not read whole for nothing.
        const std::optional<JpegHeader::Header> head = JpegHeader::read(file.peek(1 << 20));
        if (head && isPlainJpeg(head) && !wantsPreview(*head, url.toLocalFile()))
            return std::optional<ImagePreview>();
        bytes = file.readAll();
    }
    const std::optional<JpegHeader::Header> header = JpegHeader::read(bytes);
    if (!isPlainJpeg(header) || JpegFullDecoder::storesRgb(bytes))
        return std::nullopt;
    if (!wantsPreview(*header, url.toLocalFile()) || imageCache().object(url))
        return std::optional<ImagePreview>();
    ImagePreview preview;
    preview.fullSize = header->orientation >= 5 ? header->stored.transposed() : header->stored;
    const std::optional<QSize> reducedTo = previewSizeFor(preview.fullSize, cover);
    if (!reducedTo)
        return std::optional<ImagePreview>();
    // The scan prepared here serves the full decode too.
    std::shared_ptr<const JpegEntropyDecoder::PreparedScan> scan = early ? early->scan : nullptr;
    if (!scan)
        scan = JpegEntropyDecoder::prepare(
            {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())}, ImageLimits::maximumPixelCount);
    preview.prepared = std::make_shared<PreparedDecode>();
    preview.prepared->orientation = header->orientation;
    if (!scan && qint64(header->stored.width()) * header->stored.height() <= heldBlocksPixelLimit) {
        if (early && early->blocks)
            preview.prepared->blocks = early->blocks;
        else
            preview.prepared->bytes = std::move(bytes);
        return std::optional<ImagePreview>(std::move(preview));
    }
    std::optional<QImage> reduced = JpegTransform::decodeReducedUpright(bytes, header->orientation, *reducedTo,
                                                                        ImageLimits::maximumPixelCount, scan.get());
    if (!reduced)
        return std::optional<ImagePreview>();
    preview.image = *std::move(reduced);
    if (scan)
        preview.prepared->scan = std::move(scan);
    else
        preview.prepared.reset();
    return std::optional<ImagePreview>(std::move(preview));
}

// The full image from what its preview prepared, on every core; none when that decode fails.
std::optional<QImage> decodePrepared(std::shared_ptr<PreparedDecode> prepared)
{
    const int orientation = prepared->orientation;
    std::shared_ptr<const JpegEntropyDecoder::PreparedScan> scan = prepared->scan;
    QByteArray bytes = prepared->bytes;
    std::shared_ptr<BlocksReading> reading = prepared->blocks;
    prepared.reset();
    if (scan)
        return JpegFullDecoder::decodeUpright(*scan, orientation);
    if (reading) {
        const std::optional<JpegCoefficients>& read = reading->blocks();
        return read ? JpegFullDecoder::decodeUpright(*read, orientation) : std::nullopt;
    }
    std::optional<JpegCoefficients> blocks = JpegFullDecoder::readBlocks(bytes, heldBlocksPixelLimit);
    bytes = QByteArray();
    if (!blocks)
        return std::nullopt;
    return JpegFullDecoder::decodeUpright(*blocks, orientation);
}

// A plain JPEG decoded in full here, as the module would decode it, so showing a photo does not
// load libvips and its libraries (some 16 MiB). None when the module decides: another kind of
// file, a header longer than is read here, coded data too short for its size, or a warning
// from the decoder; a null image when the file is refused.
std::optional<QImage> plainJpegImage(const QUrl& url)
{
    if (!isPlainLocalFileURL(url))
        return std::nullopt;
    if (std::optional<QImage> cached = imageCache().object(url))
        return cached;
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<JpegHeader::Header> header = JpegHeader::read(file.read(qint64(1) << 20));
    if (!isPlainJpeg(header) || !header->reachesScan)
        return std::nullopt;
    const qint64 pixels = qint64(header->stored.width()) * header->stored.height();
    if (!fitsBitmap(url.toLocalFile(), pixels))
        return QImage();
    // The decoder fills every declared row even where coded data ends, so only a file with the
    // bytes of a photograph for its size comes this way (a damaged header then costs little).
    if (file.size() * 16 < pixels)
        return std::nullopt;
    const QByteArray path = QFile::encodeName(url.toLocalFile());
    // Beside the decode, on a core of its own; it ends long before.
    std::future<bool> complete = std::async(std::launch::async, [path] {
        return JpegCodedData::isComplete(path, ImageLimits::maximumPixelCount);
    });
    std::optional<QImage> decoded
        = JpegFileDecoder::decodeUpright(path, header->orientation, ImageLimits::maximumPixelCount);
    if (!complete.get())
        return QImage();
    if (!decoded)
        return std::nullopt;
    imageCache().insert(url, *decoded, pixels * 4);
    return decoded;
}

std::optional<ImagePreview> makePreview(const QUrl& url, QSize cover)
{
    if (std::optional<std::optional<ImagePreview>> plain = plainJpegPreview(url, cover))
        return *std::move(plain);
    const ImageCodecsTable* table = codecs();
    return table ? table->loadPreview(url, cover) : std::nullopt;
}

std::optional<PreloadedPreview> takePreloaded(const QUrl& url, QSize cover)
{
    const std::lock_guard lock(preloadMutex);
    // The first viewer takes it, or it is dropped: asked for another file or size, nobody will.
    std::optional<PreloadedPreview> early = std::exchange(preloaded, std::nullopt);
    return early && early->url == url && early->cover == cover ? early : std::nullopt;
}

} // namespace

void prepareLibrary(const char* argv0)
{
    programName() = argv0;
}

bool initializeLibrary(const char* argv0)
{
    prepareLibrary(argv0);
    const ImageCodecsTable* table = codecs();
    return table && table->start();
}

void shutdownLibrary()
{
    // Never loaded in a session without images, and not loaded now for nothing.
    if (codecModule().isLoaded())
        if (const ImageCodecsTable* table = codecs())
            table->shutdown();
}

std::optional<PlatformFailure> unavailableReason()
{
    if (codecs())
        return std::nullopt;
    return codecModule().failure();
}

qint64 largestBitmapPixelCount()
{
    return largestBitmap;
}

void setLargestBitmapPixelCount(qint64 pixels)
{
    largestBitmap = pixels;
    if (codecModule().isLoaded())
        if (const ImageCodecsTable* table = codecs())
            table->setLargestBitmapPixelCount(pixels);
}

std::shared_ptr<TiledImage> openTiled(const QUrl& url)
{
    const ImageCodecsTable* table = codecs();
    return table ? table->openTiled(url) : nullptr;
}

QImage loadOriented(const QUrl& url)
{
    if (std::optional<QImage> plain = plainJpegImage(url))
        return *std::move(plain);
    const ImageCodecsTable* table = codecs();
    return table ? table->loadOriented(url) : QImage();
}

QImage loadOriented(const QUrl& url, std::shared_ptr<PreparedDecode> prepared)
{
    if (prepared) {
        if (std::optional<QImage> cached = imageCache().object(url))
            return *cached;
        if (std::optional<QImage> decoded = decodePrepared(std::move(prepared))) {
            imageCache().insert(url, *decoded, qint64(decoded->width()) * decoded->height() * 4);
            return *std::move(decoded);
        }
    }
    return loadOriented(url);
}

void preloadPreview(const QUrl& url, QSize cover)
{
    std::shared_future<std::optional<ImagePreview>> result
        = BackgroundWork::future([url, cover] { return makePreview(url, cover); });
    const std::lock_guard lock(preloadMutex);
    preloaded = PreloadedPreview{url, cover, std::move(result)};
}

void prefetchFile(const QUrl& url)
{
    if (!isPlainLocalFileURL(url))
        return;
    std::shared_future<Prefetch> result = BackgroundWork::future([path = url.toLocalFile()] {
        Prefetch early{readJpegInPieces(path), nullptr, {}};
        if (!early.bytes)
            return early;
        if (const std::optional<JpegHeader::Header> header = JpegHeader::read(*early.bytes);
            isPlainJpeg(header) && wantsPreview(*header, path) && !JpegFullDecoder::storesRgb(*early.bytes)) {
            early.scan = JpegEntropyDecoder::prepare(
                {reinterpret_cast<const std::uint8_t*>(early.bytes->constData()), std::size_t(early.bytes->size())},
                ImageLimits::maximumPixelCount);
            if (!early.scan && qint64(header->stored.width()) * header->stored.height() <= heldBlocksPixelLimit) {
                early.blocks = std::make_shared<BlocksReading>(*early.bytes);
                BackgroundWork::start([weak = std::weak_ptr<BlocksReading>(early.blocks)] {
                    if (const std::shared_ptr<BlocksReading> reading = weak.lock())
                        reading->read();
                });
            }
        }
        return early;
    });
    const std::lock_guard lock(preloadMutex);
    prefetched = PrefetchedFile{url, std::move(result)};
}

std::optional<ImagePreview> loadPreview(const QUrl& url, QSize cover)
{
    if (std::optional<PreloadedPreview> early = takePreloaded(url, cover))
        return early->result.get();
    return makePreview(url, cover);
}

QImage loadThumbnail(const QUrl& url, int maxPixelSize)
{
    const ImageCodecsTable* table = codecs();
    return table ? table->loadThumbnail(url, maxPixelSize) : QImage();
}

std::optional<ImageWritingError> write(const QImage& image, const QUrl& url, const std::optional<QUrl>& source,
                                       std::optional<double> dpi)
{
    const ImageCodecsTable* table = codecs();
    return table ? table->write(image, url, source, dpi) : ImageWritingError::noEncoder();
}

std::variant<bool, ImageWritingError> writeTurnedJpeg(const QUrl& source, const QUrl& url, ImageOrientation edits)
{
    // Without the module the caller's write() reports the missing encoder.
    const ImageCodecsTable* table = codecs();
    return table ? table->writeTurnedJpeg(source, url, edits) : std::variant<bool, ImageWritingError>(false);
}

std::optional<ImageWritingError> writeTiled(const QUrl& source, const QUrl& url, const TiledWrite& request)
{
    const ImageCodecsTable* table = codecs();
    return table ? table->writeTiled(source, url, request) : ImageWritingError::noEncoder();
}

std::variant<QByteArray, ImageWritingError> encodeExportImage(const QImage& image, const QString& extension, double dpi)
{
    const ImageCodecsTable* table = codecs();
    if (!table)
        return ImageWritingError::noEncoder(codecModule().failure());
    return table->encodeExportImage(image, extension, dpi);
}

ImageCache& imageCache()
{
    static ImageCache cache;
    return cache;
}

} // namespace quillet::ImageLoading
