// SPDX-License-Identifier: GPL-3.0-or-later
// The libvips adapter for files, built into the codec module (imageio/ImageCodecs.h): the functions
// of ImageLoading.h reach these through the table at the end.
#include "imageio/ImageCodecs.h"

#include "imageio/ImageCapacity.h"
#include "imageio/ImageLimits.h"
#include "imageio/codecs/VipsConversion.h"
#include "imageio/codecs/VipsTiledImage.h"
#include "imageio/AtomicFileWriter.h"
#include "imageio/ImageWritingError.h"
#include "platform/AddressSpace.h"
#include "platform/LocalFileURL.h"
#include "imageio/codecs/ExifMetadata.h"
#include "imageio/jpeg/JpegCodedData.h"
#include "imageio/jpeg/JpegFileDecoder.h"
#include "imageio/jpeg/JpegLosslessTurn.h"
#include "imageio/jpeg/JpegTransform.h"
#include "imageio/png/PngChunks.h"
#include "imageio/png/PngEncoder.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <mutex>
#include <new>
#include <vips/vector.h>
#include <vips/vips8>

using vips::VImage;

namespace quillet::ImageCodecs {

using ImageLoading::ImagePreview;
using ImageLoading::previewPixelThreshold;

namespace {

ImageCache* decodedImages = nullptr;

ImageCache& imageCache()
{
    return *decodedImages;
}

// Empty when the URL's path cannot be passed on as it is: a NUL would cut it short.
QByteArray localPath(const QUrl& url)
{
    return isPlainLocalFileURL(url) ? QFile::encodeName(url.toLocalFile()) : QByteArray();
}

std::atomic<qint64> largestBitmap{ImageLimits::maximumPixelCount};

// Too large to be decoded into one bitmap, or more than the file's bytes can hold.
bool exceedsPixelLimit(qint64 width, qint64 height, const QByteArray& path = {})
{
    if (width <= 0 || height <= 0 || width * height > largestBitmap)
        return true;
    return !path.isEmpty() && !ImageCapacity::mayDeclare(QFile::decodeName(path), width * height, largestBitmap);
}

// More than the file's bytes can hold, or more than any image read by tiles may have.
bool exceedsTiledLimit(qint64 width, qint64 height, const QByteArray& path)
{
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX)
        return true;
    return !ImageCapacity::mayDeclare(QFile::decodeName(path), width * height, largestBitmap);
}

bool startsWith(const QByteArray& path, const QByteArray& signature)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) && file.read(signature.size()) == signature;
}

// The loader libvips picks by content (its type name), or none when no loader recognises the file.
// ImageMagick reads dozens of formats (some through external programs); it is needed here
// only for BMP, so it gets nothing else.
const char* loaderFor(const QByteArray& path)
{
    const char* loader = vips_foreign_find_load(path.constData());
    if (!loader) {
        vips_error_clear();
        return nullptr;
    }
    if (std::strncmp(loader, "VipsForeignLoadMagick", 21) == 0 && !startsWith(path, QByteArrayLiteral("BM")))
        return nullptr;
    return loader;
}

bool isJpegLoader(const char* loader)
{
    return std::strncmp(loader, "VipsForeignLoadJpeg", 19) == 0;
}

bool isHeifLoader(const char* loader)
{
    return std::strncmp(loader, "VipsForeignLoadHeif", 19) == 0;
}

bool isPngLoader(const char* loader)
{
    return std::strncmp(loader, "VipsForeignLoadPng", 18) == 0;
}

// How strictly a file's pixels are decoded, or none when its structure already shows it is
// damaged. Damaged data make the decode fail instead of giving garbage rows; a PNG whose only
// fault is a checksum is decoded by libpng's recovery, which ignores it.
std::optional<VipsFailOn> decodeStrictness(const char* loader, const QByteArray& path)
{
    if (isPngLoader(loader)) {
        switch (PngChunks::check(path)) {
        case PngChunks::Integrity::intact: return VIPS_FAIL_ON_ERROR;
        case PngChunks::Integrity::checksumMismatch: return VIPS_FAIL_ON_NONE;
        case PngChunks::Integrity::broken: return std::nullopt;
        }
    }
    return VIPS_FAIL_ON_ERROR;
}

// A JPEG's coded data, checked once its header is known to be within the pixel limit: libvips
// lets data that ends early through as grey rows.
bool codedDataIsComplete(const char* loader, const QByteArray& path)
{
    return !isJpegLoader(loader) || JpegCodedData::isComplete(path, ImageLimits::maximumPixelCount);
}

