// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/ImageCapacity.h"
#include "imageio/ImageLimits.h"
#include "imageio/ImageLoading.h"
#include "support/Sanitizers.h"
#include "support/ExifFixtures.h"
#include "support/ImageFixtures.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <thread>

using namespace quillet;
using namespace quillet::fixtures;
using vips::VImage;

namespace {

// Large-scale shapes a misplaced region or a wrong turn shows, under gradients that make every
// level's pixels differ.
VImage pattern(int width, int height)
{
    // With quadrants no brighter than 255, the sum peaks at 255 * 0.6 + 90 = 243, so the cast to
    // bytes clips nothing and the gradient survives inside the brightest areas.
    const VImage xyz = VImage::xyz(width, height);
    const VImage q = quadrants(width, height);
    return (q * 0.6 + VImage::bandjoin({xyz[0] * (90.0 / width), xyz[1] * (90.0 / height), (xyz[0] + xyz[1]) * (40.0 / (width + height))}))
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// The stored pixels EXIF orientation 6 turns upright.
VImage storedTurned(const VImage& upright)
{
    // Orientation 6 asks the reader for a quarter turn clockwise, so the pixels are stored turned
    // the other way: 610 × 403 upright is stored as 403 × 610. The copy gives the image a header
    // of its own before the tag is set on it.
    VImage stored = upright.rot270().copy();
    stored.set(VIPS_META_ORIENTATION, 6);
    return stored;
}

// The mean colour of `rect` of `image`.
QColor meanOf(const QImage& image, QRect rect)
{
    // `rect` must be non-empty and lie inside the image. QRect's bottom() and right() are the last
    // row and column inside, hence the `<=` in the loops, and the divisions below drop the
    // fraction.
    qint64 sums[3] = {};
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            sums[0] += qRed(p);
            sums[1] += qGreen(p);
            sums[2] += qBlue(p);
        }
    const qint64 n = qint64(rect.width()) * rect.height();
    return QColor(int(sums[0] / n), int(sums[1] / n), int(sums[2] / n));
}

// Polls until the tiles are there: any answer other than pixels or failure means trying again.
// After 500 tries 10 ms apart, about five seconds, it gives up. Failure and giving up both yield a
// null image, so callers check the size before looking at pixels.
QImage readNow(const TiledImage& image, int level, QRect rect)
{
    QImage pixels;
    for (int attempt = 0; attempt < 500; ++attempt) {
        const TiledImage::Read read = image.read(level, rect, &pixels);
        if (read == TiledImage::Read::pixels)
            return pixels;
        if (read == TiledImage::Read::failed)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// Googletest builds a new object for each test, so every test starts with an empty directory that
// is removed along with it, and file names may repeat between tests.
class TiledImageTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

struct Fixture {
    const char* name;
    std::function<QString(const QTemporaryDir&, const VImage&)> make;
    // Zero for the lossless files, where a region must match the full decode exactly; the JPEG may
    // differ slightly.
    int tolerance; // per channel, against the full decode
};

// The same picture as a tiled pyramid, as strips, as a PNG and as a JPEG stored turned. Tests loop
// over the list, so a format added here is covered by both of them.
const std::vector<Fixture>& fixturesOf()
{
    static const std::vector<Fixture> fixtures{
        {"pyramid.tif", [](const QTemporaryDir& d, const VImage& i) {
             return save(i, d, QStringLiteral("pyramid.tif[tile,tile-width=64,tile-height=64,pyramid,compression=deflate]"));
         }, 0},
        {"strips.tif", [](const QTemporaryDir& d, const VImage& i) { return save(i, d, QStringLiteral("strips.tif")); }, 0},
        {"plain.png", [](const QTemporaryDir& d, const VImage& i) { return save(i, d, QStringLiteral("plain.png")); }, 0},
        {"turned.jpg", [](const QTemporaryDir& d, const VImage& i) {
             return save(storedTurned(i), d, QStringLiteral("turned.jpg[Q=95]"));
         }, 3},
    };
    return fixtures;
}

} // namespace

TEST_F(TiledImageTest, RegionsOfEveryLevelShowTheImageUprightAndReduced)
{
    // Neither side is a multiple of 4 or of the 64-pixel tiles, so partial edge tiles and the
    // rounding of level sizes come into play: 610 / 4 = 152.5 gives 153, and 403 / 4 = 100.75
    // gives 101.
    const VImage upright = pattern(610, 403);
    for (const Fixture& fixture : fixturesOf()) {
        SCOPED_TRACE(fixture.name);
        const QString path = fixture.make(dir, upright);
        const QImage whole = ImageLoading::loadOriented(url(path));
        ASSERT_FALSE(whole.isNull());
        const std::shared_ptr<TiledImage> tiled = ImageLoading::openTiled(url(path));
        ASSERT_TRUE(tiled);
        // Sizes are those of the upright image, also for the JPEG whose stored pixels are 403 ×
        // 610.
        ASSERT_EQ(tiled->size(), QSize(610, 403));

        // Covers x 301 to 450 and y 190 to 288, so in the 64-pixel tiles it crosses the borders at
        // 320, 384 and 448 and at 192 and 256. The points include all but one of its corners,
        // where an offset wrong by one would show.
        const QRect rect(301, 190, 150, 99);
        const QImage region = readNow(*tiled, 0, rect);
        ASSERT_EQ(region.size(), rect.size());
        EXPECT_EQ(region.format(), QImage::Format_ARGB32_Premultiplied);
        for (const QPoint p : {QPoint(0, 0), QPoint(149, 0), QPoint(0, 98), QPoint(75, 50), QPoint(149, 98)})
            EXPECT_TRUE(near(region.pixelColor(p), whole.pixelColor(rect.topLeft() + p), fixture.tolerance))
                << p.x() << "," << p.y();

        // Level 2 is a quarter of the sides, rounded up; each pixel stands for a 4 × 4 block.
        EXPECT_EQ(tiled->levelSize(2), QSize(153, 101));
        const QImage reduced = readNow(*tiled, 2, QRect(QPoint(), tiled->levelSize(2)));
        ASSERT_EQ(reduced.size(), QSize(153, 101));
        // Point (130, 88) is compared with the block from (520, 352) to (523, 355). The points
        // keep away from the far edges, since the last column, 152, would need x up to 611 where
        // the image ends at 609.
        for (const QPoint p : {QPoint(10, 10), QPoint(140, 12), QPoint(20, 90), QPoint(130, 88)})
            EXPECT_TRUE(near(reduced.pixelColor(p), meanOf(whole, QRect(p * 4, QSize(4, 4))), 8)) << p.x() << "," << p.y();
    }
}

TEST_F(TiledImageTest, ALevelReadWholeArrivesInBandsThatTileItExactly)
{
    const VImage upright = pattern(300, 520);
    for (const Fixture& fixture : fixturesOf()) {
        SCOPED_TRACE(fixture.name);
        const std::shared_ptr<TiledImage> tiled = ImageLoading::openTiled(url(fixture.make(dir, upright)));
        ASSERT_TRUE(tiled);
        for (int level : {0, 1}) {
            SCOPED_TRACE(level);
            const QSize size = tiled->levelSize(level);
            QImage assembled(size, QImage::Format_ARGB32_Premultiplied);
            // Counts the writes to each pixel of the level: 0 at the end would be a gap between
            // bands, 2 an overlap. `assembled` starts with undefined contents, so its pixels mean
            // something only once this count is right.
            std::vector<int> covered(std::size_t(size.width()) * std::size_t(size.height()), 0);
            int bands = 0;
            ASSERT_TRUE(tiled->readLevel(level, [&](QRect place, const QImage& band) {
                // EXPECT rather than ASSERT, because ASSERT returns without a value and this
                // lambda has to return a bool.
                EXPECT_EQ(band.size(), place.size());
                EXPECT_TRUE(QRect(QPoint(), size).contains(place));
                for (int y = 0; y < place.height(); ++y)
                    for (int x = 0; x < place.width(); ++x) {
                        // `place` is in the level's coordinates, while the band's own pixels start
                        // at (0, 0).
                        assembled.setPixel(place.x() + x, place.y() + y, band.pixel(x, y));
                        ++covered[std::size_t(place.y() + y) * std::size_t(size.width()) + std::size_t(place.x() + x)];
                    }
                ++bands;
                return true;
            }));
            // The full-size level has to come in several bands; the reduced one, 150 × 260, may
            // come in one.
            EXPECT_GT(bands, level == 0 ? 1 : 0);
            EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](int n) { return n == 1; }));
            // Reading by region and reading by bands have to agree, so each checks the other.
            const QImage random = readNow(*tiled, level, QRect(QPoint(), size));
            ASSERT_EQ(random.size(), size);
            for (const QPoint p : {QPoint(3, 3), QPoint(size.width() - 4, 5), QPoint(6, size.height() - 3)})
                EXPECT_TRUE(near(assembled.pixelColor(p), random.pixelColor(p), 1));
        }
    }
}

