// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/AdjustmentPreview.h"
#include "markup/RasterEffects.h"
#include "support/PixelFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillet {
namespace {

using test::makeFilled;
using test::makeImage;
using test::premultipliedAt;
using test::Rgba;
using test::straightAt;

// A 3 × 2 image whose pixels are labelled a b c / d e f by their red byte.
QImage labelled()
{
    // The letter is 'a' plus the pixel number, so (0, 1) holds 'd'. All six differ, so no turn or
    // flip can be mistaken for another.
    return makeImage(3, 2, [](int x, int y) { return Rgba{'a' + y * 3 + x, 0, 0, 255}; });
}

// Reads the red bytes back as letters, one string for each row from the top. The image is opaque,
// so premultiplied bytes equal the original ones.
std::vector<std::string> rowsOf(const QImage& image)
{
    std::vector<std::string> rows;
    for (int y = 0; y < image.height(); ++y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x)
            row += char(premultipliedAt(image, x, y)[0]);
        rows.push_back(row);
    }
    return rows;
}

using Rows = std::vector<std::string>;

// Positive turns are clockwise. The mirrors apply to the image after it has been turned.
struct TurnCase {
    const char* name;
    int quarterTurns;
    bool mirrorHorizontally;
    bool mirrorVertically;
    Rows expected;
};

class TurnsAndMirrors : public testing::TestWithParam<TurnCase> {};

TEST_P(TurnsAndMirrors, ReorientTheAsymmetricImage)
{
    const TurnCase& c = GetParam();
    const QImage turned = RasterEffects::imageApplyingQuarterTurns(labelled(), c.quarterTurns);
    // Turning and flipping do not commute. A clockwise turn followed by a left-right flip gives
    // ad, be, cf; the other order would give fc, eb, da.
    const QImage result = RasterEffects::imageByMirroring(turned, c.mirrorHorizontally, c.mirrorVertically);
    EXPECT_EQ(rowsOf(result), c.expected);
    // When nothing changes the input itself comes back, so its format is whatever the fixture made
    // and is not checked.
    if (c.quarterTurns % 4 != 0 || c.mirrorHorizontally || c.mirrorVertically) {
        EXPECT_EQ(result.format(), QImage::Format_RGBA8888_Premultiplied);
    }
}