// Opens the first page or frame for one top-to-bottom read; nothing is decoded until pixels
// are asked for.
VImage open(const char* loader, const QByteArray& path, VipsFailOn failOn = VIPS_FAIL_ON_ERROR)
{
    VImage image;
    VImage::call(loader, VImage::option()
                             ->set("filename", path.constData())
                             ->set("out", &image)
                             ->set("access", VIPS_ACCESS_SEQUENTIAL)
                             ->set("fail_on", failOn));
    return image;
}

// Whether the header already shows the image will not be decoded into one bitmap, before its
// structure is checked: for a PNG that check reads the whole file.
bool declaresMoreThanABitmap(const char* loader, const QByteArray& path)
{
    try {
        const VImage header = open(loader, path);
        return exceedsPixelLimit(header.width(), header.height());
    } catch (const vips::VError&) {
        vips_error_clear();
        return false;
    }
}

int orientationOf(const VImage& image)
{
    return image.get_typeof(VIPS_META_ORIENTATION) ? image.get_int(VIPS_META_ORIENTATION) : 1;
}

enum class Decode { image, unrecognised, refused };

struct DecodeResult {
    Decode outcome = Decode::refused;
    QImage image;
    qint64 width = 0;
    qint64 height = 0;
};

constexpr qint64 maximumPixelsPerJpegByte = 16;

DecodeResult decodeUpright(const QByteArray& path)
{
    DecodeResult result;
    const char* loader = loaderFor(path);
    if (!loader) {
        result.outcome = Decode::unrecognised;
        return result;
    }
    if (declaresMoreThanABitmap(loader, path))
        return result;
    const std::optional<VipsFailOn> strictness = decodeStrictness(loader, path);
    if (!strictness)
        return result;
    try {
        VImage image = open(loader, path, *strictness);
        result.width = image.width();
        result.height = image.height();
        if (exceedsPixelLimit(result.width, result.height, path))
            return result;
        // Beside the decode, on a core of its own: the check reads the same coded data at an
        // eighth of the size, so it ends long before the decode and adds nothing to the wait;
        // when the data ends early it stops the decode, which would otherwise fill every
        // declared row with grey.
        std::future<bool> complete;
        if (isJpegLoader(loader))
            complete = std::async(std::launch::async, [path, image] {
                const bool whole = JpegCodedData::isComplete(path, ImageLimits::maximumPixelCount);
                if (!whole)
                    vips_image_set_kill(image.get_image(), TRUE);
                return whole;
            });
        // libheif has already applied the container's rotation and mirroring; the EXIF
        // orientation of a HEIF file only records what that was, so it must not turn again.
        const int orientation = isHeifLoader(loader) ? 1 : orientationOf(image);
        // A JPEG without a colour profile decodes at its decoder's own speed straight into the
        // bitmap; one with a profile, CMYK, or one the decoder finds fault with comes through the
        // conversion below. The decoder fills every declared row even when the coded data ends
        // early, so only a file with the bytes of a photograph for its size goes this way (at most
        // 16 pixels a byte: a damaged header then costs little); the streamed decode, which the
        // check stops early, takes the rest.
        if (isJpegLoader(loader) && !image.get_typeof(VIPS_META_ICC_NAME) && (image.bands() == 3 || image.bands() == 1)) {
            if (QFileInfo(QFile::decodeName(path)).size() * maximumPixelsPerJpegByte >= result.width * result.height) {
                if (std::optional<QImage> decoded
                    = JpegFileDecoder::decodeUpright(path, orientation, ImageLimits::maximumPixelCount)) {
                    if (complete.valid() && !complete.get())
                        return result;
                    result.image = *std::move(decoded);
                    result.outcome = Decode::image;
                    return result;
                }
            }
        }
        // Few bytes for many pixels: a damaged header, or coded data that ends early. The bitmap
        // for every declared row is not set aside before the check has said the data is there.
        if (complete.valid() && QFileInfo(QFile::decodeName(path)).size() * maximumPixelsPerJpegByte < result.width * result.height
            && !complete.get())
            return result;
        // Streamed once from the file and turned while being copied into place.
        try {
            result.image = VipsConversion::toQImage(image, QImage::Format_ARGB32_Premultiplied, orientation,
                                                    VipsConversion::ColourSpace::own);
        } catch (...) {
            if (complete.valid())
                complete.wait();
            throw;
        }
        if (complete.valid() && !complete.get()) {
            result.image = QImage();
            return result;
        }
        result.outcome = Decode::image;
    } catch (const vips::VError&) {
        vips_error_clear();
        result.image = QImage();
    } catch (const std::bad_alloc&) {
        vips_error_clear();
        result.image = QImage();
    }
    return result;
}

// Qt's readers, for the few formats only they know.
QImage loadWithQt(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || exceedsPixelLimit(size.width(), size.height()))
        return {};
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// --- writing -----------------------------------------------------------------------------

