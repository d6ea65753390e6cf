// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/ImageComposition.h"
#include "imageio/AtomicFileWriter.h"
#include "imageio/ImageLoading.h"
#include "imageio/ImageWritingError.h"
#include "support/ImageFixtures.h"

#include <QColorSpace>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

using namespace quillet;
using namespace quillet::fixtures;
using vips::VImage;

namespace {

// A write that must succeed; on failure the test reports the error.
::testing::AssertionResult written(const std::optional<ImageWritingError>& error)
{
    // An empty optional is the good case, so the helper turns the sense round to fit
    // `ASSERT_TRUE`.
    if (!error)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << error->domain().toStdString() << " " << error->code() << " "
                                         << error->systemReason().toStdString();
}

// What the tests compare, in one form for both readers. A field whose tag is absent keeps its
// zero, false or empty value; `xmpOrientation` is filled only by `readWithExiv2`.
struct Metadata {
    std::string model;
    std::string latitude;
    long pixelWidth = 0;
    long pixelHeight = 0;
    double dpi = 0;
    long orientation = 0;
    std::string colourSpace;
    bool hasThumbnail = false;
    std::string xmpOrientation;
};

// libvips reads the EXIF of every format but TIFF; exiv2 reads TIFF.
std::string vipsField(const VImage& image, const char* name)
{
    // Asking for the string of an absent field would throw, so its type is checked first; 0 means
    // there is no such field.
    if (!image.get_typeof(name))
        return {};
    const std::string value = image.get_string(name);
    // libvips appends a description to the value, as in "QuilletCam 1 (QuilletCam 1, ASCII, 13
    // components, 13 bytes)". Cutting at the first " (" leaves the value; without one, `find`
    // gives `npos` and the whole string is kept.
    return value.substr(0, value.find(" ("));
}

// In libvips' field names ifd0 is the main image, ifd1 the thumbnail, ifd2 the Exif block and ifd3
// the GPS block. An absent number arrives as an empty string, which `atol` turns into 0.
Metadata readWithVips(const QString& path)
{
    const VImage image = VImage::new_from_file(QFile::encodeName(path));
    Metadata metadata;
    metadata.model = vipsField(image, "exif-ifd0-Model");
    metadata.latitude = vipsField(image, "exif-ifd3-GPSLatitude");
    metadata.pixelWidth = std::atol(vipsField(image, "exif-ifd2-PixelXDimension").c_str());
    metadata.pixelHeight = std::atol(vipsField(image, "exif-ifd2-PixelYDimension").c_str());
    metadata.orientation = std::atol(vipsField(image, "exif-ifd0-Orientation").c_str());
    metadata.colourSpace = vipsField(image, "exif-ifd2-ColorSpace");
    const std::string resolution = vipsField(image, "exif-ifd0-XResolution");
    const size_t slash = resolution.find('/');
    // The resolution is a fraction in text form. `atof` stops at the slash, so "20000/100" gives
    // 20000 and then, read from behind the slash, 100: 200 dpi.
    if (slash != std::string::npos)
        metadata.dpi = std::atof(resolution.c_str()) / std::atof(resolution.c_str() + slash + 1);
    // A thumbnail counts if either its data was extracted or the thumbnail block still has a
    // Compression tag, so a block left without its picture is noticed too.
    metadata.hasThumbnail = image.get_typeof("jpeg-thumbnail-data") != 0 || !vipsField(image, "exif-ifd1-Compression").empty();
    return metadata;
}

Metadata readWithExiv2(const QString& path)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    // Opening only identifies the file; the EXIF and XMP containers stay empty until this call.
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    // `findKey` looks a tag up without adding it. Both lambdas return an empty value for an absent
    // tag, in line with the defaults of `Metadata`.
    const auto text = [&exif](const char* key) {
        const auto found = exif.findKey(Exiv2::ExifKey(key));
        return found == exif.end() ? std::string() : found->toString();
    };
    const auto number = [&exif](const char* key) {
        const auto found = exif.findKey(Exiv2::ExifKey(key));
        return found == exif.end() ? 0L : long(found->toLong());
    };
    Metadata metadata;
    metadata.model = text("Exif.Image.Model");
    metadata.latitude = text("Exif.GPSInfo.GPSLatitude");
    metadata.pixelWidth = number("Exif.Photo.PixelXDimension");
    metadata.pixelHeight = number("Exif.Photo.PixelYDimension");
    metadata.orientation = number("Exif.Image.Orientation");
    metadata.colourSpace = text("Exif.Photo.ColorSpace");
    // Converting the tag to a float already divides the fraction, so no parsing as in
    // `readWithVips` is needed.
    if (const auto found = exif.findKey(Exiv2::ExifKey("Exif.Image.XResolution")); found != exif.end())
        metadata.dpi = found->toFloat();
    metadata.hasThumbnail = Exiv2::ExifThumbC(exif).copy().size_ > 0;
    const Exiv2::XmpData& xmp = image->xmpData();
    if (const auto found = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")); found != xmp.end())
        metadata.xmpOrientation = found->toString();
    return metadata;
}

Metadata readMetadata(const QString& path)
{
    // The reader is chosen by the exact ending ".tiff"; a file named ".tif" would go to libvips.
    return path.endsWith(QLatin1String(".tiff")) ? readWithExiv2(path) : readWithVips(path);
}

// A camera JPEG: 200 dpi, a model, a GPS latitude, an embedded thumbnail and XMP orientation.
QString cameraJpeg(const QTemporaryDir& dir, int width = 80, int height = 60)
{
    // libvips counts resolution in pixels per millimetre, so 200 dpi is 200 / 25.4, about 7.87.
    VImage pixels = quadrants(width, height).copy(VImage::option()->set("xres", 200 / 25.4)->set("yres", 200 / 25.4));
    const QString path = save(pixels, dir, QStringLiteral("camera.jpg"));
    // The picture is on disk by now; the tags are added by opening that file again with exiv2 and
    // rewriting its metadata.
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.Make"] = "Quillet";
    exif["Exif.Image.Model"] = "QuilletCam 1";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    // Degrees, minutes and seconds as fractions: 48°, 51′ and 2400/100 = 24″. The tests compare
    // this very text.
    exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 2400/100";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    exif["Exif.GPSInfo.GPSLongitude"] = "2/1 21/1 300/100";
    // The thumbnail is a JPEG of its own, so a `thumb.jpg` also remains in the directory.
    const QByteArray thumbnail = readAll(save(quadrants(16, 12), dir, QStringLiteral("thumb.jpg")));
    Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbnail.constData()),
                                            long(thumbnail.size()));
    // The pixels were stored upright, so this 6 does not describe them. It is there so that a test
    // can see it change to 1.
    image->xmpData()["Xmp.tiff.Orientation"] = "6";
    // Up to here the changes exist only in memory; this call puts them into the file.
    image->writeMetadata();
    return path;
}

