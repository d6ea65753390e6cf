// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/png/PngEncoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <cmath>
#include <limits>
#include <gtest/gtest.h>
#include <vips/vips8>

using namespace quillet;
using vips::VImage;

namespace {

// Busy pixels, so every filter type gets used; with `alpha`, a ramp of coverage across the rows.
QImage pattern(int width, int height, bool alpha)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Coverage climbs by 7 a column and 3 a row and wraps after 255. The 1 × 1 image with
            // alpha is therefore one fully transparent pixel, which must still be written with
            // four channels.
            const int a = alpha ? (x * 7 + y * 3) % 256 : 255;
            // Multiplying by the coverage rounds colour away, so these inputs are not what a
            // reader gets back; the comparison starts from the stored pixel instead.
            row[x] = qPremultiply(qRgba((x * 13) & 0xff, (y * 5) & 0xff, ((x ^ y) * 3) & 0xff, a));
        }
    }
    return image;
}

// The straight-alpha pixel the file should hold for a premultiplied one.
QRgb expected(QRgb premultiplied)
{
    // A pixel of coverage 0 comes out as 0, transparent black, so the file has to hold that too.
    return qUnpremultiply(premultiplied);
}

} // namespace

TEST(PngEncoder, LibvipsAndLibpngReadBackTheSamePixelsForAnySizeWithAndWithoutAlpha)
{
    struct Case {
        int width, height;
        bool alpha;
    };
    // Heights that are no multiple of a band, a single row and a single column, wide rows.
    const Case cases[] = {{1, 1, false}, {1, 1, true}, {7, 1, false}, {1, 517, true}, {301, 997, false},
                          {301, 997, true}, {2479, 263, false}, {1000, 1001, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "×" << c.height << (c.alpha ? " RGBA" : " RGB"));
        const QImage image = pattern(c.width, c.height, c.alpha);
        const std::optional<QByteArray> png = PngEncoder::encode(image, 300);
        ASSERT_TRUE(png);

        // libvips keeps a pointer to the bytes and decodes lazily, so `png` must outlive
        // `decoded`.
        VImage decoded = VImage::new_from_buffer(png->constData(), size_t(png->size()), "");
        ASSERT_EQ(decoded.width(), c.width);
        ASSERT_EQ(decoded.height(), c.height);
        ASSERT_EQ(decoded.bands(), c.alpha ? 4 : 3);
        // libvips counts pixels per millimetre, and PNG stores whole pixels per metre: 300 dpi
        // becomes 11811, which reads back as 299.9994.
        EXPECT_NEAR(decoded.xres() * 25.4, 300, 0.01);
        size_t length = 0;
        // This call runs the actual decode and returns a block the caller owns, released with
        // g_free below.
        auto* bytes = static_cast<const uchar*>(decoded.write_to_memory(&length));
        // One byte a sample and no padding between rows, which the offsets computed below depend
        // on.
        ASSERT_EQ(length, size_t(c.width) * c.height * decoded.bands());

        QBuffer buffer;
        buffer.setData(*png);
        QImageReader reader(&buffer, "png");
        // ARGB32 holds straight alpha, so the reader's values are compared without another
        // rounding.
        const QImage viaLibpng = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(viaLibpng.isNull()) << reader.errorString().toStdString();

        int mismatches = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // For a premultiplied image pixel() returns the stored value as it is, hence the
                // conversion in expected().
                const QRgb want = expected(image.pixel(x, y));
                // Samples are interleaved. In the 301 wide RGBA image, pixel (2, 1) starts at (301
                // + 2) × 4 = 1212.
                const uchar* p = bytes + (size_t(y) * c.width + x) * decoded.bands();
                const QRgb got = qRgba(p[0], p[1], p[2], c.alpha ? p[3] : 255);
                // Counted per pixel, so a broken encoder gives one failure for the image and not
                // one for each of up to a million pixels.
                mismatches += got != want || viaLibpng.pixel(x, y) != want;
            }
        }
        g_free(const_cast<uchar*>(bytes));
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(PngEncoder, AnOpaqueBitmapIsWrittenAsRgbAndADegenerateOneIsRefused)
{
    QImage opaque(40, 30, QImage::Format_RGB32);
    opaque.fill(qRgb(10, 20, 30));
    const std::optional<QByteArray> png = PngEncoder::encode(opaque, 0);
    ASSERT_TRUE(png);
    // The signature takes 8 bytes, the header chunk's length and type 8 more, width and height
    // another 8: bit depth is at 24 and colour type at 25.
    EXPECT_EQ(png->at(25), char(2)) << "colour type RGB";
    EXPECT_EQ(png->indexOf("pHYs"), -1) << "no resolution asked for";
    EXPECT_FALSE(PngEncoder::encode(QImage(), 300));
}