enum class Encoding { png, jpeg, heif, tiff, webp, gif, bmp };

struct Encoder {
    Encoding encoding;
    const char* operation;
};

std::optional<Encoder> encoderFor(const QString& lowercaseExtension)
{
    static const QHash<QString, Encoder> encoders{
        {QStringLiteral("png"), {Encoding::png, "pngsave_buffer"}},
        {QStringLiteral("jpg"), {Encoding::jpeg, "jpegsave_buffer"}},
        {QStringLiteral("jpeg"), {Encoding::jpeg, "jpegsave_buffer"}},
        {QStringLiteral("heic"), {Encoding::heif, "heifsave_buffer"}},
        {QStringLiteral("heif"), {Encoding::heif, "heifsave_buffer"}},
        {QStringLiteral("tif"), {Encoding::tiff, "tiffsave_buffer"}},
        {QStringLiteral("tiff"), {Encoding::tiff, "tiffsave_buffer"}},
        {QStringLiteral("webp"), {Encoding::webp, "webpsave_buffer"}},
        {QStringLiteral("gif"), {Encoding::gif, "gifsave_buffer"}},
        {QStringLiteral("bmp"), {Encoding::bmp, "magicksave_buffer"}},
    };
    const auto found = encoders.constFind(lowercaseExtension);
    if (found == encoders.cend())
        return std::nullopt;
    return found.value();
}

// Whether a WebP file holds a lossless (VP8L) rather than a lossy (VP8) bitstream.
bool isLosslessWebP(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(12);
    if (header.size() < 12 || !header.startsWith("RIFF") || header.mid(8, 4) != "WEBP")
        return false;
    for (int chunk = 0; chunk < 64; ++chunk) {
        const QByteArray chunkHeader = file.read(8);
        if (chunkHeader.size() < 8)
            return false;
        const QByteArray fourCC = chunkHeader.left(4);
        if (fourCC == "VP8L")
            return true;
        if (fourCC == "VP8 ")
            return false;
        const auto* sizeBytes = reinterpret_cast<const uchar*>(chunkHeader.constData() + 4);
        const quint32 size = quint32(sizeBytes[0]) | quint32(sizeBytes[1]) << 8 | quint32(sizeBytes[2]) << 16
            | quint32(sizeBytes[3]) << 24;
        if (!file.seek(file.pos() + size + (size & 1)))
            return false;
    }
    return false;
}

// What a save copies from its source file.
struct SourceProperties {
    VImage header;              // carries the metadata fields; empty without a readable source
    std::optional<double> xres; // pixels per millimetre, when the source records one
    std::optional<double> yres;
    bool losslessWebP = false;
    QByteArray path;
};

SourceProperties readSource(const std::optional<QUrl>& source)
{
    SourceProperties properties;
    if (!source)
        return properties;
    properties.path = localPath(*source);
    if (properties.path.isEmpty())
        return properties;
    const char* loader = loaderFor(properties.path);
    if (!loader)
        return properties;
    try {
        properties.header = open(loader, properties.path);
        // 1 pixel per millimetre is libvips' placeholder for "no resolution recorded".
        if (properties.header.xres() > 1.0 + 1e-6 && properties.header.yres() > 1.0 + 1e-6) {
            properties.xres = properties.header.xres();
            properties.yres = properties.header.yres();
        }
        properties.losslessWebP = std::strncmp(loader, "VipsForeignLoadWebp", 19) == 0
            && isLosslessWebP(properties.path);
    } catch (const vips::VError&) {
        vips_error_clear();
        properties.header = VImage();
    }
    return properties;
}

bool isCopiedField(const char* name)
{
    // The IFD1 directory describes the embedded thumbnail, which still shows the old pixels.
    if (std::strncmp(name, "exif-ifd1-", 10) == 0)
        return false;
    return std::strncmp(name, "exif-", 5) == 0 || std::strcmp(name, VIPS_META_XMP_NAME) == 0
        || std::strcmp(name, VIPS_META_IPTC_NAME) == 0;
}

void copyMetadata(const VImage& from, VImage& to)
{
    if (!from.get_image())
        return;
    gchar** fields = vips_image_get_fields(from.get_image());
    for (gchar** field = fields; field && *field; ++field) {
        if (!isCopiedField(*field))
            continue;
        GValue value = G_VALUE_INIT;
        if (vips_image_get(from.get_image(), *field, &value) == 0) {
            vips_image_set(to.get_image(), *field, &value);
            g_value_unset(&value);
        }
    }
    g_strfreev(fields);
}

int freeBlob(void* data, void*)
{
    g_free(data);
    return 0;
}

