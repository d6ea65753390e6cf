// SPDX-License-Identifier: GPL-3.0-or-later
// The PNG writer against libpng: the input makes a bitmap (its format among every one Qt has
// that a page or an edit can come in, 8-bit, 16-bit, 10-bit and floating point; its size, its
// pixels and the resolution asked for), the writer's file is read back by libpng as it stands,
// and its samples are the bitmap's own, straight (not premultiplied), at 16 bits where the bitmap
// has more than 8 a channel; its pHYs, when there is one, holds the resolution as the nearest
// number of pixels per metre PNG can record.

#include "CodecFuzzSupport.h"
#include "imageio/png/PngEncoder.h"

#include <QByteArray>
#include <QThreadPool>
#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <png.h>
#include <vector>

using namespace quillet;
using fuzz::check;

namespace {

constexpr QImage::Format formats[] = {
    QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB16,
    QImage::Format_ARGB8565_Premultiplied, QImage::Format_RGB666, QImage::Format_ARGB6666_Premultiplied,
    QImage::Format_RGB555, QImage::Format_ARGB8555_Premultiplied, QImage::Format_RGB888, QImage::Format_RGB444,
    QImage::Format_ARGB4444_Premultiplied, QImage::Format_RGBX8888, QImage::Format_RGBA8888,
    QImage::Format_RGBA8888_Premultiplied, QImage::Format_BGR30, QImage::Format_A2BGR30_Premultiplied,
    QImage::Format_RGB30, QImage::Format_A2RGB30_Premultiplied, QImage::Format_Alpha8, QImage::Format_Grayscale8,
    QImage::Format_RGBX64, QImage::Format_RGBA64, QImage::Format_RGBA64_Premultiplied, QImage::Format_Grayscale16,
    QImage::Format_BGR888, QImage::Format_RGBX16FPx4, QImage::Format_RGBA16FPx4,
    QImage::Format_RGBA16FPx4_Premultiplied, QImage::Format_RGBX32FPx4, QImage::Format_RGBA32FPx4,
    QImage::Format_RGBA32FPx4_Premultiplied,
};

bool isDeep(QImage::Format format)
{
    switch (format) {
    case QImage::Format_BGR30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_RGB30:
    case QImage::Format_A2RGB30_Premultiplied:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied: return true;
    default: return false;
    }
}

// A libpng reading of the file as it stands: no transformation, 16-bit samples most significant
// byte first.
struct Decoded {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colourType = 0;
    std::vector<std::vector<png_byte>> rows;
    std::optional<png_uint_32> perMetre; // with both axes alike, in metres
    bool oddResolution = false;          // another unit, or axes that differ
};

struct Source {
    const QByteArray& bytes;
    qsizetype at = 0;
};

void readFrom(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (qsizetype(length) > source->bytes.size() - source->at)
        png_error(png, "read past the end");
    std::memcpy(out, source->bytes.constData() + source->at, length);
    source->at += qsizetype(length);
}

std::optional<Decoded> decode(const QByteArray& file)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return std::nullopt;
    }
    Source source{file};
    std::optional<Decoded> decoded;
    // Only locals set before the jump target are read after it.
    auto* result = new Decoded;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &source, readFrom);
        png_read_info(png, info);
        result->width = png_get_image_width(png, info);
        result->height = png_get_image_height(png, info);
        result->depth = png_get_bit_depth(png, info);
        result->colourType = png_get_color_type(png, info);
        result->rows.assign(result->height, std::vector<png_byte>(png_get_rowbytes(png, info)));
        std::vector<png_bytep> pointers;
        for (auto& row : result->rows)
            pointers.push_back(row.data());
        png_read_image(png, pointers.data());
        png_read_end(png, info);
        png_uint_32 x = 0;
        png_uint_32 y = 0;
        int unit = 0;
        if (png_get_pHYs(png, info, &x, &y, &unit)) {
            if (x == y && unit == PNG_RESOLUTION_METER)
                result->perMetre = x;
            else
                result->oddResolution = true;
        }
        decoded = std::move(*result);
    }
    delete result;
    png_destroy_read_struct(&png, &info, nullptr);
    return decoded;
}

