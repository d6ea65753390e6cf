// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/ImageLoading.h"
#include "support/ImageFixtures.h"
#include "support/JpegFixtures.h"

#include <QColorSpace>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>

// In this order: jpeglib.h needs FILE, jerror.h the types of jpeglib.h.
#include <cstdio>
#include <jpeglib.h>

#include <jerror.h>

using namespace quillet;
using namespace quillet::fixtures;
using vips::VImage;

namespace {

// The stored pixels that EXIF orientation `n` turns into `upright`.
VImage storedFor(const VImage& upright, int n)
{
    // An EXIF value names the turn a viewer has to make, so the stored pixels need the inverse.
    // Value 6 asks for a quarter turn clockwise: storing `rot270` and then turning by 90 gives
    // `upright` again. 6 and 8 therefore look swapped here, while 2 to 5 and 7 undo themselves.
    switch (n) {
    case 2: return upright.fliphor();
    case 3: return upright.rot180();
    case 4: return upright.flipver();
    case 5: return upright.rot90().fliphor(); // transpose, its own inverse
    case 6: return upright.rot270();
    case 7: return upright.rot90().flipver(); // transverse, its own inverse
    case 8: return upright.rot90();
    default: return upright;
    }
}

// Each test gets a temporary directory of its own, removed along with the fixture, so tests can
// reuse file names without meeting each other's files.
class ImageLoadingRead : public ::testing::Test {
protected:
    // The cache is reached through a static call and outlives the fixture. Emptying it makes a
    // load read the file, and gives the checks on `contains` a known start.
    void SetUp() override { ImageLoading::imageCache().clear(); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ImageLoadingRead, EveryExifOrientationLoadsUprightAndSavesWithoutTurningAgain)
{
    // The sides differ, so a missing or surplus quarter turn already shows as 32 × 64 in the size
    // check.
    const VImage upright = quadrants(64, 32);
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        // `set` changes the image it is called on, and for orientation 1 `storedFor` returns
        // `upright` itself. Without the copy the tag would land on the picture that later rounds
        // start from.
        VImage stored = storedFor(upright, n).copy();
        stored.set(VIPS_META_ORIENTATION, n);
        const QString path = save(stored, dir, QStringLiteral("o%1.jpg[Q=95]").arg(n));

        const QImage loaded = ImageLoading::loadOriented(url(path));
        ASSERT_EQ(loaded.size(), QSize(64, 32));
        EXPECT_EQ(loaded.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_TRUE(showsQuadrantsUpright(loaded));

        const QImage thumbnail = ImageLoading::loadThumbnail(url(path), 16);
        // The longer side goes from 64 to 16, a factor of 4, so 32 becomes 8. For orientations 5
        // to 8 the stored file is 32 × 64, so the result also shows that the turn is accounted
        // for.
        EXPECT_EQ(thumbnail.size(), QSize(16, 8));
        EXPECT_TRUE(showsQuadrantsUpright(thumbnail));

        const QString saved = dir.filePath(QStringLiteral("saved%1.jpg").arg(n));
        // `write` returns an error or nothing, so false means success. The third argument is the
        // file whose metadata is carried over, and that file still holds orientation n.
        ASSERT_FALSE(ImageLoading::write(loaded, url(saved), url(path)));
        // The pixels were written upright, so the tag has to be 1. If n were copied along, the
        // reload below would turn the picture a second time.
        EXPECT_EQ(VImage::new_from_file(QFile::encodeName(saved)).get_int(VIPS_META_ORIENTATION), 1);
        const QImage reopened = ImageLoading::loadOriented(url(saved));
        EXPECT_EQ(reopened.size(), QSize(64, 32));
        EXPECT_TRUE(showsQuadrantsUpright(reopened));
    }
}

TEST_F(ImageLoadingRead, HeifIgnoresTheInformationalExifOrientation)
{
    // libheif applies the container's rotation itself; the EXIF tag only repeats it, so
    // honouring it as well would turn an upright photo a second time.
    VImage image = quadrants(64, 32).copy();
    // Orientation 6 stands for a quarter turn. If the loader honoured it, the size would come out
    // as 32 × 64 and the check below would fail.
    image.set(VIPS_META_ORIENTATION, 6);
    const QString path = dir.filePath(QStringLiteral("phone.heic"));
    try {
        image.heifsave(QFile::encodeName(path).constData());
    } catch (const vips::VError&) {
        // HEVC encoding is an optional part of a libheif installation, so a failed save skips the
        // test instead of failing it.
        GTEST_SKIP() << "no HEVC encoder";
    }
    const QImage loaded = ImageLoading::loadOriented(url(path));
    ASSERT_EQ(loaded.size(), QSize(64, 32));
    EXPECT_TRUE(showsQuadrantsUpright(loaded));
    const QImage thumbnail = ImageLoading::loadThumbnail(url(path), 32);
    EXPECT_EQ(thumbnail.size(), QSize(32, 16));
    EXPECT_TRUE(showsQuadrantsUpright(thumbnail));
}

TEST_F(ImageLoadingRead, CommonFormatsOpenInTheirColours)
{
    const QColor colour(200, 60, 30);
    const VImage base = solid(48, 32, colour);
    const VImage withAlpha = solid(48, 32, QColor(200, 60, 30, 128));
    // A second colour far from the first, used for the second page: a loader that picked the wrong
    // page would show it.
    const VImage other = solid(48, 32, QColor(20, 90, 220));
    // Wide-gamut and CMYK pixels converted through their profiles, so they show `colour` again.
    const VImage p3 = base.icc_transform("p3", VImage::option()->set("input_profile", "srgb"));
    const VImage cmyk = base.icc_transform("cmyk", VImage::option()->set("input_profile", "srgb"));
    // Multiplying by 257 spreads 0–255 over the whole 16-bit range: 200 becomes 51400 and 255
    // becomes 65535. The product is a float image, hence the second cast, and the interpretation
    // has to say RGB16 or the values would still be labelled as 8-bit sRGB.
    const VImage sixteenBit = (base.cast(VIPS_FORMAT_USHORT) * 257)
                                  .cast(VIPS_FORMAT_USHORT)
                                  .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
    const VImage grey = base.colourspace(VIPS_INTERPRETATION_B_W);
    // The expected grey is read from the converted image, so it follows libvips' own weighting of
    // the three channels.
    const QColor greyColour = QColor::fromRgb(grey.getpoint(0, 0)[0], grey.getpoint(0, 0)[0], grey.getpoint(0, 0)[0]);
    // The second band is alpha at 128. Setting the interpretation to B_W again keeps the pair
    // labelled as grey plus alpha.
    const VImage greyAlpha = grey.bandjoin_const({128}).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
    // Both pictures are stacked into one 48 × 64 strip, which is how libvips holds an image of
    // several pages. The copy gives the strip a header of its own for the next line to change.
    VImage pages = base.join(other, VIPS_DIRECTION_VERTICAL).copy();
    // Savers that know pages cut the strip every 32 rows, which makes two pages of 48 × 32.
    pages.set("page-height", 32);

    struct Case {
        const char* name;
        VImage image;
        QColor expected;
        int tolerance;
    };
    // The tolerance follows what a format loses: 0 where the pixels survive unchanged, more for
    // lossy coding, palettes and profile conversions. Half-transparent cases need 2 because
    // premultiplying rounds: 200 at alpha 128 is stored as 100, which reads back as 199.
    const std::vector<Case> cases{
        {"jpeg.jpg[Q=95]", base, colour, 6},
        {"p3.jpg[Q=95]", p3, colour, 8},
        {"cmyk.jpg[Q=95]", cmyk, colour, 14},
        {"deep.png", sixteenBit, colour, 1},
        {"grey.jpg[Q=95]", grey, greyColour, 4},
        {"grey-alpha.png", greyAlpha, QColor(greyColour.red(), greyColour.red(), greyColour.red(), 128), 2},
        {"palette.png[palette]", base, colour, 6},
        {"alpha.png", withAlpha, QColor(200, 60, 30, 128), 2},
        {"frames.gif", pages, colour, 8},
        {"pages.tif", pages, colour, 1},
        {"deep.tif", sixteenBit, colour, 1},
        {"lossy.webp[Q=90]", base, colour, 8},
        {"lossless.webp[lossless]", base, colour, 0},
        {"alpha.webp[lossless]", withAlpha, QColor(200, 60, 30, 128), 2},
        {"truecolour.bmp", base, colour, 0},
        {"palette.bmp", base, colour, 0},
        {"alpha.bmp", withAlpha, QColor(200, 60, 30, 128), 2},
        {"photo.heic[Q=95]", base, colour, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString path;
        try {
            const QString name = QString::fromLatin1(c.name);
            if (name.contains(QLatin1String(".bmp"))) {
                path = dir.filePath(name);
                // The option object is handed over to `magicksave`, which deletes it after the
                // call, so it must be neither reused nor freed here.
                vips::VOption* options = VImage::option()->set("format", "bmp");
                if (name.contains(QLatin1String("palette")))
                    options->set("bitdepth", 8); // one colour: ImageMagick writes a 1-bit palette
                c.image.magicksave(QFile::encodeName(path).constData(), options);
            } else {
                path = save(c.image, dir, name);
            }
        } catch (const vips::VError& error) {
            // Only the HEIC case may fail to save, and then just that case is left out. An error
            // in another format ends the test.
            if (QByteArray(c.name).contains("heic"))
                continue; // no HEVC encoder on this machine
            FAIL() << error.what();
        }
        const QImage loaded = ImageLoading::loadOriented(url(path));
        // For the GIF and the TIFF with two pages this also shows that one page was loaded; the
        // whole strip would be 48 × 64.
        ASSERT_EQ(loaded.size(), QSize(48, 32));
        // A wide-gamut photo keeps its own numbers; it shows as `colour` once converted for the screen.
        const QImage shown = loaded.colorSpace().isValid() ? loaded.convertedToColorSpace(QColorSpace::SRgb) : loaded;
        EXPECT_TRUE(near(colourAt(shown, 0.5, 0.5), c.expected, c.tolerance))
            << colourAt(shown, 0.5, 0.5).name(QColor::HexArgb).toStdString();
        // The two sides must agree for every case: a profile other than sRGB is expected on the P3
        // file and nowhere else. The CMYK file in particular has to arrive already converted.
        EXPECT_EQ(loaded.colorSpace().isValid() && loaded.colorSpace() != QColorSpace(QColorSpace::SRgb),
                  QByteArray(c.name).startsWith("p3"));
        const QImage thumbnail = ImageLoading::loadThumbnail(url(path), 24);
        ASSERT_EQ(thumbnail.size(), QSize(24, 16));
        // No conversion comes before this comparison, not even for the P3 file, so the thumbnail's
        // own numbers have to match the expected colour. Scaling gets 2 more levels of room.
        EXPECT_TRUE(near(colourAt(thumbnail, 0.5, 0.5), c.expected, c.tolerance + 2));
    }
}

TEST_F(ImageLoadingRead, ThumbnailFitsTheLongerSideAndNeverEnlarges)
{
    // 4000 / 320 is 12.5, and 3000 / 12.5 is 240. The small picture would have to grow eightfold
    // to reach 320, so it keeps its 40 × 30.
    const QString big = save(quadrants(4000, 3000), dir, QStringLiteral("big.jpg"));
    EXPECT_EQ(ImageLoading::loadThumbnail(url(big), 320).size(), QSize(320, 240));
    const QString small = save(quadrants(40, 30), dir, QStringLiteral("small.png"));
    EXPECT_EQ(ImageLoading::loadThumbnail(url(small), 320).size(), QSize(40, 30));
    // Making a thumbnail must not put the file into the cache of full images; this one would take
    // 48 MB at 4 bytes a pixel.
    EXPECT_FALSE(ImageLoading::imageCache().contains(url(big)));
}

namespace {

// A real header claiming 64,250 × 64,250 pixels in front of a few bytes of data.
QByteArray jpegBomb(const QTemporaryDir& dir)
{
    // Starting from a valid small JPEG leaves everything but the claimed size well formed, so a
    // refusal can be traced to the size.
    QByteArray bytes = readAll(save(solid(16, 16, Qt::gray), dir, QStringLiteral("seed.jpg")));
    // FF C0 starts the baseline frame header. After the marker come 2 bytes of length and 1 of
    // precision, which puts the height at offset 5 and the width at 7, each as 2 bytes with the
    // high one first.
    const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    for (int offset : {5, 7}) {
        bytes[sof + offset] = char(0xFA);
        bytes[sof + offset + 1] = char(0xFA);
    }
    return bytes;
}

// The CRC-32 that PNG puts behind each chunk, computed bit by bit from the lowest bit up, with the
// register starting as all ones and inverted at the end.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : bytes) {
        // The cast stops a negative `char` from being sign-extended and disturbing the upper 24
        // bits.
        crc ^= quint8(byte);
        // `0u - (crc & 1u)` is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is applied only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Works like `jpegBomb`, with one step more: a PNG header is covered by a checksum, which must
// match the changed size or the file could be refused for that reason instead.
QByteArray pngBomb(const QTemporaryDir& dir)
{
    QByteArray bytes = readAll(save(solid(16, 16, Qt::gray), dir, QStringLiteral("seed.png")));
    // The index points at the chunk's type. Width and height follow at offsets 4 and 8 as 4-byte
    // numbers, high byte first, so 00 00 FA FA is 64,250.
    const qsizetype ihdr = bytes.indexOf("IHDR");
    for (int offset : {4, 8}) {
        bytes[ihdr + offset] = 0;
        bytes[ihdr + offset + 1] = 0;
        bytes[ihdr + offset + 2] = char(0xFA);
        bytes[ihdr + offset + 3] = char(0xFA);
    }
    // The checksum covers the 4 bytes of the type and the 13 bytes of header data, 17 in all, but
    // not the length in front. It is stored right behind them.
    const quint32 crc = crc32(bytes.mid(ihdr, 17));
    for (int i = 0; i < 4; ++i)
        bytes[ihdr + 17 + i] = char(crc >> (24 - 8 * i));
    return bytes;
}

// The highest resident size the process has had so far, which Linux reports in KiB. It never
// falls, so the difference of two readings is how far the peak rose between them.
long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

TEST_F(ImageLoadingRead, OversizedHeadersAreRefusedWithoutDecoding)
{
    const std::vector<std::pair<QString, QByteArray>> bombs{{QStringLiteral("bomb.jpg"), jpegBomb(dir)},
                                                            {QStringLiteral("bomb.png"), pngBomb(dir)}};
    for (const auto& [name, bytes] : bombs) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_LT(bytes.size(), 4096);
        const QString path = dir.filePath(name);
        writeAll(path, bytes);
        const long before = peakResidentKiB();
        EXPECT_TRUE(ImageLoading::loadOriented(url(path)).isNull());
        EXPECT_TRUE(ImageLoading::loadThumbnail(url(path), 320).isNull());
        // The limit is 64 MiB. A decoded bitmap of 64,250 × 64,250 pixels at 4 bytes each would
        // take about 16.5 GB.
        EXPECT_LT(peakResidentKiB() - before, 64 * 1024);
    }
}

TEST_F(ImageLoadingRead, DamagedFilesGiveNothing)
{
    const QByteArray jpeg = readAll(save(quadrants(256, 256), dir, QStringLiteral("whole.jpg")));
    const QByteArray png = readAll(save(quadrants(256, 256), dir, QStringLiteral("whole.png")));
    QByteArray scrambled = jpeg;
    // Every seventh byte after the first third becomes FF, the value that introduces a marker. The
    // last two bytes stay, so the file still ends in its end marker.
    for (qsizetype i = scrambled.size() / 3; i < scrambled.size() - 2; i += 7)
        scrambled[i] = char(0xFF);
    const std::vector<std::pair<QString, QByteArray>> cases{
        {QStringLiteral("truncated.jpg"), jpeg.left(jpeg.size() / 2)},
        {QStringLiteral("truncated.png"), png.left(png.size() / 2)},
        {QStringLiteral("scrambled.jpg"), scrambled},
        {QStringLiteral("noise.jpg"), QByteArray(5000, '\x5A')},
        {QStringLiteral("empty.png"), QByteArray()},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        writeAll(path, bytes);
        EXPECT_TRUE(ImageLoading::loadOriented(url(path)).isNull());
        EXPECT_TRUE(ImageLoading::loadThumbnail(url(path), 64).isNull());
        // A failed load must leave no entry behind in the cache.
        EXPECT_FALSE(ImageLoading::imageCache().contains(url(path)));
    }
    EXPECT_TRUE(ImageLoading::loadOriented(url(dir.filePath(QStringLiteral("missing.png")))).isNull());
}

// libjpeg warns and fills grey when coded data ends early; such files are refused. Warnings
// that leave every pixel decoded still open.
TEST_F(ImageLoadingRead, JpegWhoseCodedDataEndsEarlyIsRefused)
{
    // Noise compresses badly, so the coded data is long and cutting 4000 bytes off its end loses
    // only the last rows.
    const VImage noise = VImage::gaussnoise(1200, 900, VImage::option()->set("sigma", 60)).cast(VIPS_FORMAT_UCHAR);
    const VImage photo = VImage::bandjoin({noise, noise.rot180(), noise.fliphor()})
                             .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    const QString wholePath = save(photo, dir, QStringLiteral("whole.jpg[Q=90]"));
    const QByteArray whole = readAll(wholePath);
    ASSERT_TRUE(whole.endsWith("\xFF\xD9"));
    const QByteArray endMarker("\xFF\xD9");
    // Inside coded data an FF byte is followed by a stuffed 00 or a restart marker, so these
    // searches cannot hit picture data there. FF DA starts the scan, FF C0 the frame header.
    const qsizetype scan = whole.indexOf("\xFF\xDA");
    const qsizetype frame = whole.indexOf("\xFF\xC0");
    ASSERT_GT(scan, 0);
    ASSERT_GT(frame, 0);
    // The header now claims 17000 × 17000 while the data covers 1200 × 900. 17000 is 0x4268,
    // written as 42 and then 68.
    QByteArray oversized = whole;
    for (const int at : {5, 7}) { // height, then width: 17000 each
        oversized[frame + at] = char(17000 >> 8);
        oversized[frame + at + 1] = char(17000 & 0xFF);
    }
    // The end marker is put back after each cut, so the file looks closed and only the missing
    // coded data gives it away.
    const std::vector<std::pair<QString, QByteArray>> refused{
        {QStringLiteral("half-then-end.jpg"), whole.left(whole.size() / 2) + endMarker},
        {QStringLiteral("last-rows-then-end.jpg"), whole.left(whole.size() - 4000) + endMarker},
        {QStringLiteral("header-17000.jpg"), oversized},
    };
    for (const auto& [name, bytes] : refused) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        writeAll(path, bytes);
        const long before = peakResidentKiB();
        EXPECT_TRUE(ImageLoading::loadOriented(url(path)).isNull());
        EXPECT_TRUE(ImageLoading::loadThumbnail(url(path), 64).isNull());
        // 200 MiB leaves room for ordinary work, but not for 17000 × 17000 pixels, which need
        // about 1.16 GB at 4 bytes each.
        EXPECT_LT(peakResidentKiB() - before, 200 * 1024);
    }

    const QImage expected = ImageLoading::loadOriented(url(wholePath));
    ASSERT_EQ(expected.size(), QSize(1200, 900));
    const QString extraneous = dir.filePath(QStringLiteral("extraneous.jpg"));
    // Three stray bytes in front of the scan marker make libjpeg warn and skip them. No coded data
    // is lost, so the result must equal the whole file's pixels. The explicit length is needed
    // because the first byte is zero.
    writeAll(extraneous, whole.left(scan) + QByteArray("\x00\x01\x02", 3) + whole.mid(scan));
    EXPECT_EQ(ImageLoading::loadOriented(url(extraneous)), expected);
    EXPECT_EQ(ImageLoading::loadThumbnail(url(extraneous), 64).size(), QSize(64, 48));
}

// libjpeg reads the rest of a scan after a bad arithmetic code as zeros, as it fills the rest
// after a bad Huffman code: such a file is refused the same way.
TEST_F(ImageLoadingRead, JpegWithABadArithmeticCodeIsRefused)
{
    const QByteArray arithmetic = fixtures::jpegOf({.width = 64, .height = 48, .arithmetic = true});
    const QString wholePath = dir.filePath(QStringLiteral("whole.jpg"));
    writeAll(wholePath, arithmetic);
    // The undamaged file has to open first; otherwise the null images below could just mean that
    // arithmetic coding is not supported.
    ASSERT_EQ(ImageLoading::loadOriented(url(wholePath)).size(), QSize(64, 48));
    // The first bit flipped that makes that libjpeg's first complaint.
    QByteArray damaged;
    // Tries one flipped bit at a time, always on a fresh copy, from the start of the coded data up
    // to the end marker, and stops at the first hit.
    for (qsizetype at = fixtures::codedDataOffset(arithmetic); at < arithmetic.size() - 2 && damaged.isEmpty(); ++at) {
        QByteArray trial = arithmetic;
        trial[at] = char(trial[at] ^ 0x10);
        int warning = 0;
        if (fixtures::libjpegWarnings(trial, &warning) > 0 && warning == JWRN_ARITH_BAD_CODE)
            damaged = trial;
    }
    ASSERT_FALSE(damaged.isEmpty());
    const QString path = dir.filePath(QStringLiteral("damaged.jpg"));
    writeAll(path, damaged);
    EXPECT_TRUE(ImageLoading::loadOriented(url(path)).isNull());
    EXPECT_TRUE(ImageLoading::loadThumbnail(url(path), 32).isNull());
}

// A PNG whose IDAT chunk fails a checksum still holds the whole picture: it shows as that
// picture, never as a blank bitmap.
TEST_F(ImageLoadingRead, PngWithABadChecksumShowsTheRecoveredPicture)
{
    const QByteArray png = readAll(save(quadrants(64, 64), dir, QStringLiteral("whole.png[compression=6]")));
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum. The length
    // therefore sits just before the type found here.
    const qsizetype idat = png.indexOf("IDAT");
    ASSERT_GT(idat, 4);
    const auto* lengthBytes = reinterpret_cast<const uchar*>(png.constData() + idat - 4);
    const qsizetype length = qsizetype(lengthBytes[0]) << 24 | lengthBytes[1] << 16 | lengthBytes[2] << 8 | lengthBytes[3];
    // Index of the first checksum byte, one past the last byte of data.
    const qsizetype dataEnd = idat + 4 + length;
    QByteArray badCrc = png;
    // XOR with a value other than zero is certain to change the byte, whatever it was.
    badCrc[dataEnd] = char(badCrc[dataEnd] ^ 0x5A);
    QByteArray badAdler = png;
    // With the picture in a single IDAT chunk, its last data byte belongs to the Adler-32 sum that
    // ends the zlib stream. The chunk's checksum covers that byte, so it stops matching as well.
    badAdler[dataEnd - 1] = char(badAdler[dataEnd - 1] ^ 0x5A);
    for (const auto& [name, bytes] : {std::pair{QStringLiteral("crc.png"), badCrc}, std::pair{QStringLiteral("adler.png"), badAdler}}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        writeAll(path, bytes);
        for (const QImage& image : {ImageLoading::loadOriented(url(path)), ImageLoading::loadThumbnail(url(path), 32)}) {
            ASSERT_FALSE(image.isNull());
            EXPECT_TRUE(showsQuadrantsUpright(image));
        }
    }
}

TEST_F(ImageLoadingRead, FilesOnlyQtCanReadFallBackUncached)
{
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("icon.ico"));
    ASSERT_TRUE(image.save(path, "ICO"));
    const QImage loaded = ImageLoading::loadOriented(url(path));
    ASSERT_EQ(loaded.size(), QSize(20, 10));
    EXPECT_TRUE(near(colourAt(loaded, 0.5, 0.5), Qt::red, 0));
    // Pictures that come through the Qt fallback must not enter the cache.
    EXPECT_FALSE(ImageLoading::imageCache().contains(url(path)));
}

TEST_F(ImageLoadingRead, ALargeJpegDecodesToLibvipsOwnPixelsTurnedUpright)
{
    // Big enough for the bitmap to be mapped in huge pages; every pixel is compared.
    const VImage upright = detailed(1000, 700);
    // One case each for no turn, a plain quarter turn and a quarter turn with a mirror. For 6 and
    // 7 the stored file is 700 × 1000.
    for (int n : {1, 6, 7}) {
        SCOPED_TRACE(n);
        VImage stored = storedFor(upright, n).copy();
        stored.set(VIPS_META_ORIENTATION, n);
        const QString path = save(stored, dir, QStringLiteral("large%1.jpg[Q=90]").arg(n));
        const QImage loaded = ImageLoading::loadOriented(url(path));
        ASSERT_EQ(loaded.size(), QSize(1000, 700));

        const VImage reference = VImage::new_from_file(QFile::encodeName(path)).autorot();
        size_t length = 0;
        auto* bytes = static_cast<uchar*>(reference.write_to_memory(&length));
        // Three bytes a pixel without padding between rows, 2,100,000 in all. The index arithmetic
        // below relies on this.
        ASSERT_EQ(length, size_t(1000) * 700 * 3);
        int mismatches = 0;
        for (int y = 0; y < 700; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(loaded.constScanLine(y));
            for (int x = 0; x < 1000; ++x) {
                const uchar* p = bytes + (size_t(y) * 1000 + x) * 3;
                // `qRgb` sets alpha to 255, so a pixel that is not opaque counts as a mismatch
                // too. Counting gives one failure with a number instead of one per pixel.
                mismatches += row[x] != qRgb(p[0], p[1], p[2]);
            }
        }
        // `write_to_memory` hands over a buffer from GLib's allocator, which the caller has to
        // free.
        g_free(bytes);
        EXPECT_EQ(mismatches, 0);
    }
}