void setBlob(VImage& image, const char* name, const QByteArray& bytes)
{
    void* copy = g_malloc(size_t(bytes.size()));
    std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
    image.set(name, freeBlob, copy, size_t(bytes.size()));
}

QByteArray blob(const VImage& image, const char* name)
{
    if (!image.get_image() || image.get_typeof(name) != VIPS_TYPE_BLOB)
        return {};
    size_t length = 0;
    const void* data = image.get_blob(name, &length);
    return QByteArray(static_cast<const char*>(data), qsizetype(length));
}

void setExifString(VImage& image, const char* name, const QString& value)
{
    image.set(name, value.toUtf8().constData());
}

VImage prepareForEncoding(const QImage& bitmap, Encoding encoding, const SourceProperties& source,
                          std::optional<double> dpi)
{
    VImage image = VipsConversion::fromQImage(bitmap, true);
    if (image.bands() == 4 && encoding == Encoding::jpeg)
        image = image.flatten(VImage::option()->set("background", std::vector<double>{255, 255, 255}));
    image = image.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));

    // Setting an EXIF block makes libvips parse it into its fields, resolution and thumbnail,
    // so the resolution is applied after it and the parsed thumbnail is dropped.
    copyMetadata(source.header, image);
    if (const QByteArray exif = blob(image, VIPS_META_EXIF_NAME); !exif.isEmpty())
        setBlob(image, VIPS_META_EXIF_NAME, ExifMetadata::withoutThumbnail(exif));
    image.remove("jpeg-thumbnail-data");

    // Without a source or a dpi, the customary 72 (a QImage's own default follows the screen).
    double xres = 72 / 25.4;
    double yres = 72 / 25.4;
    if (dpi && *dpi > 0) {
        xres = yres = *dpi / 25.4;
    } else if (source.xres) {
        xres = *source.xres;
        yres = *source.yres;
    }
    // The encoders write the EXIF resolution, pixel dimensions and orientation from these.
    image = image.copy(VImage::option()->set("xres", xres)->set("yres", yres));
    image.set(VIPS_META_ORIENTATION, 1);
    // The numbers are in the bitmap's own profile, which goes with them; untagged ones are sRGB.
    const QByteArray profile = bitmap.colorSpace().isValid() ? bitmap.colorSpace().iccProfile() : QByteArray();
    if (!profile.isEmpty())
        setBlob(image, VIPS_META_ICC_NAME, profile);
    const bool sRGB = profile.isEmpty() || bitmap.colorSpace() == QColorSpace(QColorSpace::SRgb);
    setExifString(image, "exif-ifd2-ColorSpace",
                  sRGB ? QStringLiteral("1 (sRGB, Short, 1 components, 2 bytes)")
                       : QStringLiteral("65535 (Uncalibrated, Short, 1 components, 2 bytes)"));
    // XMP repeats the orientation and pixel size; readers that prefer it would turn the image again.
    if (const QByteArray xmp = blob(image, VIPS_META_XMP_NAME); !xmp.isEmpty())
        setBlob(image, VIPS_META_XMP_NAME, ExifMetadata::uprightXmp(xmp, QSize(image.width(), image.height())));
    return image;
}

QByteArray encode(const VImage& image, const Encoder& encoder, const SourceProperties& source)
{
    vips::VOption* options = VImage::option();
    switch (encoder.encoding) {
    case Encoding::png:
    case Encoding::gif: break;
    case Encoding::jpeg: options->set("Q", 95); break;
    case Encoding::heif: options->set("Q", 95); break;
    case Encoding::tiff:
        options->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_LZW)
            ->set("predictor", VIPS_FOREIGN_TIFF_PREDICTOR_HORIZONTAL)
            ->set("resunit", VIPS_FOREIGN_TIFF_RESUNIT_INCH);
        break;
    case Encoding::webp:
        // The encoder's own default (75) would quietly degrade every lossy WebP on each save.
        if (source.losslessWebP)
            options->set("lossless", true);
        else
            options->set("Q", 95);
        break;
    case Encoding::bmp: options->set("format", "bmp"); break;
    }
    VipsBlob* output = nullptr;
    VImage::call(encoder.operation, options->set("in", image)->set("buffer", &output));
    if (!output)
        throw vips::VError("the encoder returned nothing");
    size_t length = 0;
    const void* data = vips_blob_get(output, &length);
    QByteArray bytes(static_cast<const char*>(data), qsizetype(length));
    vips_area_unref(VIPS_AREA(output));
    return bytes;
}

// Reports a write's progress and stops it when told to.
struct WriteProgress {
    const std::function<bool(int)>* told;
    int last = -1;

