// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/RasterEffects.h"
#include "markup/RasterEffectsSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace quillet::RasterEffects {

using namespace RasterEffectsSupport;

namespace {

// Squared RGB distance at or below which a pixel matches a seed colour.
constexpr int removalThreshold = 4623;

// The colour-controls formula folded into tables over 8-bit input, in 0…255 units:
// out = k·s·c + k·(1 − s)·Y + 255·((b − ½)·k + ½), with Y the luminance of the pixel.
struct ColorControlTables {
    // k·s·c, the part of an output channel that comes from its own input value. The three grey
    // tables hold the luminance part, which all output channels share.
    std::array<float, 256> own{};
    std::array<float, 256> greyRed{};
    std::array<float, 256> greyGreen{};
    std::array<float, 256> greyBlue{};
    float offset = 0;

    // Contrast 2 with saturation 1 and brightness 0 gives own[100] = 200, empty grey tables and
    // offset = -127, so 100 becomes 73 and 200 becomes 273, later clamped to 255. Neutral values
    // give own[c] = c and offset 0.5, which truncates back to c.
    explicit ColorControlTables(const ImageAdjustments& a)
    {
        const double k = a.contrast;
        const double s = a.saturation;
        for (int c = 0; c < 256; ++c) {
            own[c] = float(k * s * c);
            greyRed[c] = float(k * (1 - s) * 0.2125 * c);
            greyGreen[c] = float(k * (1 - s) * 0.7154 * c);
            greyBlue[c] = float(k * (1 - s) * 0.0721 * c);
        }
        // The half rounds the truncation below.
        offset = float(255 * ((a.brightness - 0.5) * k + 0.5) + 0.5);
    }

    // The clamp must come before the cast, because converting a float outside 0…255 to uint8_t is
    // undefined.
    static uint8_t clamped(float v) { return uint8_t(std::clamp(v, 0.0f, 255.0f)); }

    // Takes straight values in true red, green, blue order, since the luminance weights differ per
    // channel; the caller sorts out the byte order. At saturation 0 the own table is zero and all
    // three outputs are equal.
    void apply(uint8_t r, uint8_t g, uint8_t b, uint8_t* out) const
    {
        const float grey = greyRed[r] + greyGreen[g] + greyBlue[b] + offset;
        out[0] = clamped(own[r] + grey);
        out[1] = clamped(own[g] + grey);
        out[2] = clamped(own[b] + grey);
    }
};

// A NaN would pass through std::clamp unchanged and make the cast to uint8_t undefined.
bool isFinite(const ImageAdjustments& a)
{
    return std::isfinite(a.brightness) && std::isfinite(a.contrast) && std::isfinite(a.saturation);
}

} // namespace

// Reads each pixel as straight colour, runs it through the tables and stores it premultiplied.
// Running out of memory gives null here, whereas imageByRemovingColors() hands back its input.
QImage imageByApplyingAdjustments(const QImage& image, const ImageAdjustments& adjustments)
{
    if (image.isNull() || adjustments.isNeutral() || !isFinite(adjustments))
        return image;
    const QImage source = directlyReadable(image);
    if (source.isNull())
        return {};
    const PixelLayout layout = layoutOf(source.format());
    QImage result(source.size(), layout.premultipliedFormat);
    if (result.isNull())
        return {};

    const ColorControlTables tables(adjustments);
    // Green is at byte 1 in either order, and red and blue swap between bytes 0 and 2.
    const int red = layout.red;
    const int blue = 2 - layout.red;
    const uint32_t* factors = unpremultiplyFactors();
    const int width = source.width();
    forEachRowBand(source.height(), width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uint8_t* in = source.constScanLine(y);
            uint8_t* out = result.scanLine(y);
            for (int x = 0; x < width * 4; x += 4) {
                const uint8_t a = layout.opaque ? 255 : in[x + 3];
                uint8_t r = in[x + red], g = in[x + 1], b = in[x + blue];
                // A fully transparent pixel has no colour to recover, and the offset must not give
                // it one: premultiplied colour may not exceed its alpha.
                if (a == 0) {
                    out[x] = out[x + 1] = out[x + 2] = out[x + 3] = 0;
                    continue;
                }
                // At alpha 255 straight and premultiplied bytes are the same, so the conversion is
                // skipped.
                if (a != 255 && layout.premultiplied) {
                    r = unpremultiply(r, a, factors);
                    g = unpremultiply(g, a, factors);
                    b = unpremultiply(b, a, factors);
                }
                uint8_t adjusted[3];
                tables.apply(r, g, b, adjusted);
                // The result is premultiplied whatever the input was: an adjusted 200 at alpha 128
                // is stored as about 100.
                if (a != 255) {
                    for (uint8_t& c : adjusted)
                        c = premultiply(c, a);
                }
                out[x + red] = adjusted[0];
                out[x + 1] = adjusted[1];
                out[x + blue] = adjusted[2];
                out[x + 3] = a;
            }
        }
    });
    return result;
}