TEST_F(TiledImageTest, AJpegWhoseDataEndsEarlyFailsWhenReadWhole)
{
    const QByteArray jpeg = readAll(save(pattern(800, 600), dir, QStringLiteral("whole.jpg[Q=90]")));
    const QString cut = dir.filePath(QStringLiteral("cut.jpg"));
    // The first two thirds keep the header, so opening succeeds and the loss shows only when the
    // pixels are decoded. The callback below accepts every band, so the false result can come only
    // from the reading itself.
    writeAll(cut, jpeg.left(jpeg.size() * 2 / 3));
    const std::shared_ptr<TiledImage> tiled = ImageLoading::openTiled(url(cut));
    ASSERT_TRUE(tiled);
    EXPECT_FALSE(tiled->readLevel(1, [](QRect, const QImage&) { return true; }));
}

TEST_F(TiledImageTest, StoppingMakesEveryReadFail)
{
    const std::shared_ptr<TiledImage> tiled
        = ImageLoading::openTiled(url(save(pattern(256, 256), dir, QStringLiteral("p.tif[tile]"))));
    ASSERT_TRUE(tiled);
    int bands = 0;
    // The first call makes `bands` 1, and 1 < 1 is false, so the callback refuses the first band.
    // A count still at 1 afterwards shows that no band was delivered after the refusal.
    EXPECT_FALSE(tiled->readLevel(0, [&](QRect, const QImage&) { return ++bands < 1; }));
    EXPECT_EQ(bands, 1);
    tiled->cancel();
    QImage pixels;
    // Asked directly and not through readNow, whose null image would not tell a failure from tiles
    // that never arrived.
    EXPECT_EQ(tiled->read(0, QRect(0, 0, 16, 16), &pixels), TiledImage::Read::failed);
    EXPECT_FALSE(tiled->readLevel(1, [](QRect, const QImage&) { return true; }));
}