    void report(VipsImage* image, int percent)
    {
        if (percent == last)
            return;
        last = percent;
        if (!(*told)(percent))
            vips_image_set_kill(image, TRUE);
    }
    // libvips reports a small image only as begun and ended.
    static void begun(VipsImage* image, VipsProgress*, void* context) { static_cast<WriteProgress*>(context)->report(image, 0); }
    static void eval(VipsImage* image, VipsProgress* progress, void* context)
    {
        static_cast<WriteProgress*>(context)->report(image, progress->percent);
    }
    static void ended(VipsImage* image, VipsProgress*, void* context) { static_cast<WriteProgress*>(context)->report(image, 100); }
};

// The image's own metadata made true of it upright and written anew: orientation 1, no stale
// thumbnail, XMP that repeats neither the old orientation nor the old size.
void uprightMetadata(VImage& image)
{
    if (const QByteArray exif = blob(image, VIPS_META_EXIF_NAME); !exif.isEmpty())
        setBlob(image, VIPS_META_EXIF_NAME, ExifMetadata::withoutThumbnail(exif));
    image.remove("jpeg-thumbnail-data");
    image.set(VIPS_META_ORIENTATION, 1);
    if (const QByteArray xmp = blob(image, VIPS_META_XMP_NAME); !xmp.isEmpty())
        setBlob(image, VIPS_META_XMP_NAME, ExifMetadata::uprightXmp(xmp, QSize(image.width(), image.height())));
}

// Whether a TIFF's pixels are JPEG-coded: re-encoded losslessly, it would grow several times.
bool isJpegCodedTiff(const QByteArray& path)
{
    const std::optional<int> compression = ImageCapacity::tiffCompression(QFile::decodeName(path));
    return compression == 6 || compression == 7;
}

} // namespace

void configure(const char* argv0, ImageCache* cache)
{
    decodedImages = cache;
    VipsLibrary::configure(argv0, [] {
        vips_cache_set_max(0);
        // The run-time compiled vector code (liborc 0.4.33) frees its code memory without a lock:
        // pipelines made and dropped on several pool threads at once (thumbnails, blurs) crash
        // in it now and then. The plain C paths are as fast for thumbnails; blurs take longer.
        vips_vector_set_enabled(FALSE);
        // One worker per core for each pipeline, like the thread pool that runs several of
        // them at once; an explicit VIPS_CONCURRENCY still wins. Under an address-space limit
        // each worker's buffers and file windows count against it: a few do.
        if (qEnvironmentVariableIsEmpty("VIPS_CONCURRENCY"))
            vips_concurrency_set(AddressSpace::limit() ? std::min(4, QThread::idealThreadCount()) : QThread::idealThreadCount());
        ExifMetadata::initialize();
    });
}

bool start()
{
    return VipsLibrary::ensureStarted();
}

void shutdown()
{
    // A job still running after a second keeps libvips; the process is ending anyway.
    if (VipsLibrary::hasStarted() && QThreadPool::globalInstance()->waitForDone(1000))
        vips_shutdown();
}

std::variant<QByteArray, ImageWritingError> encodeExportImage(const QImage& image, const QString& extension, double dpi)
{
    const QString format = extension.toLower();
    const bool png = format == QLatin1String("png");
    if (!png && format != QLatin1String("jpg") && format != QLatin1String("jpeg"))
        return ImageWritingError::unsupported(extension);
    // Deflate is where a page's PNG spends its time; this encoder spreads it over every core.
    if (png) {
        std::optional<QByteArray> bytes = PngEncoder::encode(image, dpi);
        if (!bytes)
            return ImageWritingError::encodingDidNotComplete();
        return *std::move(bytes);
    }
    VipsThreadRelease release;
    try {
        VImage pixels = VipsConversion::fromQImage(image, true);
        if (pixels.has_alpha())
            pixels = pixels.flatten(VImage::option()->set("background", std::vector<double>{255, 255, 255}));
        if (dpi > 0)
            pixels = pixels.copy(VImage::option()->set("xres", dpi / 25.4)->set("yres", dpi / 25.4));
        // A page has no metadata of its own to strip; a stripped JPEG would also lose the resolution,
        // which it records only in its EXIF block.
        VipsBlob* encoded = pixels.jpegsave_buffer(VImage::option()->set("Q", 95));
        QByteArray bytes(static_cast<const char*>(VIPS_AREA(encoded)->data), qsizetype(VIPS_AREA(encoded)->length));
        vips_area_unref(VIPS_AREA(encoded));
        return bytes;
    } catch (const vips::VError&) {
        return ImageWritingError::noEncoder();
    }
}

