// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared plumbing of the raster effects: the row-band runner and the pixel layouts. Safe on any
// thread. The runner has its own pool rather than the global one, so an effect that itself runs
// as a global-pool job can split its rows without waiting on its own queue.
//
// Two 32-bit layouts are read and written directly: Qt's RGBA8888 family (bytes R G B A) and,
// on little-endian machines, the ARGB32 family the painter draws fastest (bytes B G R A). Both
// keep alpha in byte 3, so only the colour-order-aware loops need to know which one they have.

#include <QImage>

#include <cstdint>
#include <functional>

namespace quillet::RasterEffectsSupport {

// Runs work(firstRow, endRow) over bands covering [0, rows) and returns when all are done.
// The calling thread takes bands too; small images run inline in one band.
void forEachRowBand(int rows, qint64 pixelsPerRow, const std::function<void(int, int)>& work);

struct PixelLayout {
    int red = 0;   // byte offset of red; blue is at 2 − red
    bool premultiplied = false;
    bool opaque = false; // RGBX8888 / RGB32: alpha bytes are always 255
    QImage::Format premultipliedFormat = QImage::Format_RGBA8888_Premultiplied;
};

// The layout of a format the loops read directly, which directlyReadable always returns.
PixelLayout layoutOf(QImage::Format format);

// The image in a directly readable format, its numbers unchanged whatever its colour space:
// itself when it already is, else a copy (null when memory runs out). Straight alpha stays
// straight, so faint pixels keep their colour.
QImage directlyReadable(const QImage& image);

// The image premultiplied in its own byte order: RGBA8888_Premultiplied or ARGB32_Premultiplied.
QImage premultiplied(const QImage& image);

// `image` in `format` (one of the two premultiplied ones), converting only when needed.
QImage inFormat(const QImage& image, QImage::Format format);

inline uint8_t premultiply(uint32_t channel, uint32_t alpha)
{
    const uint32_t t = channel * alpha + 128;
    return uint8_t((t + (t >> 8)) >> 8);
}

// 65536 × 255 ÷ alpha, rounded; index 0 is unused.
const uint32_t* unpremultiplyFactors();

inline uint8_t unpremultiply(uint32_t channel, uint32_t alpha, const uint32_t* factors)
{
    const uint32_t v = (channel * factors[alpha] + 0x8000) >> 16;
    return uint8_t(v > 255 ? 255 : v);
}

} // namespace quillet::RasterEffectsSupport
