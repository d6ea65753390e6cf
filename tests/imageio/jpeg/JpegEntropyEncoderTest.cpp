// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/ImageLimits.h"
#include "imageio/jpeg/JpegCodedData.h"
#include "imageio/jpeg/JpegEntropyDecoder.h"
#include "imageio/jpeg/JpegEntropyEncoder.h"
#include "support/ImageFixtures.h"
#include "support/JpegFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

using namespace quillet;
using vips::VImage;

namespace {

constexpr std::int64_t limit = ImageLimits::maximumPixelCount;

void expectSameBlocks(const JpegCoefficients& written, const JpegCoefficients& read)
{
    EXPECT_EQ(read.width, written.width);
    EXPECT_EQ(read.height, written.height);
    ASSERT_EQ(read.components.size(), written.components.size());
    for (std::size_t c = 0; c < written.components.size(); ++c) {
        SCOPED_TRACE(testing::Message() << "component " << c);
        const JpegComponentBlocks& in = written.components[c];
        const JpegComponentBlocks& out = read.components[c];
        EXPECT_EQ(out.id, in.id);
        EXPECT_EQ(out.horizontalSampling, in.horizontalSampling);
        EXPECT_EQ(out.verticalSampling, in.verticalSampling);
        EXPECT_EQ(out.widthInBlocks, in.widthInBlocks);
        EXPECT_EQ(out.heightInBlocks, in.heightInBlocks);
        EXPECT_EQ(read.quantTables[std::size_t(out.quantTable)], written.quantTables[std::size_t(in.quantTable)]);
        EXPECT_TRUE(out.coefficients == in.coefficients);
    }
}

// Blocks as a photograph's look, with the extremes thrown in: the widest values 8-bit samples
// give, runs of more than sixteen zeros, and blocks whose last coefficient is set.
JpegCoefficients syntheticBlocks(int width, int height, std::vector<std::pair<int, int>> sampling)
{
    JpegCoefficients blocks;
    blocks.width = width;
    blocks.height = height;
    for (std::size_t t = 0; t < 2; ++t) {
        blocks.quantTablePresent[t] = true;
        for (std::size_t i = 0; i < 64; ++i)
            blocks.quantTables[t][i] = uint16_t(1 + t + i * 3); // not symmetric, so a transposition shows
    }
    std::mt19937 random(7);
    for (std::size_t c = 0; c < sampling.size(); ++c) {
        JpegComponentBlocks& component = blocks.components.emplace_back();
        component.id = int(c) + 1;
        component.horizontalSampling = sampling[c].first;
        component.verticalSampling = sampling[c].second;
        component.quantTable = c == 0 ? 0 : 1;
    }
    const int mcusPerRow = (width + blocks.mcuWidth() - 1) / blocks.mcuWidth();
    const int mcuRows = (height + blocks.mcuHeight() - 1) / blocks.mcuHeight();
    for (JpegComponentBlocks& component : blocks.components) {
        component.widthInBlocks = mcusPerRow * component.horizontalSampling;
        component.heightInBlocks = mcuRows * component.verticalSampling;
        component.coefficients.resize(std::size_t(component.widthInBlocks) * component.heightInBlocks * 64);
        for (std::size_t b = 0; b < component.coefficients.size() / 64; ++b) {
            int16_t* block = component.coefficients.data() + b * 64;
            block[0] = int16_t(b % 97 == 0 ? (b % 2 ? 1023 : -1024) : int(random() % 200) - 100);
            for (int k = 1; k < 64; ++k) {
                const int roll = int(random() % 100);
                if (roll < 2)
                    block[k] = int16_t(roll == 0 ? 1023 : -1023);
                else if (roll < 12 + int(b % 3) * 30)
                    block[k] = int16_t(int(random() % 40) - 20);
            }
            if (b % 5 == 0)
                std::fill(block + 1, block + 40, int16_t(0));
            if (b % 7 == 0)
                block[63] = -3;
        }
    }
    return blocks;
}

VImage decodedStrictly(const QByteArray& jpeg)
{
    return VImage::new_from_buffer(jpeg.constData(), size_t(jpeg.size()), "",
                                   VImage::option()->set("fail_on", VIPS_FAIL_ON_WARNING));
}

// The restart interval the file declares (0 for none).
int restartInterval(const QByteArray& jpeg)
{
    const qsizetype at = jpeg.indexOf(QByteArray("\xFF\xDD\x00\x04", 4));
    return at < 0 ? 0 : (uchar(jpeg[at + 4]) << 8) | uchar(jpeg[at + 5]);
}

// The blocks turned a quarter clockwise the plain way: turned block (x, y) is stored block
// (y, rows - 1 - x), transposed, and as its stored rows now run right to left its odd
// horizontal frequencies change sign. Sampling factors and quantisation steps transpose too.
JpegCoefficients turnedClockwise(const JpegCoefficients& blocks)
{
    JpegCoefficients turned = blocks;
    std::swap(turned.width, turned.height);
    for (auto& table : turned.quantTables) {
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < r; ++c)
                std::swap(table[std::size_t(r * 8 + c)], table[std::size_t(c * 8 + r)]);
        }
    }
    for (std::size_t i = 0; i < blocks.components.size(); ++i) {
        const JpegComponentBlocks& from = blocks.components[i];
        JpegComponentBlocks& to = turned.components[i];
        to.horizontalSampling = from.verticalSampling;
        to.verticalSampling = from.horizontalSampling;
        to.widthInBlocks = from.heightInBlocks;
        to.heightInBlocks = from.widthInBlocks;
        for (int y = 0; y < to.heightInBlocks; ++y) {
            for (int x = 0; x < to.widthInBlocks; ++x) {
                const int16_t* source = from.block(y, from.heightInBlocks - 1 - x);
                for (int r = 0; r < 8; ++r) {
                    for (int c = 0; c < 8; ++c)
                        to.block(x, y)[r * 8 + c] = int16_t(source[c * 8 + r] * (c % 2 ? -1 : 1));
                }
            }
        }
    }
    return turned;
}

} // namespace