namespace {

// Samples that 8 bits cannot hold (no multiple of 257), with every level of coverage.
QImage deepPattern(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_RGBA64);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgba64*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // At x = 1, y = 0 the first channel is 4099. A detour through 8 bits could only give
            // back a multiple of 257, such as 3855 or 4112, so the loss would show.
            const auto level = [&](int c) { return quint16((x * 4099 + y * 7919 + c * 10007) & 0xFFFF); };
            // Formats without alpha start from opaque pixels, so converting to them does not mix
            // coverage into the colour.
            row[x] = qRgba64(level(0), level(1), level(2), format == QImage::Format_RGBA64 ? level(3) : 0xFFFF);
        }
    }
    return image.convertToFormat(format);
}

// The file's samples, channel after channel, as libvips reads them.
std::vector<int> samplesRead(const QByteArray& png, int& channels)
{
    VImage decoded = VImage::new_from_buffer(png.constData(), size_t(png.size()), "");
    channels = decoded.bands();
    size_t length = 0;
    void* memory = decoded.write_to_memory(&length);
    std::vector<int> samples;
    // `length` counts bytes, so there are half as many 16-bit samples. Both depths are widened to
    // int, which lets one comparison serve them.
    if (decoded.format() == VIPS_FORMAT_USHORT) {
        const auto* values = static_cast<const quint16*>(memory);
        samples.assign(values, values + length / 2);
    } else {
        const auto* values = static_cast<const uchar*>(memory);
        samples.assign(values, values + length);
    }
    g_free(memory);
    return samples;
}

// The samples `reference` (straight colour, as the file should hold it) has in `channels`
// channels.
std::vector<int> samplesOf(const QImage& reference, int channels)
{
    std::vector<int> samples;
    for (int y = 0; y < reference.height(); ++y) {
        for (int x = 0; x < reference.width(); ++x) {
            switch (reference.format()) {
            case QImage::Format_Grayscale8: samples.push_back(reference.constScanLine(y)[x]); break;
            case QImage::Format_Grayscale16:
                samples.push_back(reinterpret_cast<const quint16*>(reference.constScanLine(y))[x]);
                break;
            case QImage::Format_RGBA64: {
                const QRgba64 pixel = reinterpret_cast<const QRgba64*>(reference.constScanLine(y))[x];
                samples.insert(samples.end(), {pixel.red(), pixel.green(), pixel.blue()});
                // Alpha is left out when the file has none. A file that wrongly dropped it would
                // pass here, and is caught by the colour type check in the test.
                if (channels == 4)
                    samples.push_back(pixel.alpha());
                break;
            }
            default: {
                const QRgb pixel = reference.pixel(x, y);
                samples.insert(samples.end(), {qRed(pixel), qGreen(pixel), qBlue(pixel)});
                if (channels == 4)
                    samples.push_back(qAlpha(pixel));
            }
            }
        }
    }
    return samples;
}

} // namespace