INSTANTIATE_TEST_SUITE_P(
    RasterEffects, TurnsAndMirrors,
    testing::Values(TurnCase{"none", 0, false, false, {"abc", "def"}},
                    TurnCase{"clockwise", 1, false, false, {"da", "eb", "fc"}},
                    TurnCase{"halfTurn", 2, false, false, {"fed", "cba"}},
                    TurnCase{"anticlockwise", 3, false, false, {"cf", "be", "ad"}},
                    TurnCase{"negativeTurnIsAnticlockwise", -1, false, false, {"cf", "be", "ad"}},
                    TurnCase{"turnsWrapModFour", 5, false, false, {"da", "eb", "fc"}},
                    TurnCase{"mirrorLeftRight", 0, true, false, {"cba", "fed"}},
                    TurnCase{"mirrorTopBottom", 0, false, true, {"def", "abc"}},
                    TurnCase{"mirrorBoth", 0, true, true, {"fed", "cba"}},
                    // The save order: turn clockwise, then flip left-right.
                    TurnCase{"clockwiseThenLeftRight", 1, true, false, {"ad", "be", "cf"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TurnsAndMirrors, NoTurnAndNoFlipReturnTheSameImage)
{
    const QImage image = labelled();
    // Four quarter turns are a whole turn, which must cost no copy, just like a turn of 0.
    EXPECT_EQ(RasterEffects::imageApplyingQuarterTurns(image, 4).cacheKey(), image.cacheKey());
    EXPECT_EQ(RasterEffects::imageByMirroring(image, false, false).cacheKey(), image.cacheKey());
}

TEST(Resampling, MakesExactlyTheRequestedSizeWithoutDarkFringes)
{
    // Opaque red with a transparent right half: averaging straight colour would pull in black.
    const QImage image = makeImage(101, 61, [](int x, int) {
        return x < 50 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 0, 0};
    });
    // The sizes shrink both axes, shrink one while stretching the other, and reduce the height to
    // a single row.
    for (QSize size : {QSize(50, 50), QSize(7, 300), QSize(203, 1)}) {
        const QImage result = RasterEffects::imageByResampling(image, size);
        ASSERT_EQ(result.size(), size);
        EXPECT_EQ(result.format(), QImage::Format_RGBA8888_Premultiplied);
        for (int x = 0; x < size.width(); ++x) {
            const Rgba p = straightAt(result, x, size.height() / 2);
            // With very little alpha, dividing the colour by it magnifies the rounding: at 16, one
            // step of the stored byte is about 16 steps of straight colour. Such pixels say
            // nothing about fringes.
            if (p[3] > 16) {
                EXPECT_GE(p[0], 240) << x << " at " << size.width() << "×" << size.height();
            }
        }
    }
}

TEST(Resampling, RefusesEmptyAndOversizedTargets)
{
    const QImage image = makeFilled(4, 4, {1, 2, 3, 255});
    // Zero and negative sides hold no pixels. The last size has 10,000,000,000 of them, more than
    // a 32-bit count can hold, and must be turned down by a null image.
    for (QSize size : {QSize(0, 10), QSize(10, -1), QSize(100000, 100000)})
        EXPECT_TRUE(RasterEffects::imageByResampling(image, size).isNull()) << size.width() << "×" << size.height();
}

TEST(Resampling, FittingSizeKeepsTheAspectAndNeverEnlarges)
{
    struct Case {
        QSize image, bounds, expected;
    };
    // The smaller of the two ratios wins and is held at 1. For 6000 × 4000 these are 0.32 and
    // 0.27, so the result is 1620 × 1080. For 10000 × 2 the ratio 0.01 leaves a height of 0.02,
    // which is raised to 1 so that the image does not vanish.
    for (const Case& c : {Case{{6000, 4000}, {1920, 1080}, {1620, 1080}},
                          Case{{4000, 6000}, {1920, 1080}, {720, 1080}},
                          Case{{300, 200}, {1920, 1080}, {300, 200}},
                          Case{{10000, 2}, {100, 100}, {100, 1}}}) {
        EXPECT_EQ(RasterEffects::sizeFittingWithin(c.image, c.bounds), c.expected)
            << c.image.width() << "×" << c.image.height();
    }
}

TEST(AdjustmentPreview, AdjustsAScreenSizedCopyKeptAcrossSteps)
{
    AdjustmentPreview preview;
    // A flat colour, so reducing the image cannot change it and the preview can be compared with
    // the full result at any pixel.
    const QImage source = makeFilled(400, 200, {100, 100, 100, 255});
    const QSize screen(100, 100);

    const QImage step1 = preview.preview(source, screen, {0.2, 1, 1});
    // The width sets the ratio: 100 / 400 = 0.25, which makes the height 50.
    ASSERT_EQ(step1.size(), QSize(100, 50));
    // The preview shows what saving at full resolution will produce.
    const QImage full = RasterEffects::imageByApplyingAdjustments(source, {0.2, 1, 1});
    EXPECT_EQ(premultipliedAt(step1, 50, 25), premultipliedAt(full, 200, 100));

    // The key of the reduced copy shows later whether it was kept or made again.
    const qint64 reduced = preview.reducedImage(source, screen).cacheKey();
    preview.preview(source, screen, {0.3, 1, 1});
    EXPECT_EQ(preview.reducedImage(source, screen).cacheKey(), reduced);
    // Neutral adjustments return the reduced copy itself, without another bitmap.
    EXPECT_EQ(preview.preview(source, screen, {}).cacheKey(), reduced);

    // Other bounds need a new reduction even though the source is the same.
    EXPECT_EQ(preview.reducedImage(source, QSize(50, 50)).size(), QSize(50, 25));
    // Same size as the first source and shown in the same bounds as the last call, so only the
    // image's own identity tells the two apart. A stale copy would show grey 100.
    const QImage other = makeFilled(400, 200, {0, 0, 0, 255});
    EXPECT_EQ(premultipliedAt(preview.preview(other, QSize(50, 50), {}), 0, 0), (Rgba{0, 0, 0, 255}));
}

} // namespace
} // namespace quillet
