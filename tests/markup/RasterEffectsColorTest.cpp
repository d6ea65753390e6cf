// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/RasterEffects.h"
#include "support/PixelFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillet {
namespace {

using test::makeFilled;
using test::makeImage;
using test::premultipliedAt;
using test::Rgba;

// Exercises the colour side of RasterEffects, the brightness, contrast and saturation controls and
// the removal of seed colours, on tiny images whose results can be worked out by hand. Fixtures
// build an image from straight colours, one effect runs on it, and premultiplied bytes are read
// back and compared, exactly or through the tolerance here. Equal cache keys are used as proof
// that an effect handed back its input and made no new bitmap. Seeds are given in nominal units
// from the centre of the image, so the tests place them by adding half the nominal size.
void expectNear(const Rgba& actual, const Rgba& expected, int tolerance = 1)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "channel " << i << " of " << actual;
}

// ---- Colour controls

TEST(ImageAdjustmentsEffect, NeutralAdjustmentsReturnTheSameImage)
{
    const QImage image = makeFilled(4, 4, {10, 20, 30, 255});
    // 5e-7 is not zero but still lies inside the neutral range, so it too must skip the work.
    for (double brightness : {0.0, 5e-7}) {
        const QImage result = RasterEffects::imageByApplyingAdjustments(image, {brightness, 1, 1});
        // QImage copies share their data and their cache key. Comparing pixels would not tell a
        // shared image from an equal copy.
        EXPECT_EQ(result.cacheKey(), image.cacheKey()) << brightness;
    }
}

TEST(ImageAdjustmentsEffect, BrightnessMakesANewImageAndAddsToGrey)
{
    const QImage image = makeFilled(3, 3, {100, 100, 100, 255});
    const QImage result = RasterEffects::imageByApplyingAdjustments(image, {0.2, 1, 1});
    ASSERT_FALSE(result.isNull());
    EXPECT_NE(result.cacheKey(), image.cacheKey());
    EXPECT_EQ(result.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(result.size(), image.size());
    // 100/255 + 0.2 = 0.5922 → 151
    EXPECT_EQ(premultipliedAt(result, 2, 2), (Rgba{151, 151, 151, 255}));
}

// One row of the table below. Both colours hold red, green, blue and alpha; the input is straight
// and the expected one premultiplied, which differs only for the translucent and transparent rows.
struct ControlsCase {
    const char* name;
    ImageAdjustments adjustments;
    Rgba input;
    Rgba expected;
};

class ColorControlsOnKnownPixels : public testing::TestWithParam<ControlsCase> {};

TEST_P(ColorControlsOnKnownPixels, FollowTheFormula)
{
    const ControlsCase& c = GetParam();
    // A uniform image, so reading one pixel is enough.
    const QImage result = RasterEffects::imageByApplyingAdjustments(makeFilled(2, 2, c.input), c.adjustments);
    ASSERT_FALSE(result.isNull());
    expectNear(premultipliedAt(result, 1, 1), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    RasterEffects, ColorControlsOnKnownPixels,
    testing::Values(
        // (c − 0.5)·1.5 + 0.5
        ControlsCase{"contrastDarkensBelowMidGrey", {0, 1.5, 1}, {100, 100, 100, 255}, {86, 86, 86, 255}},
        ControlsCase{"contrastBrightensAboveMidGrey", {0, 1.5, 1}, {200, 200, 200, 255}, {236, 236, 236, 255}},
        ControlsCase{"zeroContrastIsMidGrey", {0, 0, 1}, {10, 240, 77, 255}, {128, 128, 128, 255}},
        // Rec. 709 luminance of pure red: 0.2125 × 255
        ControlsCase{"zeroSaturationIsLuminanceGrey", {0, 1, 0}, {255, 0, 0, 255}, {54, 54, 54, 255}},
        // 2c − Y with Y = 117.6, clamped at the end
        ControlsCase{"doubleSaturationPushesAwayFromGrey", {0, 1, 2}, {200, 100, 50, 255}, {255, 82, 0, 255}},
        // brightness before contrast: (0.392 + 0.2 − 0.5)·1.5 + 0.5
        ControlsCase{"brightnessIsAddedBeforeContrast", {0.2, 1.5, 1}, {100, 100, 100, 255}, {163, 163, 163, 255}},
        ControlsCase{"fullNegativeBrightnessIsBlack", {-1, 1, 1}, {250, 120, 3, 255}, {0, 0, 0, 255}},
        // Straight 100 grey at half alpha: adjusted to 151, stored premultiplied.
        ControlsCase{"translucentPixelsAdjustTheirStraightColour", {0.2, 1, 1}, {100, 100, 100, 128}, {76, 76, 76, 128}},
        ControlsCase{"transparentPixelsStayEmpty", {0.5, 2, 2}, {90, 10, 200, 0}, {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageAdjustmentsEffect, EveryInputFormatGivesTheSameResult)
{
    // The alpha of 200 makes straight and premultiplied storage differ, so a path that forgot to
    // convert would show.
    const QImage straight = makeImage(3, 2, [](int x, int y) { return Rgba{40 * x, 90, 200 - 50 * y, 200}; });
    const ImageAdjustments adjustments{0.1, 1.3, 0.6};
    const QImage expected = RasterEffects::imageByApplyingAdjustments(straight, adjustments);
    // Covers both byte orders, straight and premultiplied storage, and 16 bits a channel.
    for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
                                  QImage::Format_RGBA8888_Premultiplied, QImage::Format_RGBA64}) {
        const QImage result = RasterEffects::imageByApplyingAdjustments(straight.convertToFormat(format), adjustments);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x)
                expectNear(premultipliedAt(result, x, y), premultipliedAt(expected, x, y), 2);
        }
    }
}

TEST(ImageAdjustmentsEffect, NonFiniteAdjustmentsLeaveTheImageAlone)
{
    const QImage image = makeFilled(2, 2, {1, 2, 3, 255});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN compares false with everything, so a range check alone can let it through; the input
    // must come back untouched.
    EXPECT_EQ(RasterEffects::imageByApplyingAdjustments(image, {nan, 1, 1}).cacheKey(), image.cacheKey());
}

// ---- Instant alpha

TEST(InstantAlpha, TwoSeedsClearWhiteAndBlackEverywhere)
{
    // White and black in several unconnected patches, with red between them.
    const QImage image = makeImage(9, 9, [](int x, int y) {
        // Columns and rows 3 and 7 are red and cut the image into patches. A fill that spread only
        // from the seed to its neighbours could not reach the others.
        if (x % 4 == 3 || y % 4 == 3)
            return Rgba{255, 0, 0, 255};
        return (x / 4 + y / 4) % 2 ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255};
    });
    const QSizeF nominal(9, 9);
    // Pixel (0, 0) is white, pixel (4, 0) is black.
    const QImage result = RasterEffects::imageByRemovingColors(image, nominal, {{-4.0, -4.0}, {0.0, -4.0}});
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(result.format(), QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            const bool red = x % 4 == 3 || y % 4 == 3;
            // Red is far from both seeds: its squared distance is 65025 to black and 130050 to
            // white. Cleared pixels must lose their colour as well as their alpha, as
            // premultiplied storage demands.
            EXPECT_EQ(premultipliedAt(result, x, y), (red ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 0, 0}))
                << x << "," << y;
        }
    }
}