TEST_F(TiledImageTest, ImagesAboveTheBitmapLimitAreReadByTilesAndStillHaveThumbnails)
{
    const QString path = save(pattern(400, 300), dir, QStringLiteral("big.jpg"));
    // 400 × 300 is 120,000 pixels, just above this limit. The limit outlives the test, so it must
    // be put back before the first ASSERT: a failing ASSERT leaves the test at once and later
    // tests would run with the lowered limit.
    ImageLoading::setLargestBitmapPixelCount(100'000);
    EXPECT_TRUE(ImageLoading::loadOriented(url(path)).isNull());
    EXPECT_FALSE(ImageLoading::loadPreview(url(path), QSize(100, 100)));
    const std::shared_ptr<TiledImage> tiled = ImageLoading::openTiled(url(path));
    // The longer side becomes 64 and the other follows the proportions: 300 * 64 / 400 = 48.
    EXPECT_EQ(ImageLoading::loadThumbnail(url(path), 64).size(), QSize(64, 48));
    ImageLoading::setLargestBitmapPixelCount(ImageLimits::maximumPixelCount);
    ASSERT_TRUE(tiled);
    EXPECT_EQ(tiled->size(), QSize(400, 300));
    // The same file loads once the limit is back, so the refusal above came from the limit and not
    // from the file.
    EXPECT_FALSE(ImageLoading::loadOriented(url(path)).isNull());
}

namespace {

// The file with the frame size of its JPEG, PNG or TIFF header replaced.
QByteArray declaring(QByteArray bytes, quint32 width, quint32 height)
{
    // `bytes` is a copy, so the caller's data stays as it is. Data with none of the three
    // signatures is returned unchanged.
    if (bytes.startsWith("\xFF\xD8")) {
        // Finds the baseline frame header, so the seed must be a baseline JPEG. After the two
        // marker bytes come a two-byte length and one byte of precision, which puts the height at
        // 5 and the width at 7. Both are 16 bits wide, so a side cannot exceed 65535.
        const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
        qToBigEndian<quint16>(quint16(height), bytes.data() + sof + 5);
        qToBigEndian<quint16>(quint16(width), bytes.data() + sof + 7);
    } else if (bytes.startsWith("\x89PNG")) {
        // The signature takes 8 bytes and the first chunk's length and type 8 more, so the width
        // starts at 16. The fields have 32 bits, which is why the PNG can declare a side of
        // 200000.
        qToBigEndian<quint32>(width, bytes.data() + 16);
        qToBigEndian<quint32>(height, bytes.data() + 20);
        // The chunk's checksum stays as it was: the reader recovers from a wrong one.
    } else if (bytes.startsWith("II*")) {
        // Only little-endian TIFF is handled. The directory lies at the offset stored in byte 4
        // and holds a two-byte count followed by entries of 12 bytes, so entry 1 starts at ifd +
        // 14.
        const quint32 ifd = qFromLittleEndian<quint32>(bytes.constData() + 4);
        const int entries = qFromLittleEndian<quint16>(bytes.constData() + ifd);
        for (int i = 0; i < entries; ++i) {
            char* entry = bytes.data() + ifd + 2 + i * 12;
            const quint16 tag = qFromLittleEndian<quint16>(entry);
            // Tags 256 and 257 are the width and height of the image.
            if (tag != 256 && tag != 257)
                continue;
            const quint32 value = tag == 256 ? width : height;
            // Type 3 is a 16-bit value, kept in the first two of the entry's four value bytes;
            // otherwise all four are written.
            if (qFromLittleEndian<quint16>(entry + 2) == 3)
                qToLittleEndian<quint16>(quint16(value), entry + 8);
            else
                qToLittleEndian<quint32>(value, entry + 8);
        }
    }
    return bytes;
}

} // namespace

TEST_F(TiledImageTest, FilesDeclaringMorePixelsThanTheirBytesHoldAreRefused)
{
    // The files really hold 64 × 64 = 4096 pixels; only the declared sides are large.
    const VImage seed = solid(64, 64, Qt::gray);
    struct Bomb {
        QString name;
        QString seed;
        quint32 side;
    };
    // The last one is small enough for a bitmap, which it used to be decoded into.
    const std::vector<Bomb> bombs{
        {QStringLiteral("bomb.jpg"), QStringLiteral("s.jpg"), 60000},
        {QStringLiteral("bomb.png"), QStringLiteral("s.png"), 200000},
        {QStringLiteral("bomb.tif"), QStringLiteral("s.tif[tile,compression=deflate]"), 60000},
        {QStringLiteral("small-bomb.jpg"), QStringLiteral("t.jpg"), 9000},
    };
    for (const auto& [name, seedName, side] : bombs) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        writeAll(path, declaring(readAll(save(seed, dir, seedName)), side, side));
        // The product is taken in 64 bits: 200000 * 200000 is 40,000,000,000, which would wrap in
        // 32. The bound is checked by itself first, then through each way of loading, since all of
        // them must refuse.
        EXPECT_FALSE(ImageCapacity::mayDeclare(path, qint64(side) * side, ImageLimits::maximumPixelCount));
        EXPECT_FALSE(ImageLoading::openTiled(url(path)));
        EXPECT_TRUE(ImageLoading::loadOriented(url(path)).isNull());
        EXPECT_TRUE(ImageLoading::loadThumbnail(url(path), 64).isNull());
    }
}