// What the encoder writes, libjpeg reads back block for block, and libvips decodes to exactly the
// pixels of the file the blocks came from. Tall enough for many bands, a prime number of MCU rows
// so the last band is shorter.
TEST(JpegEntropyEncoder, WritesBackTheBlocksOfAFile)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        VImage image;
        int components;
    } cases[] = {
        {"subsampled.jpg[Q=85]", fixtures::detailed(40, 127 * 16), 3},
        {"grey.jpg[Q=90]", fixtures::detailed(40, 127 * 8).colourspace(VIPS_INTERPRETATION_B_W), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray original = fixtures::readAll(fixtures::save(c.image, dir, QString::fromLatin1(c.name)));
        const std::optional<JpegCoefficients> blocks = JpegCodedData::coefficients(original, limit);
        ASSERT_TRUE(blocks);
        ASSERT_EQ(int(blocks->components.size()), c.components);
        const QByteArray comment("\xFF\xFE\x00\x07quill", 9);
        const std::optional<QByteArray> written = JpegEntropyEncoder::encode(*blocks, {QByteArrayView(comment)});
        ASSERT_TRUE(written);
        EXPECT_TRUE(written->startsWith(QByteArray("\xFF\xD8", 2) + comment));

        const std::optional<JpegCoefficients> read = JpegCodedData::coefficients(*written, limit);
        ASSERT_TRUE(read);
        expectSameBlocks(*blocks, *read);

        const int mcus = ((blocks->width + blocks->mcuWidth() - 1) / blocks->mcuWidth())
                         * ((blocks->height + blocks->mcuHeight() - 1) / blocks->mcuHeight());
        const int interval = restartInterval(*written);
        EXPECT_GT(interval, 0);
        EXPECT_GT(mcus / std::max(interval, 1), 2);
        EXPECT_NE(mcus % std::max(interval, 1), 0);

        const VImage ours = decodedStrictly(*written);
        const VImage theirs = decodedStrictly(original);
        EXPECT_EQ((ours - theirs).abs().max(), 0);
    }
}


// Layouts the files above do not show: 4:2:2, and progressive and arithmetic coding, which come
// back sequential. libjpeg and the parallel decoder both read the blocks back as they went in.
TEST(JpegEntropyEncoder, WritesOtherLayoutsBackSequential)
{
    const fixtures::JpegLayout layouts[] = {
        {.width = 96, .height = 40, .lumaH = 2, .lumaV = 1},
        {.width = 64, .height = 48, .progressive = true},
        {.width = 64, .height = 48, .components = 1, .arithmetic = true},
    };
    for (const fixtures::JpegLayout& layout : layouts) {
        SCOPED_TRACE(testing::Message() << layout.lumaH << "×" << layout.lumaV << ", progressive " << layout.progressive
                                        << ", arithmetic " << layout.arithmetic);
        const std::optional<JpegCoefficients> blocks = JpegCodedData::coefficients(fixtures::jpegOf(layout), limit);
        ASSERT_TRUE(blocks);
        const std::optional<QByteArray> written = JpegEntropyEncoder::encode(*blocks, {});
        ASSERT_TRUE(written);
        const std::optional<JpegCoefficients> read = JpegCodedData::coefficients(*written, limit);
        ASSERT_TRUE(read);
        expectSameBlocks(*blocks, *read);
        const std::optional<JpegCoefficients> decoded = JpegEntropyDecoder::decode(
            {reinterpret_cast<const uint8_t*>(written->constData()), std::size_t(written->size())},
            limit);
        ASSERT_TRUE(decoded);
        expectSameBlocks(*blocks, *decoded);
    }
}