// The offset is added to a grey of 128 channel by channel. Its alpha entry is not read, and the
// sums stay between 60 and 195, so nothing is clamped.
struct ThresholdCase {
    const char* name;
    Rgba offset;
    bool cleared;
};

class InstantAlphaThreshold : public testing::TestWithParam<ThresholdCase> {};

TEST_P(InstantAlphaThreshold, ClearsWithinSquaredDistance4623)
{
    const ThresholdCase& c = GetParam();
    const Rgba reference{128, 128, 128, 255};
    const Rgba other{128 + c.offset[0], 128 + c.offset[1], 128 + c.offset[2], 255};
    const QImage image = makeImage(2, 1, [&](int x, int) { return x == 0 ? reference : other; });
    // The seed at the centre of the left pixel.
    const QImage result = RasterEffects::imageByRemovingColors(image, QSizeF(2, 1), {{-0.5, 0.0}});
    // The seed's own pixel has distance 0 and clears in each case, which shows that the seed was
    // found before the neighbour is judged.
    EXPECT_EQ(premultipliedAt(result, 0, 0)[3], 0);
    EXPECT_EQ(premultipliedAt(result, 1, 0)[3], c.cleared ? 0 : 255);
}

// The limit is on the sum of the squared channel differences, so signs do not matter: 3 × 39² =
// 4563 clears and 68² = 4624 stays.
INSTANTIATE_TEST_SUITE_P(
    RasterEffects, InstantAlphaThreshold,
    testing::Values(ThresholdCase{"offset39Clears", {39, 39, 39}, true},         // 4563
                    ThresholdCase{"offsetMinus39Clears", {-39, 39, -39}, true},  // 4563
                    ThresholdCase{"offset40Stays", {40, 40, 40}, false},         // 4800
                    ThresholdCase{"offset67Clears", {67, 0, 0}, true},           // 4489
                    ThresholdCase{"offset68Stays", {0, -68, 0}, false},          // 4624
                    ThresholdCase{"offset66And10Clears", {66, 10, 3}, true}),    // 4465
    [](const auto& info) { return std::string(info.param.name); });