TEST_F(TiledImageTest, TheBoundHoldsForFilesCompressedAsFarAsTheirFormatsGo)
{
    // Compressing eleven files as far as their codings go is no work for threads to race in.
    if (test::threadSanitizer)
        GTEST_SKIP() << "the codings' best compression takes minutes under the thread sanitizer";
    // Solid colour is the best case of every coding; none of these may be taken for a bomb.
    const VImage grey = solid(2048, 1536, Qt::gray);
    // One band of zeros, which the codings with one bit per pixel below can store.
    const VImage bit = (VImage::black(2048, 1536) > 0).cast(VIPS_FORMAT_UCHAR);
    // The first string names the file together with its save options; the second only labels
    // failures.
    const std::vector<std::pair<QString, QString>> files{
        {QStringLiteral("solid.jpg[Q=10]"), QStringLiteral("solid.jpg")},
        {QStringLiteral("solid.png[compression=9]"), QStringLiteral("solid.png")},
        {QStringLiteral("solid.gif"), QStringLiteral("solid.gif")},
        {QStringLiteral("deflate.tif[compression=deflate,tile]"), QStringLiteral("deflate.tif")},
        {QStringLiteral("lzw.tif[compression=lzw]"), QStringLiteral("lzw.tif")},
        {QStringLiteral("jpeg.tif[compression=jpeg,tile]"), QStringLiteral("jpeg.tif")},
        {QStringLiteral("packbits.tif[compression=packbits]"), QStringLiteral("packbits.tif")},
        {QStringLiteral("zstd.tif[compression=zstd,level=22]"), QStringLiteral("zstd.tif")},
    };
    for (const auto& [options, name] : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = save(grey, dir, options);
        const std::optional<qint64> held = ImageCapacity::pixelsHeldBy(path);
        ASSERT_TRUE(held);
        EXPECT_GE(*held, 2048 * 1536);
    }
    const QString fax = save(bit, dir, QStringLiteral("fax.tif[compression=ccittfax4,bitdepth=1]"));
    // An absent bound counts as 0 and so fails the comparison.
    EXPECT_GE(ImageCapacity::pixelsHeldBy(fax).value_or(0), 2048 * 1536);
    const QString onebit = save(bit, dir, QStringLiteral("onebit.png[compression=9,bitdepth=1]"));
    EXPECT_GE(ImageCapacity::pixelsHeldBy(onebit).value_or(0), 2048 * 1536);
    // Codings without a bound are held to the bitmap limit instead.
    EXPECT_FALSE(ImageCapacity::pixelsHeldBy(save(grey, dir, QStringLiteral("solid.webp"))));
}