QImage imageByRemovingColors(const QImage& image, QSizeF imageSize, const QList<QPointF>& seeds)
{
    if (image.isNull() || !(imageSize.width() > 0) || !(imageSize.height() > 0)
        || !std::isfinite(imageSize.width()) || !std::isfinite(imageSize.height())) {
        return image;
    }
    const QImage source = directlyReadable(image);
    if (source.isNull())
        return image;
    const PixelLayout layout = layoutOf(source.format());
    const int width = source.width();
    const int height = source.height();
    // Only straight input with real alpha needs multiplying; premultiplied bytes are already in
    // the form compared, and opaque ones do not change.
    const bool straightInput = !layout.premultiplied && !layout.opaque;

    // The premultiplied bytes of a source pixel, as the buffer will hold them; the colour order
    // does not matter as long as seeds and pixels share it.
    auto pixelAt = [&](int column, int row) {
        const uint8_t* p = source.constScanLine(row) + column * 4;
        std::array<int, 3> rgb{p[0], p[1], p[2]};
        if (straightInput) {
            for (int& c : rgb)
                c = premultiply(uint32_t(c), p[3]);
        }
        return rgb;
    };

    // With 2000 pixels for a nominal width of 1000, sx is 2: a seed at x = -500 falls on column 0,
    // and one at x = 500 gives 2000, clamped to the last column, 1999.
    const double sx = width / imageSize.width();
    const double sy = height / imageSize.height();
    std::vector<std::array<int, 3>> references;
    for (const QPointF& seed : seeds) {
        if (!std::isfinite(seed.x()) || !std::isfinite(seed.y()))
            continue;
        // Clamp before converting, so far-away seeds cannot overflow the integer.
        const double column = std::clamp(std::floor(width / 2.0 + sx * seed.x()), 0.0, width - 1.0);
        const double row = std::clamp(std::floor(height / 2.0 + sy * seed.y()), 0.0, height - 1.0);
        // Colours come from the source, never from the result, so the order of the seeds does not
        // matter. If no seed is usable the list stays empty and the pixels are copied through.
        references.push_back(pixelAt(int(column), int(row)));
    }

    QImage result(width, height, layout.premultipliedFormat);
    if (result.isNull())
        return image;
    forEachRowBand(height, width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uint8_t* in = source.constScanLine(y);
            uint8_t* out = result.scanLine(y);
            for (int x = 0; x < width * 4; x += 4) {
                int r = in[x], g = in[x + 1], b = in[x + 2];
                const int a = layout.opaque ? 255 : in[x + 3];
                if (straightInput) {
                    r = premultiply(uint32_t(r), uint32_t(a));
                    g = premultiply(uint32_t(g), uint32_t(a));
                    b = premultiply(uint32_t(b), uint32_t(a));
                }
                bool matches = false;
                // One matching seed is enough, so the search stops at the first.
                for (const auto& ref : references) {
                    const int dr = r - ref[0], dg = g - ref[1], db = b - ref[2];
                    // Differences of 60, 30 and 10 add up to 4600 and match; 60, 30 and 12 add up
                    // to 4644 and do not. Alpha takes no part in the distance.
                    if (dr * dr + dg * dg + db * db <= removalThreshold) {
                        matches = true;
                        break;
                    }
                }
                if (matches) {
                    out[x] = out[x + 1] = out[x + 2] = out[x + 3] = 0;
                } else {
                    // Bytes go out in the order they came in, because the result format keeps the
                    // channel order of the source.
                    out[x] = uint8_t(r);
                    out[x + 1] = uint8_t(g);
                    out[x + 2] = uint8_t(b);
                    out[x + 3] = uint8_t(a);
                }
            }
        }
    });
    return result;
}

} // namespace quillet::RasterEffects