struct SeedCase {
    const char* name;
    QPointF seed;
    QPoint sampledPixel;
};

class InstantAlphaSeedMapping : public testing::TestWithParam<SeedCase> {};

TEST_P(InstantAlphaSeedMapping, SamplesThePixelUnderTheSeed)
{
    // 8 × 6 pixels shown at a nominal 4 × 2: factors 2 and 3. Every pixel far from every other.
    const QImage image = makeImage(8, 6, [](int x, int y) {
        // The pixel number is written as base-4 digits, one to a channel. Two different pixels
        // differ by at least 70 in some channel, and 70² = 4900 is over the limit, so a seed
        // clears exactly the pixel it sampled.
        const int i = y * 8 + x;
        return Rgba{i % 4 * 70, i / 4 % 4 * 70, i / 16 * 70, 255};
    });
    const SeedCase& c = GetParam();
    const QImage result = RasterEffects::imageByRemovingColors(image, QSizeF(4, 2), {c.seed});
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool sampled = QPoint(x, y) == c.sampledPixel;
            EXPECT_EQ(premultipliedAt(result, x, y)[3], sampled ? 0 : 255) << x << "," << y;
        }
    }
}

// A seed is moved by half the nominal size, scaled on its own axis and rounded down. For (-1.2,
// -0.4): (0.8, 0.6) times (2, 3) is (1.6, 1.8), so pixel (1, 1). A seed on the right edge gives 4
// × 2 = 8 and is held at column 7. The last case is too large for an int, so it has to be clamped
// while it is still a double.
INSTANTIATE_TEST_SUITE_P(
    RasterEffects, InstantAlphaSeedMapping,
    testing::Values(SeedCase{"centre", {0, 0}, {4, 3}},
                    SeedCase{"perAxisFactors", {-1.2, -0.4}, {1, 1}},
                    SeedCase{"rightEdgeTakesLastColumn", {2, 0}, {7, 3}},
                    SeedCase{"bottomEdgeTakesLastRow", {0, 1}, {4, 5}},
                    SeedCase{"bottomRightCorner", {2, 1}, {7, 5}},
                    SeedCase{"farOutsideClampsToTopLeft", {-1e300, -1e300}, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InstantAlpha, EverySeedColourIsReadBeforeAnyPixelClears)
{
    // Were the second seed read after the first removal, it would see cleared (0, 0, 0) and take
    // the black pixel with it.
    const QImage image = makeImage(3, 1, [](int x, int) {
        return x == 2 ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255};
    });
    // The seeds land in pixels 0 and 1. Both are white, so removing the first colour also clears
    // the pixel under the second seed.
    const QImage result = RasterEffects::imageByRemovingColors(image, QSizeF(3, 1), {{-1.0, 0.0}, {0.0, 0.0}});
    EXPECT_EQ(premultipliedAt(result, 2, 0), (Rgba{0, 0, 0, 255}));
}

TEST(InstantAlpha, UnusableSeedsOrSizesChangeNothing)
{
    const QImage image = makeFilled(4, 4, {9, 9, 9, 255});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A nominal width of 0 would make the scale a division by zero, so the image is returned as it
    // came.
    EXPECT_EQ(RasterEffects::imageByRemovingColors(image, QSizeF(0, 4), {{0.0, 0.0}}).cacheKey(), image.cacheKey());
    const QImage ignored = RasterEffects::imageByRemovingColors(image, QSizeF(4, 4), {{nan, 0.0}});
    // Only the pixels are compared here, so a seed that is skipped may still lead to a new bitmap.
    EXPECT_EQ(premultipliedAt(ignored, 0, 0), (Rgba{9, 9, 9, 255}));
}

TEST(InstantAlpha, ComparesPremultipliedColours)
{
    // A translucent white is stored as (128, 128, 128): it matches a grey seed, not a white one.
    const QImage image = makeImage(3, 1, [](int x, int) {
        if (x == 0)
            return Rgba{255, 255, 255, 128};
        return x == 1 ? Rgba{255, 255, 255, 255} : Rgba{128, 128, 128, 255};
    });
    // The seed at 1 lands in pixel 2, since 1 + 1.5 = 2.5. Pixel 0 has alpha 128 and the seed has
    // 255. It clears all the same, so alpha takes no part in the distance: 127² = 16129 would be
    // far over the limit.
    const QImage result = RasterEffects::imageByRemovingColors(image, QSizeF(3, 1), {{1.0, 0.0}});
    EXPECT_EQ(premultipliedAt(result, 0, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(premultipliedAt(result, 1, 0)[3], 255);
    EXPECT_EQ(premultipliedAt(result, 2, 0), (Rgba{0, 0, 0, 0}));
}

} // namespace
} // namespace quillet