// 4:2:2 blocks as they are and turned a quarter while written: libjpeg reads back the blocks, the
// sampling factors (1 × 2 once turned) and the quantisation tables that were meant.
TEST(JpegEntropyEncoder, WritesHorizontallySubsampledBlocksAsTheyAreAndTurned)
{
    const JpegCoefficients upright = syntheticBlocks(96, 40, {{2, 1}, {1, 1}, {1, 1}});
    const JpegCoefficients turned = turnedClockwise(upright);
    ASSERT_EQ(turned.components[0].horizontalSampling, 1);
    ASSERT_EQ(turned.components[0].verticalSampling, 2);
    const struct {
        ImageOrientation orientation;
        const JpegCoefficients* expected;
    } cases[] = {{{}, &upright}, {ImageOrientation::fromEdits(1, false, false), &turned}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "turns " << c.orientation.clockwiseTurns);
        const std::optional<QByteArray> written = JpegEntropyEncoder::encode(upright, {}, c.orientation);
        ASSERT_TRUE(written);
        const std::optional<JpegCoefficients> read = JpegCodedData::coefficients(*written, limit);
        ASSERT_TRUE(read);
        expectSameBlocks(*c.expected, *read);
        const VImage decoded = decodedStrictly(*written);
        EXPECT_EQ(decoded.width(), c.expected->width);
        EXPECT_EQ(decoded.height(), c.expected->height);
        EXPECT_GE(decoded.avg(), 0.0);
    }
}

// The tables of a tall image come from some of its rows: what only the other rows hold, the
// widest values and longest runs included, is still coded, and damage there still refused.
TEST(JpegEntropyEncoder, CodesWhatOnlyTheRowsLeftUncountedHold)
{
    JpegCoefficients blocks = syntheticBlocks(16, 131 * 8, {{1, 1}});
    JpegComponentBlocks& grey = blocks.components[0];
    for (int row = 0; row < grey.heightInBlocks; row += 2) {
        for (int column = 0; column < grey.widthInBlocks; ++column) {
            int16_t* block = grey.block(column, row);
            std::fill(block, block + 64, int16_t(0));
            block[1] = 1;
        }
    }
    const std::optional<QByteArray> written = JpegEntropyEncoder::encode(blocks, {});
    ASSERT_TRUE(written);
    const std::optional<JpegCoefficients> read = JpegCodedData::coefficients(*written, limit);
    ASSERT_TRUE(read);
    expectSameBlocks(blocks, *read);

    grey.block(1, 77)[9] = -1024;
    EXPECT_FALSE(JpegEntropyEncoder::encode(blocks, {}));
}

TEST(JpegEntropyEncoder, RefusesWhatABaselineFrameCannotCarry)
{
    JpegCoefficients tooWide = syntheticBlocks(16, 16, {{1, 1}});
    tooWide.components[0].coefficients[5] = 1024;
    EXPECT_FALSE(JpegEntropyEncoder::encode(tooWide, {}));

    JpegCoefficients twelveBit = syntheticBlocks(16, 16, {{1, 1}});
    twelveBit.precision = 12;
    EXPECT_FALSE(JpegEntropyEncoder::encode(twelveBit, {}));

    // Mirrored, the partial MCU at the right would become the first column; transposed it stays.
    const JpegCoefficients partial = syntheticBlocks(20, 16, {{2, 2}, {1, 1}, {1, 1}});
    EXPECT_FALSE(JpegEntropyEncoder::encode(partial, {}, ImageOrientation::fromEdits(0, true, false)));
    EXPECT_TRUE(JpegEntropyEncoder::encode(partial, {}, ImageOrientation::fromEdits(1, true, false)));

    JpegCoefficients incomplete = syntheticBlocks(16, 16, {{2, 2}, {1, 1}, {1, 1}});
    incomplete.components[1].coefficients.clear();
    EXPECT_FALSE(JpegEntropyEncoder::encode(incomplete, {}));
}
