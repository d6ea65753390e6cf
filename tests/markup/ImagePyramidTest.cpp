// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/ImagePyramid.h"

#include <QColorSpace>
#include <gtest/gtest.h>

using namespace quillet;

TEST(ImagePyramid, CopiesStartAtAQuarterAndLargerOnesAreMadeOnlyWhenDrawnThere)
{
    QImage source(4096, 2048, QImage::Format_RGB32);
    source.fill(Qt::darkCyan);
    struct Case {
        double ratio;
        QSize drawn;
    };
    ImagePyramid pyramid;
    const auto check = [&](const QList<Case>& cases) {
        for (const Case& c : cases)
            EXPECT_EQ(pyramid.levelFor(c.ratio).size(), c.drawn) << c.ratio;
    };

    const QList<QImage> levels = ImagePyramid::buildLevels(source);
    ASSERT_EQ(levels.size(), 2);
    EXPECT_EQ(levels[0].size(), QSize(1024, 512));
    EXPECT_EQ(levels[1].size(), QSize(512, 256));
    qint64 extra = 0;
    for (const QImage& level : levels)
        extra += level.sizeInBytes();
    EXPECT_LE(extra * 12, source.sizeInBytes());
    pyramid.reset(source);
    pyramid.setLevels(source.cacheKey(), levels);
    // Between a quarter and a half, the quarter is enlarged until the half arrives.
    check({{1.0, source.size()}, {0.6, source.size()}, {0.4, QSize(1024, 512)}, {0.2, QSize(1024, 512)}, {0.1, QSize(512, 256)}});
    EXPECT_EQ(pyramid.takeLevelRequest(0.2), 0);
    EXPECT_EQ(pyramid.takeLevelRequest(0.7), 0);
    EXPECT_EQ(pyramid.takeLevelRequest(0.01), 0);
    EXPECT_EQ(pyramid.takeLevelRequest(0.4), 2);
    EXPECT_EQ(pyramid.takeLevelRequest(0.4), 0);
    pyramid.addLevel(source.cacheKey() + 1, ImagePyramid::buildLevel(source, 2)); // stale: ignored
    EXPECT_EQ(pyramid.levelFor(0.4).size(), QSize(1024, 512));
    pyramid.addLevel(source.cacheKey(), ImagePyramid::buildLevel(source, 2));
    check({{0.6, source.size()}, {0.4, QSize(2048, 1024)}, {0.3, QSize(2048, 1024)}, {0.2, QSize(1024, 512)}});

    // A new bitmap starts without them.
    pyramid.reset(source.copy());
    EXPECT_EQ(pyramid.levelFor(0.4).size(), source.size());

    // With a quarter above the size made at once, the copies start at an eighth; the quarter and
    // the half come when drawn there, the eighth enlarged meanwhile.
    const QList<QImage> fewer = ImagePyramid::buildLevels(source, 256, 512 * 256);
    ASSERT_EQ(fewer.size(), 1);
    EXPECT_EQ(fewer[0].size(), QSize(512, 256));
    pyramid.setLevels(pyramid.sourceKey(), fewer);
    check({{0.1, QSize(512, 256)}, {0.2, QSize(512, 256)}, {0.4, QSize(512, 256)}});
    EXPECT_EQ(pyramid.takeLevelRequest(0.1), 0);
    EXPECT_EQ(pyramid.takeLevelRequest(0.2), 4);
    EXPECT_EQ(pyramid.takeLevelRequest(0.4), 2);
    pyramid.addLevel(pyramid.sourceKey(), ImagePyramid::buildLevel(pyramid.source(), 4));
    check({{0.1, QSize(512, 256)}, {0.2, QSize(1024, 512)}, {0.4, QSize(1024, 512)}});
    pyramid.addLevel(pyramid.sourceKey(), ImagePyramid::buildLevel(pyramid.source(), 2));
    check({{0.1, QSize(512, 256)}, {0.2, QSize(1024, 512)}, {0.4, QSize(2048, 1024)}, {0.6, source.size()}});
}

// Whether the copy for a drawing ratio is there: the canvas holds the image's stand-in until it is.
TEST(ImagePyramid, SaysWhetherTheCopyForARatioIsMade)
{
    QImage source(4096, 2048, QImage::Format_RGB32);
    source.fill(Qt::darkCyan);
    ImagePyramid pyramid;
    pyramid.reset(source);
    EXPECT_FALSE(pyramid.hasLevelFor(0.7)) << "nothing is made yet";
    pyramid.setLevels(source.cacheKey(), ImagePyramid::buildLevels(source));
    for (const auto& [ratio, made] : {std::pair{0.7, true}, {0.2, true}, {0.12, true}, {0.01, true}, {0.4, false}}) {
        EXPECT_EQ(pyramid.hasLevelFor(ratio), made) << ratio;
    }
    pyramid.addLevel(source.cacheKey(), ImagePyramid::buildLevel(source, 2));
    EXPECT_TRUE(pyramid.hasLevelFor(0.4));
}

// Each pixel of a copy is the mean of the square it stands for: a fine checkerboard of black and
// white becomes an even grey, with nothing of the pattern left to alias.
TEST(ImagePyramid, ACopyIsTheMeanOfEachSquare)
{
    QImage checker(2048, 1024, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < checker.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(checker.scanLine(y));
        for (int x = 0; x < checker.width(); ++x)
            row[x] = (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
    }
    for (const QImage& level : ImagePyramid::buildLevels(checker) + QList<QImage>{ImagePyramid::buildLevel(checker, 2)}) {
        SCOPED_TRACE(level.width());
        EXPECT_EQ(level.format(), QImage::Format_ARGB32_Premultiplied);
        for (const QPoint at : {QPoint(0, 0), QPoint(level.width() - 1, level.height() - 1), QPoint(level.width() / 3, 7)})
            EXPECT_EQ(level.pixel(at), 0xFF808080u);
    }
}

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
