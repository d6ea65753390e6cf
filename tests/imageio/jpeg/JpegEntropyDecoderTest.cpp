// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/ImageLimits.h"
#include "imageio/jpeg/JpegCodedData.h"
#include "imageio/jpeg/JpegEntropyDecoder.h"

#include "support/JpegFixtures.h"

#include <gtest/gtest.h>
#include <random>

using namespace quillet;
using fixtures::JpegLayout;

namespace {

constexpr std::int64_t limit = ImageLimits::maximumPixelCount;

std::optional<JpegCoefficients> decoded(const QByteArray& jpeg, std::size_t chunkBits = 0)
{
    return JpegEntropyDecoder::decode({reinterpret_cast<const std::uint8_t*>(jpeg.constData()), std::size_t(jpeg.size())},
                                      limit, {chunkBits});
}

// Every field and every coefficient; the first differing block is named.
::testing::AssertionResult sameBlocks(const JpegCoefficients& ours, const JpegCoefficients& reference)
{
    if (ours.width != reference.width || ours.height != reference.height || ours.precision != reference.precision
        || ours.components.size() != reference.components.size())
        return ::testing::AssertionFailure() << "frame differs";
    for (std::size_t t = 0; t < 4; ++t)
        if (ours.quantTablePresent[t] != reference.quantTablePresent[t]
            || (ours.quantTablePresent[t] && ours.quantTables[t] != reference.quantTables[t]))
            return ::testing::AssertionFailure() << "quantisation table " << t << " differs";
    for (std::size_t c = 0; c < ours.components.size(); ++c) {
        const JpegComponentBlocks& a = ours.components[c];
        const JpegComponentBlocks& b = reference.components[c];
        if (a.id != b.id || a.horizontalSampling != b.horizontalSampling || a.verticalSampling != b.verticalSampling
            || a.quantTable != b.quantTable || a.widthInBlocks != b.widthInBlocks || a.heightInBlocks != b.heightInBlocks)
            return ::testing::AssertionFailure() << "component " << c << " is laid out differently";
        for (int row = 0; row < a.heightInBlocks; ++row)
            for (int column = 0; column < a.widthInBlocks; ++column)
                if (!std::equal(a.block(column, row), a.block(column, row) + 64, b.block(column, row)))
                    return ::testing::AssertionFailure()
                        << "component " << c << " block (" << column << ", " << row << ") differs";
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(JpegEntropyDecoder, ReadsTheSameBlocksAsLibjpegForEveryLayout)
{
    struct Case {
        const char* name;
        JpegLayout layout;
        std::size_t chunkBits; // 0: as the decoder chooses
    };
    const Case cases[] = {
        {"4:2:0", {.width = 131, .height = 97}, 0},
        {"4:2:2", {.width = 75, .height = 41, .lumaH = 2, .lumaV = 1}, 0},
        {"4:4:4", {.width = 50, .height = 30, .lumaH = 1, .lumaV = 1}, 0},
        {"4:4:0", {.width = 40, .height = 33, .lumaH = 1, .lumaV = 2}, 0},
        {"4:1:1", {.width = 70, .height = 20, .lumaH = 4, .lumaV = 1}, 0},
        {"grey", {.width = 61, .height = 45, .components = 1}, 0},
        {"one pixel", {.width = 1, .height = 1}, 0},
        {"restart every MCU", {.width = 99, .height = 70, .restartInterval = 1}, 0},
        {"restart every 7 MCUs, grey", {.width = 100, .height = 57, .components = 1, .restartInterval = 7}, 0},
        {"one restart interval for all", {.width = 64, .height = 64, .restartInterval = 1000}, 2000},
        // Small pieces: many speculative starts, each joining the true decode.
        {"4:2:0 in pieces", {.width = 400, .height = 300, .quality = 95}, 3000},
        {"4:4:4 in tiny pieces", {.width = 200, .height = 150, .lumaH = 1, .lumaV = 1}, 200},
        {"grey in pieces", {.width = 300, .height = 200, .components = 1, .quality = 75}, 1500},
        {"4:2:2 in pieces", {.width = 333, .height = 111, .lumaH = 2, .lumaV = 1, .quality = 50}, 997},
        // Pieces of thousands of blocks, each decoded again in parts from the block starts it found.
        {"4:2:0 in long pieces", {.width = 1000, .height = 800, .quality = 90}, 1 << 18},
        {"grey in long pieces", {.width = 900, .height = 700, .components = 1, .quality = 90}, 1 << 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray jpeg = fixtures::jpegOf(c.layout);
        const std::optional<JpegCoefficients> reference = JpegCodedData::coefficients(jpeg, limit);
        ASSERT_TRUE(reference);
        const std::optional<JpegCoefficients> ours = decoded(jpeg, c.chunkBits);
        ASSERT_TRUE(ours);
        EXPECT_TRUE(sameBlocks(*ours, *reference));
    }
}

TEST(JpegEntropyDecoder, RefusesOtherCodingsAndMissingRestarts)
{
    EXPECT_FALSE(decoded(fixtures::jpegOf({.progressive = true})));
    EXPECT_FALSE(decoded(fixtures::jpegOf({.arithmetic = true})));
    EXPECT_FALSE(decoded(QByteArray()));
    EXPECT_FALSE(decoded(QByteArray("\xFF\xD8\xFF\xD9", 4)));

    const QByteArray restarts = fixtures::jpegOf({.width = 64, .height = 64, .restartInterval = 2});
    QByteArray lost = restarts;
    const qsizetype marker = lost.indexOf(QByteArray("\xFF\xD3", 2));
    ASSERT_GT(marker, 0);
    lost.remove(marker, 2);
    EXPECT_FALSE(decoded(lost));
    QByteArray misnumbered = restarts;
    misnumbered[marker + 1] = char(0xD4);
    EXPECT_FALSE(decoded(misnumbered));
}

// Cut short anywhere, the file is refused; with bits flipped anywhere, the decoder either
// refuses it or reads exactly what libjpeg reads without complaint. Run under a memory checker,
// this is also the proof that damage never reads outside the data.
TEST(JpegEntropyDecoder, DamagedFilesAreRefusedOrReadAsLibjpegReadsThem)
{
    struct Original {
        QByteArray jpeg;
        std::size_t chunkBits; // for every other trial; the rest as the decoder chooses
    };
    const Original originals[] = {
        {fixtures::jpegOf({.width = 120, .height = 80}), 500},
        {fixtures::jpegOf({.width = 120, .height = 80, .restartInterval = 3}), 500},
        // Pieces of thousands of blocks, each decoded again in parts.
        {fixtures::jpegOf({.width = 640, .height = 480, .quality = 90}), 1 << 17},
    };
    std::mt19937 random(5);
    for (const auto& [original, chunkBits] : originals) {
        for (qsizetype length = 0; length < original.size(); length += 1 + length / 16)
            EXPECT_FALSE(decoded(original.left(length), chunkBits)) << "cut at " << length;
        for (int trial = 0; trial < 300; ++trial) {
            QByteArray damaged = original;
            const int flips = 1 + trial % 3;
            for (int f = 0; f < flips; ++f) {
                const auto at = std::uniform_int_distribution<qsizetype>(0, damaged.size() - 1)(random);
                damaged[at] = char(damaged[at] ^ (1 << (random() % 8)));
            }
            const std::optional<JpegCoefficients> ours = decoded(damaged, trial % 2 ? chunkBits : 0);
            // Handing the blocks out one by one refuses the same files.
            const bool visited = JpegEntropyDecoder::decodeEach(
                {reinterpret_cast<const std::uint8_t*>(damaged.constData()), std::size_t(damaged.size())}, limit,
                [](const JpegCoefficients&) { return true; }, [](int, int, int, const std::int16_t*) {},
                {trial % 2 ? chunkBits : 0});
            EXPECT_EQ(visited, ours.has_value()) << "trial " << trial;
            if (!ours)
                continue;
            const std::optional<JpegCoefficients> reference = JpegCodedData::coefficients(damaged, limit);
            ASSERT_TRUE(reference) << "trial " << trial << ": read what libjpeg calls damaged";
            EXPECT_TRUE(sameBlocks(*ours, *reference)) << "trial " << trial;
        }
    }
}

// Codes are handed out length by length; a table whose counts ask for more codes at a length than
// the shorter ones leave (or for the code of all ones) is no prefix code. libjpeg refuses a scan
// that uses one, and this decoder refuses the file before it builds anything from the table,
// whichever way it is asked. A table filled to the last code but all ones is whole.
TEST(JpegEntropyDecoder, RefusesHuffmanTablesWhoseCountsOverSubscribeALength)
{
    struct Case {
        const char* name;
        int tableClass;
        std::array<std::uint8_t, 16> counts;
        bool whole;
    };
    const Case cases[] = {
        {"255 DC codes of 1 bit", 0, {255}, false},
        {"two AC codes of 1 bit, one all ones", 1, {2}, false},
        {"four DC codes of 2 bits", 0, {0, 4}, false},
        {"one AC code of each length to 9 bits, then 4 of 11", 1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 4}, false},
        {"one code of every length", 1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, true},
        {"255 codes of 8 bits and one of 16", 1, {0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 1}, true},
    };
    const QByteArray original = fixtures::jpegOf({.width = 64, .height = 48});
    const std::optional<JpegCoefficients> reference = decoded(original);
    ASSERT_TRUE(reference);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int total = 0;
        for (const std::uint8_t count : c.counts)
            total += count;
        QByteArray symbols;
        for (int i = 0; i < total; ++i)
            symbols.append(char(c.tableClass ? i : i % 12));
        // Over-subscribed, the table replaces the one the luma is coded with; whole, it takes a
        // place no component uses.
        const QByteArray jpeg = fixtures::withSegmentBeforeScan(
            original, fixtures::huffmanSegment(c.tableClass, c.whole ? 3 : 0, c.counts, symbols));
        ASSERT_FALSE(jpeg.isEmpty());
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(jpeg.constData()),
                                                  std::size_t(jpeg.size()));
        const std::optional<JpegCoefficients> ours = decoded(jpeg);
        EXPECT_EQ(ours.has_value(), c.whole);
        EXPECT_EQ(bool(JpegEntropyDecoder::prepare(bytes, limit)), c.whole);
        EXPECT_EQ(JpegEntropyDecoder::decodeEach(bytes, limit, [](const JpegCoefficients&) { return true; },
                                                 [](int, int, int, const std::int16_t*) {}),
                  c.whole);
        if (c.whole)
            EXPECT_TRUE(sameBlocks(*ours, *reference));
        else
            EXPECT_EQ(fixtures::libjpegWarnings(jpeg), -1);
    }
}

// A fill byte may come before a marker; before a stuffed zero (FF FF 00) it is still a fill
// byte, and the data reads as if it were not there. libjpeg-turbo 2.1.5 reads it otherwise: it
// takes the second FF for the start of a marker and decodes the block there with stray
// coefficients, without a warning. This decoder keeps to what the file holds, and the fuzz target's comparison with
// libjpeg leaves such files out.
TEST(JpegEntropyDecoder, AFillByteBeforeAStuffedZeroIsSkipped)
{
    const QByteArray original = fixtures::jpegOf({.width = 128, .height = 96, .quality = 95});
    const std::optional<JpegCoefficients> reference = decoded(original);
    ASSERT_TRUE(reference);
    const qsizetype stuffed = original.indexOf(QByteArray("\xFF\x00", 2), fixtures::codedDataOffset(original));
    ASSERT_GT(stuffed, 0);
    QByteArray filled = original;
    filled.insert(stuffed, char(0xFF));
    for (const std::size_t chunkBits : {std::size_t(0), std::size_t(256)}) {
        const std::optional<JpegCoefficients> ours = decoded(filled, chunkBits);
        ASSERT_TRUE(ours);
        EXPECT_TRUE(sameBlocks(*ours, *reference));
    }
}