std::optional<png_uint_32> expectedPerMetre(double dpi)
{
    if (!(dpi > 0) || !std::isfinite(dpi))
        return std::nullopt;
    const double perMetre = std::round(dpi / 0.0254);
    return perMetre < 1 ? 1u : perMetre > 2147483647.0 ? 2147483647u : png_uint_32(perMetre);
}


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 13)
        return 0;
    const QImage::Format format = formats[data[0] % std::size(formats)];
    // Mostly small; with the top two bits of a side's second byte, up to 400 pixels, enough for
    // several bands of rows.
    const auto side = [](uint8_t low, uint8_t high) {
        return 1 + (low | (high & 0x3F) << 8) % ((high & 0xC0) == 0xC0 ? 400 : 48);
    };
    const int width = side(data[1], data[2]);
    const int height = side(data[3], data[4]);
    double dpi = 0;
    std::memcpy(&dpi, data + 5, sizeof dpi);
    const uint8_t* pixels = data + 13;
    const size_t pixelBytes = size - 13;

    // The pixels as 16-bit straight RGBA from the input's bytes, over and over; the bitmap is
    // made from them by Qt, as a premultiplied or floating-point one would be.
    QImage straight(width, height, QImage::Format_RGBA64);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint16*>(straight.scanLine(y));
        for (int i = 0; i < width * 4; ++i) {
            const size_t at = (size_t(y) * size_t(width) * 4 + size_t(i)) * 2;
            row[i] = pixelBytes ? quint16(pixels[at % pixelBytes] << 8 | pixels[(at + 1) % pixelBytes]) : 0;
        }
    }
    // A run of opaque pixels is common; with the input's first bit every pixel is.
    if (pixelBytes && pixels[0] & 1)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                reinterpret_cast<QRgba64*>(straight.scanLine(y))[x].setAlpha(0xFFFF);
    const QImage image = straight.convertToFormat(format);

    const std::optional<QByteArray> file = PngEncoder::encode(image, dpi);
    check(file.has_value());
    const std::optional<Decoded> decoded = decode(*file);
    check(decoded.has_value());
    check(decoded->width == png_uint_32(width) && decoded->height == png_uint_32(height));
    check(!decoded->oddResolution && decoded->perMetre == expectedPerMetre(dpi));

    const bool deep = isDeep(format);
    const bool grey = format == QImage::Format_Grayscale8 || format == QImage::Format_Grayscale16;
    check(decoded->depth == (deep ? 16 : 8));
    // Straight samples as Qt defines them for this bitmap. A format without alpha is opaque
    // whatever its spare bits hold and whatever alpha Qt 6.4's conversions make of them (a
    // 30-bit pixel of zeros, say, comes out of its conversion to RGBX64 with alpha 0).
    const QImage reference = grey ? image : image.convertToFormat(deep ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
    bool opaque = true;
    for (int y = 0; y < height && image.hasAlphaChannel(); ++y)
        for (int x = 0; x < width; ++x)
            opaque = opaque && (deep ? reinterpret_cast<const QRgba64*>(reference.constScanLine(y))[x].isOpaque()
                                     : qAlpha(reinterpret_cast<const QRgb*>(reference.constScanLine(y))[x]) == 255);
    const int channels = grey ? 1 : opaque ? 3 : 4;
    check(decoded->colourType == (grey ? PNG_COLOR_TYPE_GRAY : opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA));

    // Qt unpremultiplies 8-bit colour one way in QImage conversions and another in
    // qUnpremultiply, which the writer uses: an exact half (1 of 2, say) rounds up in one and down
    // in the other.
    const int slack = !deep && image.pixelFormat().premultiplied() == QPixelFormat::Premultiplied ? 1 : 0;
    for (int y = 0; y < height; ++y) {
        const png_byte* row = decoded->rows[std::size_t(y)].data();
        const auto sample = [&](int x, int channel) {
            const int at = x * channels + channel;
            return deep ? int(row[2 * at] << 8 | row[2 * at + 1]) : int(row[at]);
        };
        for (int x = 0; x < width; ++x) {
            std::array<int, 4> want{};
            if (grey) {
                want[0] = deep ? reinterpret_cast<const quint16*>(reference.constScanLine(y))[x] : reference.constScanLine(y)[x];
            } else if (deep) {
                const QRgba64 p = reinterpret_cast<const QRgba64*>(reference.constScanLine(y))[x];
                want = {p.red(), p.green(), p.blue(), p.alpha()};
            } else {
                const QRgb p = reinterpret_cast<const QRgb*>(reference.constScanLine(y))[x];
                want = {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
            }
            for (int c = 0; c < channels; ++c)
                check(std::abs(sample(x, c) - want[std::size_t(c)]) <= (c < 3 ? slack : 0));
        }
    }
    return 0;
}
