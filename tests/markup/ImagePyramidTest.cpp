#include "markup/ImagePyramid.h"

#include <QColorSpace>
#include <gtest/gtest.h>

using namespace quillet;

// What the canvas draws is in sRGB: a bitmap in its own wide-gamut numbers is converted for the
// screen, at full size and in every halving, while the bitmap itself keeps its numbers.
TEST(ImagePyramid, LevelsOfAWideGamutBitmapAreConvertedForTheScreen)
{
    QImage p3(600, 400, QImage::Format_ARGB32_Premultiplied);
    p3.fill(QColor(200, 60, 30));
    p3.setColorSpace(QColorSpace::DisplayP3);
    const QColor onScreen = p3.convertedToColorSpace(QColorSpace::SRgb).pixelColor(0, 0);
    ASSERT_NE(onScreen, QColor(200, 60, 30));

    ImagePyramid pyramid;
    pyramid.reset(p3);
    pyramid.setLevels(pyramid.sourceKey(), ImagePyramid::buildLevels(p3));
    for (const double ratio : {1.0, 0.5, 0.3}) {
        const QImage& level = pyramid.levelFor(ratio);
        EXPECT_EQ(level.pixelColor(level.width() / 2, level.height() / 2), onScreen) << ratio;
    }
    EXPECT_EQ(p3.pixelColor(0, 0), QColor(200, 60, 30));

    QImage plain(100, 100, QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::red);
    EXPECT_FALSE(ImagePyramid::needsScreenConversion(plain));
    EXPECT_TRUE(ImagePyramid::buildLevels(plain).isEmpty());
    plain.setColorSpace(QColorSpace::SRgb);
    EXPECT_FALSE(ImagePyramid::needsScreenConversion(plain));
}
