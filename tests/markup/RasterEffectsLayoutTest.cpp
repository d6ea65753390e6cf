// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/RasterEffects.h"
#include "support/PixelFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace quillet {
namespace {

using test::makeImage;
using test::premultipliedAt;
using test::Rgba;

// Runs one effect twice, on the same picture in RGBA and in ARGB byte order, and demands equal
// colours with each result in the order of its input. An Operation wraps an effect and its fixed
// arguments as a function from image to image, so the single test body serves the whole table. The
// RGBA run provides the expected pixels, so what is tested is agreement between the two orders and
// not the effect itself.
struct Operation {
    const char* name;
    std::function<QImage(const QImage&)> apply;
};

class ArgbInputs : public testing::TestWithParam<Operation> {};

// The painter's ARGB32 bitmaps come back in their own byte order with the same colours, so the
// canvas never pays for a conversion and red never trades places with blue.
TEST_P(ArgbInputs, ComeBackInTheirOwnOrderWithTheSameColours)
{
    // Both premultiplied, so the two differ in byte order only.
    const QImage rgba = makeImage(37, 29, [](int x, int y) {
        // A flat band for instant alpha. Its seed at -17 lands at 18.5 - 17 = 1.5, in column 1, so
        // there is an area to clear. Red and blue are far apart, so swapping them would show.
        if (x < 6)
            return Rgba{250, 30, 10, 255};
        // Two rows in three are opaque and the rest have alpha 140, so both kinds of pixel are
        // compared.
        return Rgba{x * 6, 255 - y * 8, (x * y) % 200, y % 3 ? 255 : 140};
    }).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage argb = rgba.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage expected = GetParam().apply(rgba);
    const QImage result = GetParam().apply(argb);
    ASSERT_FALSE(result.isNull());
    // The RGBA format is checked too, so an effect that turned everything into ARGB would fail.
    EXPECT_EQ(expected.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(result.format(), QImage::Format_ARGB32_Premultiplied);
    // Compared with the other result and not with the input, because a quarter turn and the
    // resampling change the size.
    ASSERT_EQ(result.size(), expected.size());
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            const Rgba a = premultipliedAt(result, x, y);
            const Rgba b = premultipliedAt(expected, x, y);
            // premultipliedAt gives the channels in one fixed order whatever the format, so index
            // i means the same on both sides.
            for (int i = 0; i < 4; ++i)
                ASSERT_NEAR(a[i], b[i], 1) << x << "," << y << " channel " << i;
        }
    }
}

// The quarter turn and the mirror move pixels, while the others also compute or replace colours.
INSTANTIATE_TEST_SUITE_P(
    RasterEffects, ArgbInputs,
    testing::Values(
        Operation{"adjustments", [](const QImage& i) { return RasterEffects::imageByApplyingAdjustments(i, {0.1, 1.2, 1.7}); }},
        Operation{"instantAlpha", [](const QImage& i) { return RasterEffects::imageByRemovingColors(i, QSizeF(i.size()), {{-17, 0}}); }},
        Operation{"blur", [](const QImage& i) { return RasterEffects::imageByApplyingPrivacyEffect(i, MarkupItemKind::blur); }},
        Operation{"mosaic", [](const QImage& i) { return RasterEffects::imageByApplyingPrivacyEffect(i, MarkupItemKind::mosaic); }},
        Operation{"quarterTurn", [](const QImage& i) { return RasterEffects::imageApplyingQuarterTurns(i, 1); }},
        Operation{"mirror", [](const QImage& i) { return RasterEffects::imageByMirroring(i, true, false); }},
        Operation{"resample", [](const QImage& i) { return RasterEffects::imageByResampling(i, QSize(20, 40)); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quillet