namespace {

// A JPEG stored turned (orientation 6) with a camera model, quadrants upright.
QString turnedCameraJpeg(const QTemporaryDir& dir)
{
    // The metadata is added to the file after saving. Upright the image is 120 × 80, so it is
    // stored as 80 × 120.
    const QString path = save(storedTurned(pattern(120, 80)), dir, QStringLiteral("camera.jpg[Q=95]"));
    addCameraMetadata(path);
    return path;
}

} // namespace

TEST_F(TiledImageTest, WritingByTilesTurnsMirrorsAndPaintsOverTheImageKeepingItsMetadata)
{
    const QString source = turnedCameraJpeg(dir);
    // The same edits made on the bitmap.
    QImage expected = ImageLoading::loadOriented(url(source));
    // The temporary painter is gone at the end of the statement, so painting has finished before
    // the image is transformed.
    QPainter(&expected).fillRect(QRect(0, 0, 20, 20), Qt::black);
    // The turn and the mirror together swap x and y: a pixel at (x, y) goes to (79 - y, x) and
    // then to (y, x). The result is 80 × 120, its point (70, 30) comes from (30, 70), and the
    // black square ends up in the top-left corner again.
    expected = expected.transformed(QTransform().rotate(90)).mirrored(true, false);
    for (const char* extension : {"jpg", "png", "tif"}) {
        SCOPED_TRACE(extension);
        const QString written = dir.filePath(QStringLiteral("written.") + QLatin1String(extension));
        ImageLoading::TiledWrite request;
        // A black square over the top-left corner, then a turn to the right and a mirror.
        request.overlayBounds = QRect(0, 0, 20, 20);
        // Painted in the coordinates of the upright image before the edits, matching the order
        // used for `expected`.
        request.overlay = [](QPainter& painter, QRect) { painter.fillRect(QRect(0, 0, 20, 20), Qt::black); };
        request.edits = ImageOrientation{1, true};
        std::vector<int> reported;
        request.progress = [&](int percent) {
            reported.push_back(percent);
            return true;
        };
        // The result holds an error when writing fails, so an empty one means success.
        ASSERT_FALSE(ImageLoading::writeTiled(url(source), url(written), request));
        const QImage image = ImageLoading::loadOriented(url(written));
        ASSERT_EQ(image.size(), QSize(80, 120));
        EXPECT_TRUE(near(image.pixelColor(5, 5), Qt::black, 8));
        for (const QPoint p : {QPoint(30, 30), QPoint(70, 30), QPoint(30, 100), QPoint(70, 100), QPoint(10, 60)})
            EXPECT_TRUE(near(image.pixelColor(p), expected.pixelColor(p), 8)) << p.x() << "," << p.y();
        // The written pixels are already upright; a leftover 6 would make readers turn them a
        // second time.
        EXPECT_EQ(VImage::new_from_file(QFile::encodeName(written)).get_int(VIPS_META_ORIENTATION), 1);
        if (QLatin1String(extension) == QLatin1String("jpg")) {
            EXPECT_EQ(exifValue(written, "Exif.Image.Model"), "QuilletCam 1");
        }
        ASSERT_FALSE(reported.empty());
        EXPECT_EQ(reported.back(), 100);
    }
}

TEST_F(TiledImageTest, AWriteByTilesStoppedOrRefusedLeavesTheFileAsItWas)
{
    const QString source = save(pattern(2400, 1600), dir, QStringLiteral("large.png"));
    const QString target = save(pattern(50, 50), dir, QStringLiteral("target.jpg"));
    const QByteArray before = readAll(target);
    ImageLoading::TiledWrite request;
    // Returning false from the progress callback stops the write, which is reported as an error.
    // The target existed before and must keep its exact bytes.
    request.progress = [](int) { return false; };
    request.edits = ImageOrientation{2, false};
    EXPECT_TRUE(ImageLoading::writeTiled(url(source), url(target), request));
    EXPECT_EQ(readAll(target), before);

    // These types are refused by the tiled writer even with a default request, and the error names
    // the extension.
    for (const char* extension : {"heic", "gif", "webp"}) {
        const QString name = QStringLiteral("big.") + QLatin1String(extension);
        const std::optional<ImageWritingError> error = ImageLoading::writeTiled(url(source), url(dir.filePath(name)), {});
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ImageWritingError::tooLargeForType);
        EXPECT_EQ(error->extension(), QLatin1String(extension));
    }
    // Nothing half-written is left beside the files.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden).isEmpty());
}