// 80 × 60 becomes 40 × 30. Both sides halve evenly, so ignoring the aspect ratio distorts nothing.
QImage halfSize(const QImage& image)
{
    return image.scaled(image.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Finds out by encoding a tiny picture, since the HEVC encoder is an optional part of libheif.
// Tests call it to leave out the HEIF formats where it is missing.
bool heifEncoderWorks()
{
    try {
        VipsBlob* blob = solid(8, 8, Qt::red).heifsave_buffer();
        // The encoded result belongs to the caller and is released through its reference count.
        vips_area_unref(VIPS_AREA(blob));
        return true;
    } catch (const vips::VError&) {
        return false;
    }
}

class ImageLoadingWrite : public ::testing::Test {
protected:
    void SetUp() override { ImageLoading::imageCache().clear(); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ImageLoadingWrite, MetadataFollowsTheImageIntoEveryFormat)
{
    const QString source = cameraJpeg(dir);
    // Halving the picture makes the source's own pixel dimensions wrong for the output, so the
    // checks below can tell copied tags from updated ones.
    const QImage resized = halfSize(ImageLoading::loadOriented(url(source)));
    for (const char* extension : {"png", "jpg", "heic", "webp", "tiff"}) {
        if (QByteArray(extension) == "heic" && !heifEncoderWorks())
            continue;
        // Without a value the source's 200 dpi has to carry over; with 300 the given value has to
        // win.
        for (std::optional<double> dpi : {std::optional<double>(), std::optional<double>(300)}) {
            SCOPED_TRACE(std::string(extension) + (dpi ? " at 300 dpi" : " with the source's dpi"));
            const QString path = dir.filePath(QStringLiteral("out%1.%2").arg(dpi ? 300 : 0).arg(QLatin1String(extension)));
            ASSERT_TRUE(written(ImageLoading::write(resized, url(path), url(source), dpi)));
            // From here to the end of the block `written` is this metadata and hides the helper of
            // that name, so the helper has to be called before this line.
            const Metadata written = readMetadata(path);
            EXPECT_EQ(written.model, "QuilletCam 1");
            EXPECT_EQ(written.latitude, "48/1 51/1 2400/100");
            EXPECT_EQ(written.pixelWidth, 40);
            EXPECT_EQ(written.pixelHeight, 30);
            // The HEIF reader hides the tag: libheif applies the turn.
            if (QByteArray(extension) != "heic") {
                EXPECT_EQ(written.orientation, 1);
            }
            // The resolution passes through pixels per millimetre and through fractions, hence a
            // small margin instead of equality.
            EXPECT_NEAR(written.dpi, dpi ? 300 : 200, 0.05);
            EXPECT_EQ(written.colourSpace, "1"); // sRGB, not the encoder's "uncalibrated"
            // The source's embedded thumbnail shows the picture before the edit, so it must not
            // travel along.
            EXPECT_FALSE(written.hasThumbnail);
            const QImage reopened = ImageLoading::loadOriented(url(path));
            EXPECT_EQ(reopened.size(), QSize(40, 30));
            EXPECT_TRUE(showsQuadrantsUpright(reopened));
        }
    }
}

TEST_F(ImageLoadingWrite, XmpOrientationIsResetWithTheExifOne)
{
    const QString source = cameraJpeg(dir);
    // Makes sure the source really carries a 6; otherwise the 1 at the end would not prove a
    // reset.
    ASSERT_EQ(readWithExiv2(source).xmpOrientation, "6");
    const QString path = dir.filePath(QStringLiteral("out.jpg"));
    ASSERT_TRUE(written(ImageLoading::write(ImageLoading::loadOriented(url(source)), url(path), url(source))));
    EXPECT_EQ(readWithExiv2(path).xmpOrientation, "1");
}

namespace {

QByteArray profileOf(const VImage& image)
{
    // An image without a profile gives an empty array, which callers use as the sign for "no
    // profile".
    if (image.get_typeof(VIPS_META_ICC_NAME) != VIPS_TYPE_BLOB)
        return {};
    size_t length = 0;
    const void* data = image.get_blob(VIPS_META_ICC_NAME, &length);
    // The blob still belongs to the image, so the bytes are copied out before the image can go
    // away.
    return QByteArray(static_cast<const char*>(data), qsizetype(length));
}

// The stored numbers of one pixel, whatever profile they are in.
QColor storedNumbersAt(const VImage& image, int x, int y)
{
    // One number per band. The image needs at least three bands, since the first three are read
    // without a check.
    const std::vector<double> pixel = image.getpoint(x, y);
    return QColor(int(std::lround(pixel[0])), int(std::lround(pixel[1])), int(std::lround(pixel[2])));
}

} // namespace

// A Display P3 photo keeps its numbers in memory and its profile on disk, so a green that sRGB
// cannot show survives an edit; markup drawn on it is converted into P3.
TEST_F(ImageLoadingWrite, WideGamutPhotoKeepsItsColoursAndProfileThroughAMarkedUpSave)
{
    // libvips attaches the target profile when it converts, so a throwaway white square is enough
    // to get the bytes of its P3 profile.
    const QByteArray p3 = profileOf(solid(8, 8, Qt::white).icc_transform("p3", VImage::option()->set("input_profile", "srgb")));
    ASSERT_FALSE(p3.isEmpty());
    // The numbers 0, 255, 0 are not converted; the profile attached next makes them mean the pure
    // green of P3, which lies outside sRGB.
    VImage green = solid(64, 32, QColor(0, 255, 0)).copy();
    // The image takes over the duplicated buffer and frees it through the callback. Handing it
    // `p3`'s own memory would have it freed twice.
    green.set(VIPS_META_ICC_NAME, [](void* data, void*) { g_free(data); return 0; },
              g_memdup2(p3.constData(), gsize(p3.size())), size_t(p3.size()));
    const QString source = save(green, dir, QStringLiteral("p3.jpg[Q=100]"));

    const QImage loaded = ImageLoading::loadOriented(url(source));
    ASSERT_EQ(loaded.size(), QSize(64, 32));
    EXPECT_TRUE(loaded.colorSpace().isValid());
    EXPECT_NE(loaded.colorSpace(), QColorSpace(QColorSpace::SRgb));
    // Converting to sRGB on load would have moved these numbers, so finding them unchanged shows
    // that the P3 values were kept.
    EXPECT_TRUE(near(colourAt(loaded, 0.125, 0.5), QColor(0, 255, 0), 2));

    // Pure sRGB red over the right quarter.
    ImageEditState state;
    MarkupItem box;
    box.kind = MarkupItemKind::rectangle;
    // Markup coordinates count from the centre of the canvas. On 64 × 32, x from 16 to 32 covers
    // pixel columns 48 to 64, and y from -16 to 16 the full height.
    box.points = {{16, -16}, {32, 16}};
    box.style.customStrokeColor = QColor(255, 0, 0);
    box.style.customFillColor = QColor(255, 0, 0);
    state.markupItems = {box};
    // The canvas is as large as the bitmap, so one markup unit is one pixel.
    const QImage edited = ImageComposition::flattened(loaded, QSizeF(64, 32), state);
    for (const char* extension : {"jpg", "png", "tiff"}) {
        SCOPED_TRACE(extension);
        const QString path = dir.filePath(QStringLiteral("edited.%1").arg(QLatin1String(extension)));
        ASSERT_TRUE(written(ImageLoading::write(edited, url(path), url(source))));
        const VImage saved = VImage::new_from_file(QFile::encodeName(path));
        EXPECT_EQ(profileOf(saved), p3);
        // The point (8, 16) lies well to the left of the box, so it must still hold the photo's
        // own green.
        EXPECT_TRUE(near(storedNumbersAt(saved, 8, 16), QColor(0, 255, 0), 2));
        // The markup's red, stored as P3 numbers that show as that red again.
        QImage markup(1, 1, QImage::Format_RGB32);
        // The point (56, 16) is the middle of the red box. Its stored numbers go into a one-pixel
        // image so that Qt can convert them.
        markup.setPixelColor(0, 0, storedNumbersAt(saved, 56, 16));
        // This only labels the pixel as P3 and leaves its numbers alone; the conversion follows
        // two lines below.
        markup.setColorSpace(QColorSpace::fromIccProfile(p3));
        // sRGB red is roughly 234, 51, 35 in P3. Finding 255, 0, 0 here would mean that the markup
        // was written without conversion and shows as a stronger red.
        EXPECT_FALSE(near(markup.pixelColor(0, 0), QColor(255, 0, 0), 8));
        EXPECT_TRUE(near(markup.convertedToColorSpace(QColorSpace::SRgb).pixelColor(0, 0), QColor(255, 0, 0), 6));
    }
}

TEST_F(ImageLoadingWrite, AnSRGBPhotoStaysSRGB)
{
    const QString plain = save(solid(32, 32, QColor(200, 60, 30)), dir, QStringLiteral("plain.jpg[Q=98]"));
    const QImage loaded = ImageLoading::loadOriented(url(plain));
    // Either no profile or the sRGB one is accepted, in memory here and in the written file below.
    EXPECT_FALSE(loaded.colorSpace().isValid() && loaded.colorSpace() != QColorSpace(QColorSpace::SRgb));
    const QString path = dir.filePath(QStringLiteral("out.png"));
    ASSERT_TRUE(written(ImageLoading::write(loaded, url(path), url(plain))));
    const VImage saved = VImage::new_from_file(QFile::encodeName(path));
    const QByteArray profile = profileOf(saved);
    EXPECT_TRUE(profile.isEmpty() || QColorSpace::fromIccProfile(profile) == QColorSpace(QColorSpace::SRgb));
    EXPECT_TRUE(near(storedNumbersAt(saved, 16, 16), QColor(200, 60, 30), 4));
}

namespace {

// The first quantisation table of a JPEG (its luminance table), summed.
int luminanceTableSum(const QByteArray& jpeg)
{
    // Behind the FF DB marker come 2 bytes of length and 1 byte with precision and table number,
    // so the 64 one-byte entries start at offset 5.
    const qsizetype dqt = jpeg.indexOf(QByteArray("\xFF\xDB", 2));
    // The file stores the entries in zigzag order. A sum does not depend on order, so it can be
    // compared with a table written row by row.
    int sum = 0;
    for (int i = 0; i < 64; ++i)
        sum += quint8(jpeg[dqt + 5 + i]);
    return sum;
}

// The same table as an IJG encoder scales it for quality q.
int expectedLuminanceTableSum(int q)
{
    static const int standard[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                     14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                     18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                     49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    // Quality 95 gives a scale of 10 percent: the entry 16 becomes (160 + 50) / 100 = 2 and 11
    // becomes 1. The clamp keeps entries from reaching 0, as all would at quality 100. `q` must be
    // at least 1 because of the division.
    const int scale = q < 50 ? 5000 / q : 200 - 2 * q;
    int sum = 0;
    for (int value : standard)
        sum += std::clamp((value * scale + 50) / 100, 1, 255);
    return sum;
}

// The mean difference per colour channel, with alpha left out. Both images need the same size and
// at least one pixel, since the loops and the divisor use the size of `a` alone.
double meanAbsoluteError(const QImage& a, const QImage& b)
{
    double total = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            total += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
        }
    }
    return total / (3.0 * a.width() * a.height());
}

// Encodes the image in memory with the options in `suffix` and decodes it again, which gives the
// reference loss of a known quality. Qt decodes where it can; for a format it has no reader for,
// libvips supplies the pixels.
QImage decoded(const VImage& image, const char* suffix)
{
    void* data = nullptr;
    size_t size = 0;
    image.write_to_buffer(suffix, &data, &size);
    // This image reads from `data` without copying it, so the buffer may be freed only after the
    // pixels have been taken out.
    const VImage back = VImage::new_from_buffer(data, size, "");
    QImage result = QImage::fromData(QByteArray(static_cast<const char*>(data), qsizetype(size)));
    if (result.isNull()) {
        // Drops a possible alpha band, because the bitmap built below has exactly 3 bytes a pixel.
        const VImage rgb = back.bands() > 3 ? back.extract_band(0, VImage::option()->set("n", 3)) : back;
        void* pixels = rgb.write_to_memory(&size);
        // The bitmap constructor merely points at `pixels`. `copy` gives the result its own
        // memory, so the buffer can be freed on the next line. The row length is passed because
        // libvips packs rows without padding.
        result = QImage(static_cast<uchar*>(pixels), rgb.width(), rgb.height(), rgb.width() * 3,
                        QImage::Format_RGB888).copy();
        g_free(pixels);
    }
    g_free(data);
    return result;
}

// Searches the whole file for the chunk's name. The lossy one is spelled "VP8 " with a space,
// which keeps it apart from the lossless "VP8L".
bool webpChunk(const QString& path, const char* fourCC)
{
    return readAll(path).indexOf(fourCC) >= 0;
}

} // namespace

TEST_F(ImageLoadingWrite, LossyFormatsAreWrittenAtQuality95)
{
    for (const char* extension : {"jpg", "jpeg", "JPG"}) {
        SCOPED_TRACE(extension);
        const QString path = dir.filePath(QStringLiteral("q.%1").arg(QLatin1String(extension)));
        // No source file is passed, so the quality seen here is the writer's own default.
        ASSERT_TRUE(written(ImageLoading::write(
            ImageLoading::loadOriented(url(save(quadrants(64, 64), dir, QStringLiteral("s.png")))), url(path))));
        EXPECT_EQ(luminanceTableSum(readAll(path)), expectedLuminanceTableSum(95));
    }

    // HEVC and WebP tables say nothing simple, so compare the loss with reference encodes.
    // Grey texture, so that chroma subsampling does not swamp the difference between qualities.
    const VImage texture = (VImage::gaussnoise(96, 96, VImage::option()->set("mean", 128)->set("sigma", 12))
                            + VImage::xyz(96, 96)[0])
                               .cast(VIPS_FORMAT_UCHAR);
    // Three equal bands make a grey RGB picture: noise on top of a ramp that rises from 0 to 95
    // across the width.
    const VImage rgbNoise = VImage::bandjoin({texture, texture, texture})
                                .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    const QString original = save(rgbNoise, dir, QStringLiteral("noise.png"));
    const QImage pixels = ImageLoading::loadOriented(url(original));
    struct Case {
        const char* extension;
        const char* reference95;
        const char* reference75;
    };
    for (const Case& c : {Case{"heic", ".heic[Q=95]", ".heic[Q=75]"}, Case{"webp", ".webp[Q=95]", ".webp[Q=75]"}}) {
        SCOPED_TRACE(c.extension);
        if (QByteArray(c.extension) == "heic" && !heifEncoderWorks())
            continue;
        const QString path = dir.filePath(QStringLiteral("q.%1").arg(QLatin1String(c.extension)));
        // The source is a PNG, so there is no WebP kind to take over and the WebP file is written
        // lossy.
        ASSERT_TRUE(written(ImageLoading::write(pixels, url(path), url(original))));
        const double ours = meanAbsoluteError(pixels, ImageLoading::loadOriented(url(path)));
        const double at95 = meanAbsoluteError(pixels, decoded(rgbNoise, c.reference95));
        const double at75 = meanAbsoluteError(pixels, decoded(rgbNoise, c.reference75));
        // The loss may differ from the reference at 95 by a tenth: a reference of 2.0 allows 1.8
        // to 2.2. The next line rules out a quality near 75, whose loss has to be clearly larger.
        EXPECT_NEAR(ours, at95, 0.1 * at95);
        EXPECT_LT(ours, 0.9 * at75);
    }
}

TEST_F(ImageLoadingWrite, WebPKeepsTheKindOfItsSource)
{
    const VImage pixels = quadrants(40, 40);
    const QString lossless = save(pixels, dir, QStringLiteral("lossless.webp[lossless]"));
    const QString lossy = save(pixels, dir, QStringLiteral("lossy.webp[Q=80]"));
    // Both writes below use this one bitmap, so only the source file passed along can make the
    // difference between them.
    const QImage image = ImageLoading::loadOriented(url(lossless));

    const QString fromLossless = dir.filePath(QStringLiteral("a.webp"));
    ASSERT_TRUE(written(ImageLoading::write(image, url(fromLossless), url(lossless))));
    EXPECT_TRUE(webpChunk(fromLossless, "VP8L"));
    // Both sides are brought to one pixel format first, so that the comparison is about the
    // pixels, which lossless coding has to return exactly.
    EXPECT_EQ(ImageLoading::loadOriented(url(fromLossless)).convertToFormat(QImage::Format_ARGB32),
              image.convertToFormat(QImage::Format_ARGB32));

    const QString fromLossy = dir.filePath(QStringLiteral("b.webp"));
    ASSERT_TRUE(written(ImageLoading::write(image, url(fromLossy), url(lossy))));
    EXPECT_TRUE(webpChunk(fromLossy, "VP8 "));
    EXPECT_FALSE(webpChunk(fromLossy, "VP8L"));
}

TEST_F(ImageLoadingWrite, EveryNamedFormatIsWrittenAndReadsBack)
{
    QImage image(30, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(10, 120, 240));
    for (const char* extension : {"png", "jpg", "jpeg", "heic", "heif", "tif", "tiff", "webp", "gif", "bmp"}) {
        SCOPED_TRACE(extension);
        // The prefix covers both "heic" and "heif".
        if (QByteArray(extension).startsWith("hei") && !heifEncoderWorks())
            continue;
        const QString path = dir.filePath(QStringLiteral("f.%1").arg(QLatin1String(extension)));
        ASSERT_TRUE(written(ImageLoading::write(image, url(path))));
        const QImage back = ImageLoading::loadOriented(url(path));
        ASSERT_EQ(back.size(), QSize(30, 20));
        EXPECT_TRUE(near(colourAt(back, 0.5, 0.5), QColor(10, 120, 240), 10));
        if (QByteArray(extension) == "png" || QByteArray(extension) == "jpg") {
            // libvips counts in pixels per millimetre and defaults to 1, which would read as 25.4
            // dpi. An image without a source has to be given 72.
            EXPECT_NEAR(VImage::new_from_file(QFile::encodeName(path)).xres() * 25.4, 72, 0.1); // not 25.4
        }
    }
}

TEST_F(ImageLoadingWrite, UnsupportedExtensionsAreRefusedAndTheFileIsUntouched)
{
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    for (const QString& name : {QStringLiteral("notes.txt"), QStringLiteral("noextension"), QStringLiteral("a.Txt")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        // The file exists beforehand with known content, so the last check can show that it was
        // refused before anything was written.
        writeAll(path, "keep me");
        const std::optional<ImageWritingError> error = ImageLoading::write(image, url(path));
        ASSERT_TRUE(error) << "no error";
        EXPECT_EQ(error->domain(), QStringLiteral("Quillet.ImageWriting"));
        EXPECT_EQ(error->code(), 1);
        // The error reports the extension as it was typed: "Txt" for `a.Txt`, and nothing for a
        // name without a dot.
        EXPECT_EQ(error->extension(), QFileInfo(name).suffix());
        EXPECT_EQ(readAll(path), "keep me");
    }
}

TEST_F(ImageLoadingWrite, AFolderThatIsAFileGivesAFileErrorNamingTheFile)
{
    // `plain` is an ordinary file, so a path that leads through it fails in the file system with
    // ENOTDIR, although the extension itself is supported.
    writeAll(dir.filePath(QStringLiteral("plain")), "x");
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    const std::optional<ImageWritingError> error
        = ImageLoading::write(image, url(dir.filePath(QStringLiteral("plain/out.png"))));
    ASSERT_TRUE(error) << "no error";
    EXPECT_EQ(error->domain(), QStringLiteral("POSIX"));
    EXPECT_EQ(error->code(), ENOTDIR);
    EXPECT_EQ(error->fileName(), QStringLiteral("out.png"));
}

TEST_F(ImageLoadingWrite, ReplacingKeepsPermissionsAndWritesThroughSymbolicLinks)
{
    const QString target = save(quadrants(20, 20), dir, QStringLiteral("target.png"));
    // Read and write for the owner and read for the group: a new file under the usual mask of 022
    // would be readable by everyone, so kept permissions can be told from fresh ones.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const QString link = dir.filePath(QStringLiteral("link.png"));
    ASSERT_TRUE(QFile::link(target, link));

    QImage image(8, 6, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    ASSERT_TRUE(written(ImageLoading::write(image, url(link), url(link))));

    // Renaming a new file over the link's path would leave a regular file there. The link has to
    // stay and the file behind it has to change.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), QFileInfo(target).absoluteFilePath());
    // Qt reports the rights of the current user beside those of the owner. The test owns the file,
    // so the two User flags appear in addition.
    EXPECT_EQ(QFile::permissions(target), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadUser | QFile::WriteUser);
    // The target was 20 × 20, so 8 × 6 shows that the new picture arrived behind the link.
    EXPECT_EQ(ImageLoading::loadOriented(url(target)).size(), QSize(8, 6));

    // A new file gets the usual permissions, not those of a private temporary file.
    const mode_t mask = umask(022);
    const QString fresh = dir.filePath(QStringLiteral("fresh.png"));
    ASSERT_TRUE(written(ImageLoading::write(image, url(fresh))));
    // The mask applies to the whole process, so the earlier value is put back for the tests that
    // follow.
    umask(mask);
    // Under a mask of 022 a new file gets 0666 without the write bits of group and others, that is
    // 0644. A private temporary file has 0600 and would fail here.
    EXPECT_TRUE(QFile::permissions(fresh) & QFile::ReadOther);
}

TEST_F(ImageLoadingWrite, AWriteCutShortByTheFileSizeLimitLeavesTheOldBytes)
{
    const QString path = save(quadrants(32, 32), dir, QStringLiteral("old.png"));
    const QByteArray before = readAll(path);
    QImage big(1200, 1200, QImage::Format_ARGB32_Premultiplied);
    // The pattern is fixed but irregular, so PNG cannot shrink it much and the file ends up far
    // above the limit set in the child.
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            big.setPixel(x, y, qRgb((x * 7919 + y * 104729) & 255, (x * y) & 255, (x ^ y) & 255));

    const QString encodedPath = dir.filePath(QStringLiteral("encoded.png"));
    ASSERT_TRUE(written(ImageLoading::write(big, url(encodedPath))));
    const QByteArray encoded = readAll(encodedPath);
    // At more than four times the 64 KiB limit, the write is sure to be cut off midway.
    ASSERT_GT(encoded.size(), 256 * 1024);
    // Removed again so that the count of files at the end sees only `old.png` and whatever the
    // failed write leaves.
    QFile::remove(encodedPath);

    // The child writes only: libvips' worker threads do not survive a fork.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal would end the process at the size limit. Ignored, it lets the
        // write fail with EFBIG, an error the writer can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64 * 1024, 64 * 1024};
        // The limit holds for the child alone, so the parent can go on writing files of any size.
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::optional<ImageWritingError> error = AtomicFileWriter::replace(path, encoded);
        if (!error)
            _exit(1);
        // `_exit` ends the child at once, without destructors or exit handlers, so its copy of
        // `dir` does not delete the directory the parent still needs. The verdict travels back as
        // the exit status.
        _exit(error->domain() == QLatin1String("POSIX") && error->code() == EFBIG
                      && error->fileName() == QLatin1String("old.png")
                  ? 0
                  : 2);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read, so a normal end is checked first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported success, 2: another error";
    EXPECT_EQ(readAll(path), before);
    // Only `old.png` may remain: a temporary file left by the failed write would make it two.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}
