#pragma once
// Shared plumbing of the raster effects: the row-band runner and the pixel-format helpers.
// Safe on any thread. The runner has its own pool rather than the global one, so an effect
// that itself runs as a global-pool job can split its rows without waiting on its own queue.

#include <QImage>

#include <cstdint>
#include <functional>

namespace quillet::RasterEffectsSupport {

// Runs work(firstRow, endRow) over bands covering [0, rows) and returns when all are done.
// The calling thread takes bands too; small images run inline in one band.
void forEachRowBand(int rows, qint64 pixelsPerRow, const std::function<void(int, int)>& work);

// The image as sRGB RGBA8888 with premultiplied alpha: the same image when it already is,
// else a converted copy (null when memory runs out).
QImage premultipliedRgba(const QImage& image);

// The image in a format the colour loops read directly: RGBA8888, RGBX8888 or
// RGBA8888_Premultiplied, converted only when it is in none of them.
QImage directlyReadableRgba(const QImage& image);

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