QImage loadOriented(const QUrl& url)
{
    VipsThreadRelease release;
    if (std::optional<QImage> cached = imageCache().object(url))
        return *cached;
    const QByteArray path = localPath(url);
    if (path.isEmpty())
        return {};
    DecodeResult decoded = decodeUpright(path);
    switch (decoded.outcome) {
    case Decode::image:
        imageCache().insert(url, decoded.image, decoded.width * decoded.height * 4);
        return decoded.image;
    case Decode::unrecognised: return loadWithQt(QFile::decodeName(path));
    case Decode::refused: break;
    }
    return {};
}

std::optional<ImagePreview> loadPreview(const QUrl& url, QSize cover)
{
    VipsThreadRelease release;
    const QByteArray path = localPath(url);
    if (path.isEmpty() || cover.isEmpty() || imageCache().object(url))
        return std::nullopt;
    const char* loader = loaderFor(path);
    if (!loader || declaresMoreThanABitmap(loader, path))
        return std::nullopt;
    const std::optional<VipsFailOn> strictness = decodeStrictness(loader, path);
    if (!strictness)
        return std::nullopt;
    try {
        const VImage header = open(loader, path, *strictness);
        const qint64 width = header.width();
        const qint64 height = header.height();
        if (exceedsPixelLimit(width, height, path) || width * height <= previewPixelThreshold)
            return std::nullopt;
        const int orientation = isHeifLoader(loader) ? 1 : orientationOf(header);
        ImagePreview preview;
        preview.fullSize = orientation >= 5 ? QSize(int(height), int(width)) : QSize(int(width), int(height));
        const std::optional<QSize> reducedTo = ImageLoading::previewSizeFor(preview.fullSize, cover);
        if (!reducedTo)
            return std::nullopt;
        const QSize shown = *reducedTo;
        if (isJpegLoader(loader) && !header.get_typeof(VIPS_META_ICC_NAME) && (header.bands() == 3 || header.bands() == 1)) {
            QFile file(QFile::decodeName(path));
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            std::optional<QImage> reduced = JpegTransform::decodeReducedUpright(file.readAll(), orientation, shown,
                                                                                ImageLimits::maximumPixelCount);
            if (!reduced)
                return std::nullopt;
            preview.image = *std::move(reduced);
            return preview;
        }
        // Elsewhere only formats whose decoder can reduce while it reads gain anything.
        if (!isHeifLoader(loader) && std::strncmp(loader, "VipsForeignLoadWebp", 19) != 0)
            return std::nullopt;
        const int longerSide = std::max(shown.width(), shown.height());
        VImage reduced = VImage::thumbnail(path.constData(), longerSide,
                                           VImage::option()
                                               ->set("height", longerSide)
                                               ->set("size", VIPS_SIZE_DOWN)
                                               ->set("no_rotate", isHeifLoader(loader))
                                               ->set("fail_on", *strictness));
        preview.image = VipsConversion::toQImage(reduced, QImage::Format_ARGB32_Premultiplied);
        if (preview.image.isNull())
            return std::nullopt;
        return preview;
    } catch (const vips::VError&) {
        vips_error_clear();
    } catch (const std::bad_alloc&) {
        vips_error_clear();
    }
    return std::nullopt;
}

QImage loadThumbnail(const QUrl& url, int maxPixelSize)
{
    VipsThreadRelease release;
    const QByteArray path = localPath(url);
    if (path.isEmpty() || maxPixelSize <= 0)
        return {};
    const char* loader = loaderFor(path);
    if (!loader)
        return {};
    const std::optional<VipsFailOn> strictness = decodeStrictness(loader, path);
    if (!strictness)
        return {};
    try {
        const VImage header = open(loader, path, *strictness);
        // Shrunk while it is read, a thumbnail never holds the image: tiled images have one too.
        if (exceedsTiledLimit(header.width(), header.height(), path) || !codedDataIsComplete(loader, path))
            return {};
        VImage thumbnail = VImage::thumbnail(path.constData(), maxPixelSize,
                                             VImage::option()
                                                 ->set("height", maxPixelSize)
                                                 ->set("size", VIPS_SIZE_DOWN)
                                                 ->set("no_rotate", isHeifLoader(loader))
                                                 ->set("fail_on", *strictness));
        return VipsConversion::toQImage(thumbnail, QImage::Format_ARGB32_Premultiplied);
    } catch (const vips::VError&) {
        vips_error_clear();
    } catch (const std::bad_alloc&) {
        vips_error_clear();
    }
    return {};
}

void setLargestBitmapPixelCount(qint64 pixels)
{
    largestBitmap = pixels;
}

