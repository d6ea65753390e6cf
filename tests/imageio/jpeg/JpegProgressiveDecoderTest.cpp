// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/ImageLimits.h"
#include "imageio/jpeg/JpegCodedData.h"
#include "imageio/jpeg/JpegProgressiveDecoder.h"

#include "support/JpegFixtures.h"

#include <QThreadPool>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <utility>
#include <vector>

// In this order: jpeglib.h needs FILE.
#include <jpeglib.h>

using namespace quillet;
using fixtures::JpegLayout;

namespace {

constexpr std::int64_t limit = ImageLimits::maximumPixelCount;

std::optional<JpegCoefficients> decoded(const QByteArray& jpeg)
{
    return JpegProgressiveDecoder::decode({reinterpret_cast<const std::uint8_t*>(jpeg.constData()), std::size_t(jpeg.size())},
                                          limit);
}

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

struct Trap {
    jpeg_error_mgr manager{}; // first, so libjpeg's pointer to it is one to the trap
    std::jmp_buf back{};
};

[[noreturn]] void jumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Trap*>(info->err)->back, 1);
}

// The blocks of `jpeg` written again by libjpeg with the scans given (and restart markers every
// `restartInterval` MCUs), as a transcoder with a scan script of its own writes them; empty when
// libjpeg refuses the script.
QByteArray withScans(const QByteArray& jpeg, const std::vector<jpeg_scan_info>& scans, int restartInterval = 0)
{
    jpeg_decompress_struct source{};
    jpeg_compress_struct target{};
    Trap trap;
    source.err = target.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = jumpBack;
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    QByteArray result;
    jpeg_create_decompress(&source);
    jpeg_create_compress(&target);
    if (setjmp(trap.back) == 0) {
        jpeg_mem_src(&source, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&source, TRUE);
        jvirt_barray_ptr* blocks = jpeg_read_coefficients(&source);
        jpeg_copy_critical_parameters(&source, &target);
        target.scan_info = scans.data();
        target.num_scans = int(scans.size());
        target.restart_interval = unsigned(restartInterval);
        jpeg_mem_dest(&target, &output, &outputSize);
        jpeg_write_coefficients(&target, blocks);
        jpeg_finish_compress(&target);
        result = QByteArray(reinterpret_cast<const char*>(output), qsizetype(outputSize));
    }
    jpeg_destroy_compress(&target);
    jpeg_destroy_decompress(&source);
    std::free(output);
    return result;
}

jpeg_scan_info dcScan(std::initializer_list<int> components, int ah, int al)
{
    jpeg_scan_info scan{};
    scan.comps_in_scan = int(components.size());
    int i = 0;
    for (const int c : components)
        scan.component_index[i++] = c;
    scan.Ah = ah;
    scan.Al = al;
    return scan;
}

jpeg_scan_info acScan(int component, int ss, int se, int ah, int al)
{
    jpeg_scan_info scan{};
    scan.comps_in_scan = 1;
    scan.component_index[0] = component;
    scan.Ss = ss;
    scan.Se = se;
    scan.Ah = ah;
    scan.Al = al;
    return scan;
}

// Successive approximation in three steps, the DC refined twice, the luma's AC cut in two bands.
const std::vector<jpeg_scan_info> manySteps = {
    dcScan({0, 1, 2}, 0, 2),   acScan(0, 1, 2, 0, 3),  acScan(0, 3, 63, 0, 3), acScan(1, 1, 63, 0, 1),
    acScan(2, 1, 63, 0, 1),    dcScan({0, 1, 2}, 2, 1), acScan(0, 1, 63, 3, 2), acScan(0, 1, 63, 2, 1),
    dcScan({0, 1, 2}, 1, 0),   acScan(0, 1, 63, 1, 0),  acScan(1, 1, 63, 1, 0), acScan(2, 1, 63, 1, 0),
};
// Spectral selection alone, every DC coded on its own.
const std::vector<jpeg_scan_info> bandsOnly = {
    dcScan({0}, 0, 0),      dcScan({2}, 0, 0),      dcScan({1}, 0, 0),       acScan(0, 1, 1, 0, 0),
    acScan(0, 2, 9, 0, 0),  acScan(2, 1, 63, 0, 0), acScan(0, 10, 63, 0, 0), acScan(1, 1, 63, 0, 0),
};
const std::vector<jpeg_scan_info> greySteps = {
    dcScan({0}, 0, 1),       acScan(0, 1, 5, 0, 2), acScan(0, 6, 63, 0, 2), acScan(0, 1, 63, 2, 1),
    dcScan({0}, 1, 0),       acScan(0, 1, 63, 1, 0),
};

} // namespace

