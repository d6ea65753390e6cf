// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/ImageLimits.h"
#include "imageio/jpeg/JpegEntropyDecoder.h"
#include "imageio/jpeg/JpegFullDecoder.h"

#include "support/JpegFixtures.h"

#include <QTransform>
#include <gtest/gtest.h>

using namespace quillet;
using fixtures::JpegLayout;

namespace {

// Passed wherever the size is not in question, so a refusal there comes from the coding or the
// damage; the one check of the limit itself passes its own smaller number.
constexpr std::int64_t limit = ImageLimits::maximumPixelCount;

// The span views the array's bytes without owning them, so the array must stay alive and unchanged
// while the span is used.
std::span<const std::uint8_t> bytesOf(const QByteArray& jpeg)
{
    return {reinterpret_cast<const std::uint8_t*>(jpeg.constData()), std::size_t(jpeg.size())};
}

} // namespace

// Pixels are reached two ways, from blocks held in memory and straight from a prepared scan. The
// first is compared with libjpeg within a tolerance, the second with the first exactly, which ties
// both to the same reference.
TEST(JpegFullDecoder, MatchesLibjpegsFullDecodeFromEveryKindOfBlocks)
{
    struct Case {
        const char* name;
        JpegLayout layout;
    };
    // All sizes but the arithmetic one end in a partial MCU, so padding has to be cropped: 203 ×
    // 121 in 4:2:0 is coded as 13 × 8 MCUs, or 208 × 128 pixels.
    const Case cases[] = {
        {"4:2:0", {.width = 203, .height = 121}},
        {"4:4:4", {.width = 150, .height = 101, .lumaH = 1, .lumaV = 1}},
        {"grey", {.width = 99, .height = 140, .components = 1}},
        {"4:2:0 with restarts", {.width = 90, .height = 77, .restartInterval = 2}},
        {"4:2:2", {.width = 130, .height = 61, .lumaH = 2, .lumaV = 1}},
        {"4:4:0", {.width = 71, .height = 90, .lumaH = 1, .lumaV = 2}},
        {"progressive 4:2:0", {.width = 203, .height = 121, .progressive = true}},
        {"progressive grey", {.width = 57, .height = 33, .components = 1, .progressive = true}},
        {"arithmetic", {.width = 64, .height = 48, .arithmetic = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray jpeg = fixtures::jpegOf(c.layout);
        const QImage reference = fixtures::turboDecode(jpeg);
        ASSERT_FALSE(reference.isNull());
        const std::optional<JpegCoefficients> blocks = JpegFullDecoder::readBlocks(jpeg, limit);
        ASSERT_TRUE(blocks);
        const std::optional<QImage> fromBlocks = JpegFullDecoder::decodeUpright(*blocks, 1);
        ASSERT_TRUE(fromBlocks);
        // Within the accurate transform's error: three levels, a fraction of one on average.
        EXPECT_TRUE(fixtures::closeOpaque(*fromBlocks, reference, 3, 0.5));
        if (c.layout.progressive || c.layout.arithmetic) {
            // Only the held blocks serve these codings; prepare must refuse them, so there is no
            // scan to compare.
            EXPECT_FALSE(JpegEntropyDecoder::prepare(bytesOf(jpeg), limit));
            continue;
        }
        // Decoded block by block from the scan: the same pixels as from the blocks held.
        const std::shared_ptr<const JpegEntropyDecoder::PreparedScan> scan = JpegEntropyDecoder::prepare(bytesOf(jpeg), limit);
        ASSERT_TRUE(scan);
        EXPECT_EQ(JpegFullDecoder::decodeUpright(*scan, 1), fromBlocks);
    }
}

TEST(JpegFullDecoder, TurnsAndMirrorsUprightAsTheOrientationAsks)
{
    const QByteArray jpeg = fixtures::jpegOf({.width = 83, .height = 50});
    const QImage stored = *JpegFullDecoder::decodeUpright(*JpegEntropyDecoder::prepare(bytesOf(jpeg), limit), 1);
    // The turn comes before the mirroring: 90 degrees and then a mirror is a transposition, while
    // the other order gives the transverse. The format is converted because QImage equality also
    // compares formats.
    const auto turned = [&](int degrees, bool mirrored) {
        const QImage image = stored.transformed(QTransform().rotate(degrees));
        return (mirrored ? image.mirrored(true, false) : image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    // Indexed by orientation minus one; orientation 6 is index 5, a plain quarter turn that makes
    // 83 × 50 into 50 × 83.
    const QImage upright[] = {turned(0, false), turned(0, true),  turned(180, false), turned(180, true),
                              turned(90, true), turned(90, false), turned(270, true), turned(270, false)};
    const std::shared_ptr<const JpegEntropyDecoder::PreparedScan> scan = JpegEntropyDecoder::prepare(bytesOf(jpeg), limit);
    const std::optional<JpegCoefficients> blocks = JpegFullDecoder::readBlocks(jpeg, limit);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        EXPECT_EQ(JpegFullDecoder::decodeUpright(*scan, orientation), upright[orientation - 1]);
        EXPECT_EQ(JpegFullDecoder::decodeUpright(*blocks, orientation), upright[orientation - 1]);
    }
}

TEST(JpegFullDecoder, DamagedOrCutBlocksGiveNoImage)
{
    const QByteArray progressive = fixtures::jpegOf({.width = 120, .height = 90, .progressive = true});
    EXPECT_FALSE(JpegFullDecoder::readBlocks(progressive.left(progressive.size() * 2 / 3), limit));
    // The frame has 120 × 90 = 10800 pixels, over the 8900 allowed here.
    EXPECT_FALSE(JpegFullDecoder::readBlocks(progressive, 100 * 89));
    std::optional<JpegCoefficients> blocks = JpegFullDecoder::readBlocks(progressive, limit);
    ASSERT_TRUE(blocks);
    // Blocks that do not cover the frame, and sampling factors that do not divide the largest.
    JpegCoefficients short_ = *blocks;
    // One block is left of the 8 × 6 = 48 this chroma component needs. Each case alters a fresh
    // copy, so only one thing is wrong at a time.
    short_.components[1].coefficients.resize(64);
    EXPECT_FALSE(JpegFullDecoder::decodeUpright(short_, 1));
    JpegCoefficients odd = *blocks;
    // Three becomes the largest factor, and the luma's two does not divide it.
    odd.components[1].horizontalSampling = 3;
    EXPECT_FALSE(JpegFullDecoder::decodeUpright(odd, 1));
    JpegCoefficients undeclared = *blocks;
    // The table values stay in place; only the flags are cleared, so the decoder has to heed the
    // flags.
    undeclared.quantTablePresent = {};
    EXPECT_FALSE(JpegFullDecoder::decodeUpright(undeclared, 1));
}

TEST(JpegFullDecoder, TellsFilesCodedAsRgbAsLibjpegDoes)
{
    const QByteArray rgb = fixtures::jpegOf({.rgb = true});
    ASSERT_FALSE(rgb.isEmpty());
    EXPECT_TRUE(JpegFullDecoder::storesRgb(rgb));
    for (const JpegLayout& layout : {JpegLayout{}, JpegLayout{.components = 1}, JpegLayout{.progressive = true}}) {
        EXPECT_FALSE(JpegFullDecoder::storesRgb(fixtures::jpegOf(layout)));
    }
    for (const qsizetype cut : {0, 2, 5, 30})
        EXPECT_FALSE(JpegFullDecoder::storesRgb(rgb.left(cut))) << cut;
    // The segment declares a length of 1, less than the two bytes the length field itself takes.
    EXPECT_FALSE(JpegFullDecoder::storesRgb(QByteArray("\xFF\xD8\xFF\xEE\x00\x01", 6)));
}