std::shared_ptr<TiledImage> openTiled(const QUrl& url)
{
    VipsThreadRelease release;
    const QByteArray path = localPath(url);
    if (path.isEmpty())
        return {};
    const char* loader = loaderFor(path);
    if (!loader)
        return {};
    const std::optional<VipsFailOn> strictness = decodeStrictness(loader, path);
    if (!strictness)
        return {};
    try {
        const VImage header = open(loader, path, *strictness);
        if (exceedsTiledLimit(header.width(), header.height(), path))
            return {};
        return VipsTiledImage::open({path, loader, *strictness, isHeifLoader(loader) ? 1 : orientationOf(header),
                                     QSize(header.width(), header.height())});
    } catch (const vips::VError&) {
        vips_error_clear();
    } catch (const std::bad_alloc&) {
        vips_error_clear();
    }
    return {};
}

std::optional<ImageWritingError> writeTiled(const QUrl& source, const QUrl& url, const ImageLoading::TiledWrite& request)
{
    VipsThreadRelease release;
    const QString extension = QFileInfo(url.path()).suffix();
    const std::optional<Encoder> encoder = encoderFor(extension.toLower());
    if (!encoder)
        return ImageWritingError::unsupported(extension);
    if (encoder->encoding != Encoding::jpeg && encoder->encoding != Encoding::png && encoder->encoding != Encoding::tiff)
        return ImageWritingError::tooLargeFor(extension);
    const QByteArray sourcePath = localPath(source);
    const QByteArray path = localPath(url);
    const char* loader = sourcePath.isEmpty() ? nullptr : loaderFor(sourcePath);
    const std::optional<VipsFailOn> strictness = loader ? decodeStrictness(loader, sourcePath) : std::nullopt;
    if (path.isEmpty() || !strictness)
        return ImageWritingError::encodingDidNotComplete();
    try {
        const VImage header = open(loader, sourcePath, *strictness);
        if (exceedsTiledLimit(header.width(), header.height(), sourcePath))
            return ImageWritingError::encodingDidNotComplete();
        const int orientation = isHeifLoader(loader) ? 1 : orientationOf(header);
        // Rows read in the file's order stay in it through a left-right mirror; anything else
        // reads the rows out of order (libvips first decodes the file whole into a temporary
        // copy where it cannot read a region at a time).
        const bool inOrder = (orientation == 1 || orientation == 2) && request.edits.clockwiseTurns == 0;
        VImage image;
        VImage::call(loader, VImage::option()
                                 ->set("filename", sourcePath.constData())
                                 ->set("out", &image)
                                 ->set("access", inOrder ? VIPS_ACCESS_SEQUENTIAL : VIPS_ACCESS_RANDOM)
                                 ->set("fail_on", *strictness));
        image = image.copy();
        image.set(VIPS_META_ORIENTATION, orientation);
        image = VipsConversion::toRGB8(image.autorot(), VipsConversion::ColourSpace::own);
        if (request.overlay && !request.overlayBounds.isEmpty())
            image = VipsTiledImage::withOverlay(image, request.overlay, request.overlayBounds);
        switch (request.edits.clockwiseTurns) {
        case 1: image = image.rot(VIPS_ANGLE_D90); break;
        case 2: image = image.rot(VIPS_ANGLE_D180); break;
        case 3: image = image.rot(VIPS_ANGLE_D270); break;
        default: break;
        }
        if (request.edits.mirrored)
            image = image.fliphor();
        if (image.bands() == 4 && encoder->encoding == Encoding::jpeg)
            image = image.flatten(VImage::option()->set("background", std::vector<double>{255, 255, 255}));
        image = image.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        uprightMetadata(image);

        vips::VOption* options = VImage::option()->set("in", image);
        const char* saver = "jpegsave";
        switch (encoder->encoding) {
        case Encoding::jpeg: options->set("Q", 95); break;
        case Encoding::png: saver = "pngsave"; break;
        default:
            saver = "tiffsave";
            options->set("tile", true)
                ->set("tile_width", 256)
                ->set("tile_height", 256)
                ->set("pyramid", true)
                ->set("resunit", VIPS_FOREIGN_TIFF_RESUNIT_INCH)
                ->set("bigtiff", qint64(image.width()) * image.height() * image.bands() >= (qint64(1) << 32));
            if (isJpegLoader(loader) || isJpegCodedTiff(sourcePath))
                options->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_JPEG)->set("Q", 95);
            else
                options->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE)
                    ->set("predictor", VIPS_FOREIGN_TIFF_PREDICTOR_HORIZONTAL);
            break;
        }
        WriteProgress progress{&request.progress};
        if (request.progress) {
            vips_image_set_progress(image.get_image(), TRUE);
            g_signal_connect(image.get_image(), "preeval", G_CALLBACK(WriteProgress::begun), &progress);
            g_signal_connect(image.get_image(), "eval", G_CALLBACK(WriteProgress::eval), &progress);
            g_signal_connect(image.get_image(), "posteval", G_CALLBACK(WriteProgress::ended), &progress);
        }
        return AtomicFileWriter::replaceByWriting(QFile::decodeName(path), [&](const QString& temporary) -> std::optional<ImageWritingError> {
            const QByteArray to = QFile::encodeName(temporary);
            try {
                VImage::call(saver, options->set("filename", to.constData()));
            } catch (const vips::VError&) {
                vips_error_clear();
                return ImageWritingError::encodingDidNotComplete();
            }
            if (vips_image_iskilled(image.get_image()))
                return ImageWritingError::encodingDidNotComplete();
            return std::nullopt;
        });
    } catch (const vips::VError&) {
        vips_error_clear();
    } catch (const std::bad_alloc&) {
        vips_error_clear();
    }
    return ImageWritingError::encodingDidNotComplete();
}

