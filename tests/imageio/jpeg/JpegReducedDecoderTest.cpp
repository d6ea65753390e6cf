// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/ImageLimits.h"
#include "imageio/jpeg/JpegEntropyDecoder.h"
#include "imageio/jpeg/JpegReducedDecoder.h"
#include "imageio/jpeg/JpegTransform.h"

#include "support/JpegFixtures.h"

#include <QTransform>
#include <gtest/gtest.h>

using namespace quillet;
using fixtures::JpegLayout;

namespace {

// Decodes generated JPEGs at 1/2, 1/4 and 1/8 of their size and compares the pixels with
// TurboJPEG's scaled decodes of the same bytes. The first test holds the decode from finished
// blocks against TurboJPEG within a tolerance, then demands identical pixels from the routes that
// start at the file or at a prepared scan. The second goes through JpegTransform, which also picks
// the reduction from an asked size and turns the result upright. This pixel limit goes to the
// calls that parse a file; decoding from blocks or a prepared scan takes none.
constexpr std::int64_t limit = ImageLimits::maximumPixelCount;

} // namespace

TEST(JpegReducedDecoder, MatchesTurboJpegsScaledDecodes)
{
    struct Case {
        const char* name;
        JpegLayout layout;
        // Divisors of the side lengths. Most sizes are no multiple of 8, so the last blocks are
        // only partly covered: 203 is 25 blocks and 3 pixels.
        std::vector<int> reductions;
    };
    // At 1/8 TurboJPEG repeats chroma subsampled one way only, where this decoder blends it.
    const Case cases[] = {
        {"4:2:0", {.width = 203, .height = 121}, {2, 4, 8}},
        {"4:4:4", {.width = 150, .height = 101, .lumaH = 1, .lumaV = 1}, {2, 4, 8}},
        {"grey", {.width = 99, .height = 140, .components = 1}, {2, 4, 8}},
        {"4:2:0 with restarts", {.width = 90, .height = 77, .restartInterval = 2}, {2, 4, 8}},
        {"4:2:2", {.width = 130, .height = 60, .lumaH = 2, .lumaV = 1}, {2, 4}},
        {"4:4:0", {.width = 70, .height = 90, .lumaH = 1, .lumaV = 2}, {2, 4}},
    };
    for (const Case& c : cases) {
        const QByteArray jpeg = fixtures::jpegOf(c.layout);
        // A view, not a copy: `jpeg` has to stay alive and unchanged while the decoders read
        // through it.
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(jpeg.constData()),
                                                  std::size_t(jpeg.size()));
        // Decoded once and shared by the reductions below, so a decode that altered the blocks
        // would spoil the next one.
        const std::optional<JpegCoefficients> blocks = JpegEntropyDecoder::decode(bytes, limit);
        ASSERT_TRUE(blocks) << c.name;
        for (int reduction : c.reductions) {
            SCOPED_TRACE(std::string(c.name) + " at 1/" + std::to_string(reduction));
            const QImage fromBlocks = JpegReducedDecoder::decode(*blocks, reduction);
            EXPECT_TRUE(fixtures::closeOpaque(fromBlocks, fixtures::turboDecode(jpeg, reduction), 3, 1));
            // Straight from the file, block by block as decoded, or from its scan prepared
            // beforehand: the same pixels.
            EXPECT_EQ(JpegReducedDecoder::decode(bytes, reduction, limit), fromBlocks);
            EXPECT_EQ(JpegReducedDecoder::decode(*JpegEntropyDecoder::prepare(bytes, limit), reduction), fromBlocks);
        }
        // Only a reduction the decoder supports gives an image; 3 is refused with a null one, not
        // rounded to 2 or 4.
        EXPECT_TRUE(JpegReducedDecoder::decode(*blocks, 3).isNull());
    }
}

TEST(JpegReducedDecoder, ThePreviewIsTurnedUprightAndCoversTheAskedSize)
{
    const QByteArray jpeg = fixtures::jpegOf({.width = 320, .height = 200});
    const QImage stored = fixtures::turboDecode(jpeg, 4);
    const auto turned = [&](int degrees, bool mirrored) {
        // The mirroring comes after the rotation and swaps left and right of the turned image.
        // Done before a quarter turn, it would give the other diagonal flip.
        const QImage image = stored.transformed(QTransform().rotate(degrees));
        return (mirrored ? image.mirrored(true, false) : image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    // In the order of the EXIF orientations 1 to 8, so orientation 6, a quarter turn clockwise, is
    // found at index 5.
    const QImage upright[] = {turned(0, false),  turned(0, true),  turned(180, false), turned(180, true),
                              turned(90, true),  turned(90, false), turned(270, true), turned(270, false)};
    // Stored 320 × 200; turned a quarter, 200 × 320 upright. 1/4 is the smallest reduction that
    // covers 50 × 70 (or 70 × 50 unturned).
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const bool swapsSides = orientation >= 5;
        const std::optional<QImage> preview =
            JpegTransform::decodeReducedUpright(jpeg, orientation, swapsSides ? QSize(50, 70) : QSize(70, 50), limit);
        ASSERT_TRUE(preview);
        // The preview covers the asked size and is not cropped to it: 320 × 200 at 1/4 is 80 × 50,
        // though only 70 × 50 was asked for.
        EXPECT_EQ(preview->size(), swapsSides ? QSize(50, 80) : QSize(80, 50));
        EXPECT_TRUE(fixtures::closeOpaque(*preview, upright[orientation - 1], 3, 1));
    }
    // TurboJPEG covers 110 × 70 from 3/8 on; the blocks give the next power of two, 1/2.
    const std::optional<QImage> half = JpegTransform::decodeReducedUpright(jpeg, 1, QSize(110, 70), limit);
    ASSERT_TRUE(half);
    // 1/4 would be only 80 wide, short of the 110 asked for.
    EXPECT_EQ(half->size(), QSize(160, 100));
    EXPECT_TRUE(fixtures::closeOpaque(*half, fixtures::turboDecode(jpeg, 2).convertToFormat(QImage::Format_ARGB32_Premultiplied), 3, 1));
}
