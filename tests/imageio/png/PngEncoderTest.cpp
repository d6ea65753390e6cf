#include "imageio/png/PngEncoder.h"

#include <QBuffer>
#include <QImageReader>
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
            const int a = alpha ? (x * 7 + y * 3) % 256 : 255;
            row[x] = qPremultiply(qRgba((x * 13) & 0xff, (y * 5) & 0xff, ((x ^ y) * 3) & 0xff, a));
        }
    }
    return image;
}

// The straight-alpha pixel the file should hold for a premultiplied one.
QRgb expected(QRgb premultiplied)
{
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

        VImage decoded = VImage::new_from_buffer(png->constData(), size_t(png->size()), "");
        ASSERT_EQ(decoded.width(), c.width);
        ASSERT_EQ(decoded.height(), c.height);
        ASSERT_EQ(decoded.bands(), c.alpha ? 4 : 3);
        EXPECT_NEAR(decoded.xres() * 25.4, 300, 0.01);
        size_t length = 0;
        auto* bytes = static_cast<const uchar*>(decoded.write_to_memory(&length));
        ASSERT_EQ(length, size_t(c.width) * c.height * decoded.bands());

        QBuffer buffer;
        buffer.setData(*png);
        QImageReader reader(&buffer, "png");
        const QImage viaLibpng = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(viaLibpng.isNull()) << reader.errorString().toStdString();

        int mismatches = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const QRgb want = expected(image.pixel(x, y));
                const uchar* p = bytes + (size_t(y) * c.width + x) * decoded.bands();
                const QRgb got = qRgba(p[0], p[1], p[2], c.alpha ? p[3] : 255);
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
    EXPECT_EQ(png->at(25), char(2)) << "colour type RGB";
    EXPECT_EQ(png->indexOf("pHYs"), -1) << "no resolution asked for";
    EXPECT_FALSE(PngEncoder::encode(QImage(), 300));
}