TEST(JpegProgressiveDecoder, ReadsTheSameBlocksAsLibjpeg)
{
    struct Case {
        const char* name;
        QByteArray jpeg;
    };
    const auto progressive = [](JpegLayout layout) {
        layout.progressive = true;
        return fixtures::jpegOf(layout);
    };
    const Case cases[] = {
        {"4:2:0", progressive({.width = 131, .height = 97})},
        {"4:2:2", progressive({.width = 75, .height = 41, .lumaH = 2, .lumaV = 1})},
        {"4:4:4", progressive({.width = 50, .height = 30, .lumaH = 1, .lumaV = 1})},
        {"4:4:0", progressive({.width = 40, .height = 33, .lumaH = 1, .lumaV = 2})},
        {"4:1:1", progressive({.width = 70, .height = 20, .lumaH = 4, .lumaV = 1})},
        {"grey", progressive({.width = 61, .height = 45, .components = 1})},
        {"grey sampled 2 × 2", progressive({.width = 37, .height = 29, .components = 1, .lumaH = 2, .lumaV = 2})},
        {"one pixel", progressive({.width = 1, .height = 1})},
        {"a large 4:2:0", progressive({.width = 1000, .height = 700, .quality = 95})},
        {"restart every MCU", progressive({.width = 99, .height = 70, .restartInterval = 1})},
        {"restart every 7 MCUs, grey", progressive({.width = 100, .height = 57, .components = 1, .restartInterval = 7})},
        {"restart every 3 MCUs, large", progressive({.width = 800, .height = 600, .restartInterval = 3})},
        {"one restart interval for all", progressive({.width = 64, .height = 64, .restartInterval = 1000})},
        {"many steps", withScans(fixtures::jpegOf({.width = 333, .height = 211}), manySteps)},
        {"many steps with restarts", withScans(fixtures::jpegOf({.width = 333, .height = 211}), manySteps, 2)},
        {"many steps, 4:2:2", withScans(fixtures::jpegOf({.width = 97, .height = 66, .lumaH = 2, .lumaV = 1}), manySteps)},
        {"bands only", withScans(fixtures::jpegOf({.width = 250, .height = 190, .lumaH = 2, .lumaV = 1}), bandsOnly)},
        {"bands only with restarts", withScans(fixtures::jpegOf({.width = 250, .height = 190}), bandsOnly, 5)},
        {"grey in steps", withScans(fixtures::jpegOf({.width = 301, .height = 133, .components = 1}), greySteps, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.jpeg.isEmpty());
        const std::optional<JpegCoefficients> reference = JpegCodedData::serialCoefficients(c.jpeg, limit);
        ASSERT_TRUE(reference);
        const std::optional<JpegCoefficients> ours = decoded(c.jpeg);
        ASSERT_TRUE(ours);
        EXPECT_TRUE(sameBlocks(*ours, *reference));
        // The loaders' one call takes the same blocks from here.
        const std::optional<JpegCoefficients> loaded = JpegCodedData::coefficients(c.jpeg, limit);
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(sameBlocks(*loaded, *reference));
    }
}

// Scans wait for the earlier scans of their bands: with one thread beside the caller every piece
// still runs to its end, in order.
TEST(JpegProgressiveDecoder, DecodesOnAPoolOfOneThread)
{
    const QByteArray jpeg = withScans(fixtures::jpegOf({.width = 400, .height = 300}), manySteps, 1);
    const std::optional<JpegCoefficients> reference = JpegCodedData::serialCoefficients(jpeg, limit);
    ASSERT_TRUE(reference);
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    const std::optional<JpegCoefficients> ours = decoded(jpeg);
    pool->setMaxThreadCount(threads);
    ASSERT_TRUE(ours);
    EXPECT_TRUE(sameBlocks(*ours, *reference));
}

TEST(JpegProgressiveDecoder, RefusesOtherCodingsAndWhatLibjpegWarnsAbout)
{
    EXPECT_FALSE(decoded(fixtures::jpegOf({})));
    EXPECT_FALSE(decoded(fixtures::jpegOf({.progressive = true, .arithmetic = true})));
    EXPECT_FALSE(decoded(QByteArray()));
    EXPECT_FALSE(decoded(QByteArray("\xFF\xD8\xFF\xD9", 4)));

    const QByteArray original = withScans(fixtures::jpegOf({.width = 120, .height = 80}), manySteps, 2);
    ASSERT_TRUE(decoded(original));
    // The scan headers in turn: the second refines the luma's first band though it was never coded.
    std::vector<qsizetype> scans;
    for (qsizetype at = original.indexOf("\xFF\xDA"); at >= 0; at = original.indexOf("\xFF\xDA", at + 2))
        scans.push_back(at);
    ASSERT_EQ(scans.size(), manySteps.size());
    const auto approximation = [&](qsizetype scan) { return scan + 2 + (uchar(original[scan + 2]) << 8 | uchar(original[scan + 3])) - 1; };
    QByteArray misordered = original;
    misordered[approximation(scans[1])] = char(0x10);
    // A band refined by two bits at once.
    QByteArray twoBits = original;
    twoBits[approximation(scans[6])] = char(0x31);
    // A restart marker lost, and one numbered out of turn.
    QByteArray lost = original;
    const qsizetype marker = lost.indexOf("\xFF\xD3", scans[3]);
    ASSERT_GT(marker, 0);
    lost.remove(marker, 2);
    QByteArray misnumbered = original;
    misnumbered[marker + 1] = char(0xD5);
    // A quantisation table redefined after a scan.
    const qsizetype tables = original.indexOf("\xFF\xDB");
    const qsizetype tablesEnd = tables + 2 + (uchar(original[tables + 2]) << 8 | uchar(original[tables + 3]));
    QByteArray requantised = original;
    requantised.insert(scans[4], original.mid(tables, tablesEnd - tables));
    // A stray byte after a scan's data.
    QByteArray extraneous = original;
    extraneous.insert(scans[5], '\x2A');
    for (const QByteArray& damaged : {misordered, twoBits, lost, misnumbered, requantised, extraneous}) {
        EXPECT_FALSE(decoded(damaged));
        // The loaders' call still has libjpeg's word on it.
        const std::optional<JpegCoefficients> reference = JpegCodedData::serialCoefficients(damaged, limit);
        const std::optional<JpegCoefficients> loaded = JpegCodedData::coefficients(damaged, limit);
        ASSERT_EQ(loaded.has_value(), reference.has_value());
        if (loaded) {
            EXPECT_TRUE(sameBlocks(*loaded, *reference));
        }
    }
}

// Cut short anywhere, the file is refused; with bits flipped anywhere, the decoder either refuses
// it or reads exactly what libjpeg reads without complaint. Under a memory checker this is also
// the proof that damage never reads outside the data.
TEST(JpegProgressiveDecoder, DamagedFilesAreRefusedOrReadAsLibjpegReadsThem)
{
    const QByteArray originals[] = {
        fixtures::jpegOf({.width = 120, .height = 80, .progressive = true}),
        withScans(fixtures::jpegOf({.width = 96, .height = 72}), manySteps, 3),
        withScans(fixtures::jpegOf({.width = 70, .height = 50, .components = 1}), greySteps),
    };
    std::mt19937 random(7);
    for (const QByteArray& original : originals) {
        ASSERT_TRUE(decoded(original));
        for (qsizetype length = 0; length < original.size(); length += 1 + length / 16)
            EXPECT_FALSE(decoded(original.left(length))) << "cut at " << length;
        for (int trial = 0; trial < 400; ++trial) {
            QByteArray damaged = original;
            const int flips = 1 + trial % 3;
            for (int f = 0; f < flips; ++f) {
                const auto at = std::uniform_int_distribution<qsizetype>(0, damaged.size() - 1)(random);
                damaged[at] = char(damaged[at] ^ (1 << (random() % 8)));
            }
            const std::optional<JpegCoefficients> ours = decoded(damaged);
            if (!ours)
                continue;
            const std::optional<JpegCoefficients> reference = JpegCodedData::serialCoefficients(damaged, limit);
            ASSERT_TRUE(reference) << "trial " << trial << ": read what libjpeg calls damaged";
            EXPECT_TRUE(sameBlocks(*ours, *reference)) << "trial " << trial;
        }
    }
}

namespace {

// Bits of coded data, stuffed, the last byte padded with ones.
struct CodedBits {
    QByteArray bytes;
    unsigned pending = 0;
    int count = 0;
    void put(unsigned value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            pending = pending << 1 | ((value >> i) & 1);
            if (++count == 8) {
                bytes.append(char(pending));
                if (pending == 0xFF)
                    bytes.append('\0');
                pending = 0;
                count = 0;
            }
        }
    }
    QByteArray flush()
    {
        if (count)
            put((1u << (8 - count)) - 1, 8 - count);
        return std::exchange(bytes, {});
    }
};

QByteArray segment(int marker, const QByteArray& body)
{
    const int length = int(body.size()) + 2;
    return QByteArray{"\xFF"} + char(marker) + char(length >> 8) + char(length & 0xFF) + body;
}

// A grey column of blocks, all zero, coded in as many steps as a progression allows: the DC,
// every AC coefficient first at 13 bits short and then refined bit by bit, each scan one
// end-of-band run per restart interval.
QByteArray longestProgression(int height, int restartInterval)
{
    const int blocks = (height + 7) / 8;
    QByteArray jpeg("\xFF\xD8", 2);
    jpeg += segment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\1'));
    jpeg += segment(0xC2, QByteArray{"\x08"} + char(height >> 8) + char(height & 0xFF) + QByteArray("\x00\x08\x01\x01\x11\x00", 6));
    // DC: the one code 0, no difference. AC: an end-of-band run of each length class, 4 bits each.
    jpeg += fixtures::huffmanSegment(0, 0, {1}, QByteArray(1, '\0'));
    QByteArray runs;
    for (int r = 0; r < 15; ++r)
        runs += char(r << 4);
    jpeg += fixtures::huffmanSegment(1, 0, {0, 0, 0, 15}, runs);
    jpeg += segment(0xDD, QByteArray{} + char(restartInterval >> 8) + char(restartInterval & 0xFF));
    const auto scan = [&](int ss, int se, int ah, int al) {
        jpeg += segment(0xDA, QByteArray("\x01\x01\x00", 3) + char(ss) + char(se) + char(ah << 4 | al));
        CodedBits bits;
        for (int first = 0, interval = 0; first < blocks; first += restartInterval, ++interval) {
            const int run = std::min(restartInterval, blocks - first);
            if (ss == 0) {
                for (int b = 0; b < run; ++b)
                    bits.put(0, 1);
            } else {
                const int r = std::bit_width(unsigned(run)) - 1;
                bits.put(unsigned(r), 4);
                bits.put(unsigned(run - (1 << r)), r);
            }
            jpeg += bits.flush();
            if (first + restartInterval < blocks)
                jpeg += QByteArray{"\xFF"} + char(0xD0 + interval % 8);
        }
    };
    scan(0, 0, 0, 13);
    for (int k = 1; k < 64; ++k)
        scan(k, k, 0, 13);
    for (int al = 12; al >= 0; --al)
        for (int k = 1; k < 64; ++k)
            scan(k, k, al + 1, al);
    return jpeg + QByteArray("\xFF\xD9", 2);
}

} // namespace

// Each scan waits only for the latest of the scans before it, not for the whole chain: near a
// thousand scans over a thousand rows of blocks, whose waits are pruned the most, still give
// libjpeg's blocks.
TEST(JpegProgressiveDecoder, ALongProgressionGivesLibjpegsBlocks)
{
    const QByteArray jpeg = longestProgression(65000, 50);
    const std::optional<JpegCoefficients> reference = JpegCodedData::serialCoefficients(jpeg, limit);
    ASSERT_TRUE(reference);
    const std::optional<JpegCoefficients> ours = decoded(jpeg);
    ASSERT_TRUE(ours);
    EXPECT_TRUE(sameBlocks(*ours, *reference));
}
