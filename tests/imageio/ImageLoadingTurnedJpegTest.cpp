// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/RasterEffects.h"
#include "imageio/ImageLoading.h"
#include "support/ExifFixtures.h"
#include "support/ImageFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillet;
using fixtures::exifValue;
using vips::VImage;

namespace {

// A detailed photograph-like JPEG stored with an EXIF orientation, a camera model, a GPS
// position and a colour profile. Quality 85 subsamples the colour, so a coding block is 16 × 16 pixels.
QString cameraJpeg(const QTemporaryDir& dir, const QString& name, int width, int height, int orientation)
{
    VImage image = fixtures::detailed(width, height);
    image.set(VIPS_META_ORIENTATION, orientation);
    const QString path = fixtures::save(image, dir, name + QStringLiteral("[Q=85,profile=srgb]"));
    fixtures::addCameraMetadata(path);
    return path;
}

QByteArray colourProfile(const QString& path)
{
    const VImage image = VImage::new_from_file(QFile::encodeName(path).constData());
    if (image.get_typeof(VIPS_META_ICC_NAME) != VIPS_TYPE_BLOB)
        return {};
    size_t length = 0;
    const void* data = image.get_blob(VIPS_META_ICC_NAME, &length);
    return QByteArray(static_cast<const char*>(data), qsizetype(length));
}

QImage decoded(const QString& path)
{
    ImageLoading::imageCache().remove(fixtures::url(path));
    return ImageLoading::loadOriented(fixtures::url(path)).convertToFormat(QImage::Format_RGB32);
}

// Whether the file was turned without encoding it again; a write error fails the test.
bool turnJpeg(const QString& source, const QString& destination, ImageOrientation edits)
{
    const auto result = ImageLoading::writeTurnedJpeg(fixtures::url(source), fixtures::url(destination), edits);
    if (const auto* error = std::get_if<ImageWritingError>(&result)) {
        ADD_FAILURE() << error->domain().toStdString() << " " << error->code() << " " << error->systemReason().toStdString();
        return false;
    }
    return std::get<bool>(result);
}

// The largest difference of any channel of any pixel; -1 when the sizes differ.
int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

struct Edit {
    int turns;
    bool horizontally;
    bool vertically;
};

// The upright image with the canvas's edits applied to its pixels.
QImage expectedPixels(const QImage& upright, const Edit& edit)
{
    return RasterEffects::imageByMirroring(RasterEffects::imageApplyingQuarterTurns(upright, edit.turns),
                                           edit.horizontally, edit.vertically)
        .convertToFormat(QImage::Format_RGB32);
}

const Edit everyEdit[] = {{1, false, false}, {2, false, false}, {3, false, false}, {0, true, false},
                          {0, false, true},  {1, true, false},  {1, false, true}};

} // namespace

// Decoders round a turned block a little differently from the same block upright (up to 3 levels
// here), so the turn is proven twice: the picture is the re-oriented one, and turning it back
// gives exactly the pixels of the file, which a second compression could not.
TEST(ImageLoadingTurnedJpeg, EveryTurnAndMirrorReorientsThePixelsExactly)
{
    QTemporaryDir dir;
    for (const int orientation : {1, 6, 7}) {
        const QString source = cameraJpeg(dir, QStringLiteral("source-%1.jpg").arg(orientation), 64, 48, orientation);
        const QString upright = dir.filePath(QStringLiteral("upright-%1.jpg").arg(orientation));
        ASSERT_TRUE(turnJpeg(source, upright, {}));
        for (const Edit& edit : everyEdit) {
            SCOPED_TRACE(testing::Message() << "orientation " << orientation << ", turns " << edit.turns
                                            << ", mirrored " << edit.horizontally << edit.vertically);
            const QString written = dir.filePath(QStringLiteral("turned.jpg"));
            ASSERT_TRUE(turnJpeg(source, written,
                ImageOrientation::fromEdits(edit.turns, edit.horizontally, edit.vertically)));
            EXPECT_LE(largestDifference(decoded(written), expectedPixels(decoded(source), edit)), 3);
            EXPECT_EQ(exifValue(written, "Exif.Image.Orientation"), "1");
            EXPECT_EQ(exifValue(written, "Exif.Photo.PixelXDimension"), std::to_string(decoded(written).width()));
            EXPECT_EQ(exifValue(written, "Exif.Image.Model"), "QuilletCam 1");
            EXPECT_EQ(exifValue(written, "Exif.GPSInfo.GPSLatitude"), "48/1 51/1 2400/100");
            EXPECT_EQ(colourProfile(written), colourProfile(source));

            // A mirrored orientation is its own inverse; turns alone are undone by the rest of a circle.
            const bool mirrored = edit.horizontally || edit.vertically;
            const QString back = dir.filePath(QStringLiteral("back.jpg"));
            ASSERT_TRUE(turnJpeg(written, back,
                ImageOrientation::fromEdits(mirrored ? edit.turns : 4 - edit.turns, edit.horizontally,
                                            edit.vertically)));
            EXPECT_EQ(largestDifference(decoded(back), decoded(upright)), 0);
        }
    }
}

TEST(ImageLoadingTurnedJpeg, APartialEdgeBlockThatWouldMoveIsLeftToTheEncoder)
{
    QTemporaryDir dir;
    // 70 × 50 is no whole number of 16-pixel blocks either way.
    const QString source = cameraJpeg(dir, QStringLiteral("odd.jpg"), 70, 50, 1);
    const QString written = dir.filePath(QStringLiteral("turned.jpg"));
    EXPECT_FALSE(turnJpeg(source, written,
                                               ImageOrientation::fromEdits(1, false, false)));
    EXPECT_FALSE(QFile::exists(written));
    // Transposing moves no edge block to the other side.
    ASSERT_TRUE(turnJpeg(source, written,
                                              ImageOrientation::fromEdits(1, true, false)));
    EXPECT_EQ(decoded(written).size(), QSize(50, 70));
}

TEST(ImageLoadingTurnedJpeg, OnlyJpegsAreTurnedThisWay)
{
    QTemporaryDir dir;
    const QString png = fixtures::save(fixtures::detailed(64, 48), dir, QStringLiteral("picture.png"));
    const QString jpeg = cameraJpeg(dir, QStringLiteral("photo.jpg"), 64, 48, 1);
    const ImageOrientation turn = ImageOrientation::fromEdits(1, false, false);
    EXPECT_FALSE(turnJpeg(png, dir.filePath("out.jpg"), turn));
    EXPECT_FALSE(turnJpeg(jpeg, dir.filePath("out.png"), turn));
}
