// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/jpeg/JpegCodedData.h"
#include "imageio/jpeg/JpegEntropyDecoder.h"
#include "imageio/jpeg/JpegFileDecoder.h"
#include "imageio/jpeg/JpegLosslessTurn.h"
#include "imageio/jpeg/JpegProgressiveDecoder.h"
#include "imageio/jpeg/JpegReducedDecoder.h"
#include "imageio/jpeg/JpegTransform.h"

#include "support/ImageFixtures.h"
#include "support/JpegFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <new>

// Every request this test program makes of operator new passes here, so a test can see the
// largest one made while it watches (the codec's arrays and planes are all of them). Not under the
// thread sanitizer: it follows what Qt allocates for the pool's jobs only through its own allocator.
#if defined(__SANITIZE_THREAD__)
#define QUILLET_WATCHES_ALLOCATIONS 0
#else
#define QUILLET_WATCHES_ALLOCATIONS 1
#endif

namespace {
std::atomic<bool> watching{false};
std::atomic<std::size_t> largestRequest{0};
} // namespace

#if QUILLET_WATCHES_ALLOCATIONS
void* operator new(std::size_t size)
{
    if (watching.load(std::memory_order_relaxed)) {
        std::size_t seen = largestRequest.load(std::memory_order_relaxed);
        while (size > seen && !largestRequest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
        }
    }
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
#endif

using namespace quillet;

namespace {

struct LargestAllocation {
    LargestAllocation()
    {
        largestRequest = 0;
        watching = true;
    }
    ~LargestAllocation() { watching = false; }
    std::size_t bytes() const { return largestRequest; }
};

std::span<const std::uint8_t> bytesOf(const QByteArray& jpeg)
{
    return {reinterpret_cast<const std::uint8_t*>(jpeg.constData()), std::size_t(jpeg.size())};
}

} // namespace

// A few hundred bytes cannot hold the blocks of 8000 × 8000 pixels (a million blocks of two bits
// at least), though the frame is within any pixel limit: every decode of the blocks refuses such
// a file before it allocates for the frame.
TEST(JpegBounds, ASmallFileDeclaringAHugeFrameIsRefusedBeforeAnythingIsAllocatedForIt)
{
    const fixtures::JpegLayout layouts[] = {
        {.width = 64, .height = 48},
        {.width = 64, .height = 48, .components = 1},
        {.width = 64, .height = 48, .restartInterval = 1},
        {.width = 64, .height = 48, .progressive = true},
        {.width = 64, .height = 48, .components = 1, .restartInterval = 1, .progressive = true},
    };
    constexpr std::int64_t limit = 300'000'000;
    for (const fixtures::JpegLayout& layout : layouts) {
        SCOPED_TRACE(testing::Message() << layout.components << " components, restarts " << layout.restartInterval);
        const QByteArray jpeg = fixtures::withDeclaredSize(fixtures::jpegOf(layout), 8000, 8000);
        ASSERT_LT(jpeg.size(), 4096);
        const LargestAllocation largest;
        EXPECT_FALSE(JpegEntropyDecoder::decode(bytesOf(jpeg), limit));
        EXPECT_FALSE(JpegEntropyDecoder::prepare(bytesOf(jpeg), limit));
        EXPECT_FALSE(JpegEntropyDecoder::decodeEach(
            bytesOf(jpeg), limit, [](const JpegCoefficients&) { return true; }, [](int, int, int, const std::int16_t*) {}));
        EXPECT_TRUE(JpegReducedDecoder::decode(bytesOf(jpeg), 2, limit).isNull());
        EXPECT_FALSE(JpegProgressiveDecoder::decode(bytesOf(jpeg), limit));
        if (QUILLET_WATCHES_ALLOCATIONS) {
            EXPECT_LT(largest.bytes(), std::size_t(1) << 20);
        }
    }
}

// Each reader of the codec holds the frame to the pixel limit its caller gives, before reading
// the coded data: one pixel over is refused, the limit itself read.
TEST(JpegBounds, EveryReaderRefusesAFrameOverThePixelLimitItIsGiven)
{
    QTemporaryDir dir;
    const QByteArray jpeg = fixtures::jpegOf({.width = 64, .height = 48});
    const QByteArray progressive = fixtures::jpegOf({.width = 64, .height = 48, .progressive = true});
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    fixtures::writeAll(path, jpeg);
    const QByteArray name = QFile::encodeName(path);
    const auto keepMetadata = [](const QByteArray& markers, QSize) { return std::optional<QByteArray>(markers); };
    const struct {
        const char* name;
        std::function<bool(std::int64_t)> reads;
    } readers[] = {
        {"decode", [&](std::int64_t limit) { return JpegEntropyDecoder::decode(bytesOf(jpeg), limit).has_value(); }},
        {"prepare", [&](std::int64_t limit) { return JpegEntropyDecoder::prepare(bytesOf(jpeg), limit) != nullptr; }},
        {"decodeEach",
         [&](std::int64_t limit) {
             return JpegEntropyDecoder::decodeEach(
                 bytesOf(jpeg), limit, [](const JpegCoefficients&) { return true; }, [](int, int, int, const std::int16_t*) {});
         }},
        {"reduced decode", [&](std::int64_t limit) { return !JpegReducedDecoder::decode(bytesOf(jpeg), 2, limit).isNull(); }},
        {"reduced upright decode",
         [&](std::int64_t limit) { return JpegTransform::decodeReducedUpright(jpeg, 1, QSize(8, 6), limit).has_value(); }},
        {"libjpeg's blocks", [&](std::int64_t limit) { return JpegCodedData::coefficients(jpeg, limit).has_value(); }},
        {"progressive blocks",
         [&](std::int64_t limit) { return JpegProgressiveDecoder::decode(bytesOf(progressive), limit).has_value(); }},
        {"completeness", [&](std::int64_t limit) { return JpegCodedData::isComplete(name, limit); }},
        {"full decode", [&](std::int64_t limit) { return JpegFileDecoder::decodeUpright(name, 1, limit).has_value(); }},
        {"lossless turn",
         [&](std::int64_t limit) {
             return JpegLosslessTurn::turned(jpeg, ImageOrientation::fromEdits(2, false, false), limit, keepMetadata)
                 .has_value();
         }},
    };
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.name);
        EXPECT_TRUE(reader.reads(64 * 48));
        EXPECT_FALSE(reader.reads(64 * 48 - 1));
    }
}