// What holds more than 8 bits a channel is written at 16, exactly; grey as grey; straight alpha
// as it stands, never through premultiplied values (which lose the colour of faint pixels).
TEST(PngEncoder, WritesEveryBitmapsSamplesAsTheyAreAtTheirDepth)
{
    // Coverage runs from 0 to 3 of 255. Premultiplied at coverage 1, a red of 200 would be stored
    // as 1 and come back as 255.
    QImage faint(37, 23, QImage::Format_ARGB32);
    for (int y = 0; y < faint.height(); ++y)
        for (int x = 0; x < faint.width(); ++x)
            faint.setPixel(x, y, qRgba(200 - x, 100 + y, (x * y) & 0xFF, (x + y) % 4));
    // The opaque RGBA64 case expects colour type 2: the encoder has to look at the alpha values,
    // as the format alone would call for 6.
    const struct {
        const char* name;
        QImage image;
        int depth;
        int colourType; // 0 grey, 2 RGB, 6 RGBA
        QImage::Format reference; // the straight samples the file holds
    } cases[] = {
        {"RGBA64", deepPattern(37, 23, QImage::Format_RGBA64), 16, 6, QImage::Format_RGBA64},
        {"RGBA64 premultiplied", deepPattern(37, 23, QImage::Format_RGBA64).convertToFormat(QImage::Format_RGBA64_Premultiplied),
         16, 6, QImage::Format_RGBA64},
        {"RGBX64", deepPattern(37, 23, QImage::Format_RGBX64), 16, 2, QImage::Format_RGBA64},
        {"RGBA64, opaque", deepPattern(37, 23, QImage::Format_RGBX64).convertToFormat(QImage::Format_RGBA64), 16, 2,
         QImage::Format_RGBA64},
        {"grey 16", deepPattern(37, 23, QImage::Format_Grayscale16), 16, 0, QImage::Format_Grayscale16},
        {"grey 8", deepPattern(37, 23, QImage::Format_Grayscale8), 8, 0, QImage::Format_Grayscale8},
        {"30-bit RGB", deepPattern(37, 23, QImage::Format_RGB30), 16, 2, QImage::Format_RGBA64},
        {"floating point RGBA", deepPattern(37, 23, QImage::Format_RGBA64).convertToFormat(QImage::Format_RGBA32FPx4), 16, 6,
         QImage::Format_RGBA64},
        {"ARGB32, straight and faint", faint, 8, 6, QImage::Format_ARGB32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QByteArray> png = PngEncoder::encode(c.image, 0);
        ASSERT_TRUE(png);
        EXPECT_EQ(int(uchar(png->at(24))), c.depth);
        EXPECT_EQ(int(uchar(png->at(25))), c.colourType);
        int channels = 0;
        const std::vector<int> read = samplesRead(*png, channels);
        // The reference is converted from the very image encoded, with no tolerance, so the
        // encoder's widening and unpremultiplying must round as Qt's conversion does.
        EXPECT_TRUE(read == samplesOf(c.image.convertToFormat(c.reference), channels));
    }
}

// Pixels per metre are an unsigned 31-bit number other than zero: a resolution beyond is held to
// the nearest the format records, and one that is none records nothing.
TEST(PngEncoder, RecordsTheResolutionWithinWhatPngCanHold)
{
    // 300 / 0.0254 is 11811.02, stored as 11811. 1e-9 dpi would round to zero and is raised to 1,
    // while 1e12 is capped at the top; infinity is not capped but leaves the chunk out.
    const struct {
        double dpi;
        std::optional<quint32> perMetre;
    } cases[] = {
        {300, 11811}, {1e12, 0x7FFFFFFF}, {1e-9, 1}, {0.0254, 1},
        {std::numeric_limits<double>::infinity(), std::nullopt}, {std::nan(""), std::nullopt}, {-72, std::nullopt}, {0, std::nullopt},
    };
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        const std::optional<QByteArray> png = PngEncoder::encode(image, c.dpi);
        ASSERT_TRUE(png);
        const qsizetype at = png->indexOf("pHYs");
        // Checked both ways: a chunk that should be absent fails as much as a missing one.
        ASSERT_EQ(at >= 0, c.perMetre.has_value());
        if (at < 0)
            continue;
        const auto word = [&](qsizetype from) { return qFromBigEndian<quint32>(png->constData() + from); };
        // `at` points to the chunk's type, 4 bytes long. The horizontal and vertical values follow
        // at 4 and 8, big-endian, and the unit byte at 12.
        EXPECT_EQ(word(at + 4), *c.perMetre);
        EXPECT_EQ(word(at + 8), *c.perMetre);
        EXPECT_EQ(png->at(at + 12), char(1)) << "in metres";
    }
}