std::variant<bool, ImageWritingError> writeTurnedJpeg(const QUrl& source, const QUrl& url, ImageOrientation edits)
{
    VipsThreadRelease release;
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    const std::optional<Encoder> encoder = encoderFor(extension);
    const QByteArray sourcePath = localPath(source);
    const QByteArray path = localPath(url);
    if (!encoder || encoder->encoding != Encoding::jpeg || sourcePath.isEmpty() || path.isEmpty())
        return false;
    const char* loader = loaderFor(sourcePath);
    // Damaged coded data is refused while the blocks are read.
    if (!loader || !isJpegLoader(loader))
        return false;
    int orientation = 1;
    try {
        orientation = orientationOf(open(loader, sourcePath));
    } catch (const vips::VError&) {
        vips_error_clear();
        return false;
    }
    QFile file(QFile::decodeName(sourcePath));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray original = file.readAll();
    file.close();

    // Stored pixels → upright (the file's orientation) → the edits, as one transform.
    const ImageOrientation total = ImageOrientation::fromExif(orientation).then(edits);
    const std::optional<QByteArray> turned
        = JpegLosslessTurn::turned(original, total, ImageLimits::maximumPixelCount, ExifMetadata::uprightJpeg);
    if (!turned)
        return false;
    if (std::optional<ImageWritingError> error = AtomicFileWriter::replace(QFile::decodeName(path), *turned))
        return *error;
    return true;
}

std::optional<ImageWritingError> write(const QImage& image, const QUrl& url, const std::optional<QUrl>& source, std::optional<double> dpi)
{
    VipsThreadRelease release;
    const QString extension = QFileInfo(url.path()).suffix();
    const std::optional<Encoder> encoder = encoderFor(extension.toLower());
    if (!encoder)
        return ImageWritingError::unsupported(extension);
    if (vips_type_find("VipsOperation", encoder->operation) == 0)
        return ImageWritingError::noEncoder();
    const QByteArray path = localPath(url);
    if (path.isEmpty() || image.isNull())
        return ImageWritingError::encodingDidNotComplete();

    QByteArray bytes;
    try {
        const SourceProperties properties = readSource(source);
        const VImage prepared = prepareForEncoding(image, encoder->encoding, properties, dpi);
        bytes = encode(prepared, *encoder, properties);
        if (encoder->encoding == Encoding::tiff) {
            std::optional<QByteArray> withExif = ExifMetadata::embedInTiff(
                bytes, blob(properties.header, VIPS_META_EXIF_NAME), QFile::decodeName(properties.path),
                QSize(prepared.width(), prepared.height()));
            if (!withExif)
                return ImageWritingError::encodingDidNotComplete();
            bytes = std::move(*withExif);
        }
    } catch (const vips::VError&) {
        vips_error_clear();
        return ImageWritingError::encodingDidNotComplete();
    } catch (const std::bad_alloc&) {
        vips_error_clear();
        return ImageWritingError::encodingDidNotComplete();
    }
    return AtomicFileWriter::replace(QFile::decodeName(path), bytes);
}

} // namespace quillet::ImageCodecs

extern "C" Q_DECL_EXPORT const quillet::ImageCodecsTable* quillet_image_codecs()
{
    namespace codecs = quillet::ImageCodecs;
    static const quillet::ImageCodecsTable table{quillet::ImageCodecsTable::currentVersion,
                                                 codecs::configure,
                                                 codecs::start,
                                                 codecs::shutdown,
                                                 codecs::loadOriented,
                                                 codecs::loadPreview,
                                                 codecs::loadThumbnail,
                                                 codecs::write,
                                                 codecs::writeTurnedJpeg,
                                                 codecs::encodeExportImage,
                                                 codecs::setLargestBitmapPixelCount,
                                                 codecs::openTiled,
                                                 codecs::writeTiled};
    return &table;
}
