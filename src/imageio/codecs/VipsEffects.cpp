// SPDX-License-Identifier: GPL-3.0-or-later
// The libvips adapter of the raster effects, built into the codec module: VError stops here and
// becomes a null result.
#include "imageio/VipsEffects.h"

#include "imageio/codecs/VipsConversion.h"

#include <cstring>
#include <vector>

namespace quillet {

namespace {

using vips::VImage;

// Borrows the pixels of a 32-bit bitmap as four bands in memory order: the QImage must outlive
// every use. The effects treat all four bands alike, so the colour order passes through.
VImage borrowRgba(const QImage& rgba)
{
    return VImage::new_from_memory(const_cast<uchar*>(rgba.constBits()), size_t(rgba.sizeInBytes()),
                                   rgba.width(), rgba.height(), 4, VIPS_FORMAT_UCHAR);
}

void freeVipsBuffer(void* data)
{
    g_free(data);
}

// Renders a four-band 8-bit image straight into a QImage that owns the libvips buffer.
QImage renderRgba(const VImage& image, QImage::Format format)
{
    size_t size = 0;
    void* data = image.write_to_memory(&size);
    const qsizetype rowBytes = qsizetype(image.width()) * 4;
    if (!data || size != size_t(rowBytes) * size_t(image.height())) {
        g_free(data);
        return {};
    }
    return QImage(static_cast<uchar*>(data), image.width(), image.height(), rowBytes,
                  format, freeVipsBuffer, data);
}

QImage blurred(const QImage& rgba, double sigma)
{
    VipsThreadRelease release;
    try {
        // A minimum amplitude of 0.1 keeps the Gaussian to about 2.1 sigma, which keeps libvips on
        // its fast integer path with errors of at most a level; edges are extended by copying.
        const VImage result = borrowRgba(rgba).gaussblur(
            sigma, VImage::option()->set("min_ampl", 0.1)->set("precision", VIPS_PRECISION_INTEGER));
        return renderRgba(result, rgba.format());
    } catch (const vips::VError&) {
        return {};
    }
}

QImage pixellated(const QImage& rgba, int cell)
{
    VipsThreadRelease release;
    try {
        const int width = rgba.width();
        const int height = rgba.height();
        const int columns = (width + cell - 1) / cell;
        const int rows = (height + cell - 1) / cell;
        const int half = cell / 2;
        // Partial cells at the right and bottom take their centre from the repeated edge.
        const VImage centres = borrowRgba(rgba)
                                   .embed(0, 0, columns * cell + half, rows * cell + half,
                                          VImage::option()->set("extend", VIPS_EXTEND_COPY))
                                   .crop(half, half, columns * cell, rows * cell)
                                   .subsample(cell, cell);
        return renderRgba(centres.zoom(cell, cell).crop(0, 0, width, height), rgba.format());
    } catch (const vips::VError&) {
        return {};
    }
}

bool feathered(QImage& mask, QRect region, double radius, int margin)
{
    const int w = region.width();
    const int h = region.height();
    std::vector<uint8_t> packed(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        std::memcpy(packed.data() + size_t(y) * w, mask.constScanLine(region.top() + y) + region.left(), w);
    VipsThreadRelease release;
    try {
        // Outside the bitmap nothing is covered: embed in black, blur exactly, crop back.
        const VImage result = VImage::new_from_memory(packed.data(), packed.size(), w, h, 1, VIPS_FORMAT_UCHAR)
                                  .embed(margin, margin, w + 2 * margin, h + 2 * margin)
                                  .gaussblur(radius, VImage::option()
                                                         ->set("min_ampl", 0.01)
                                                         ->set("precision", VIPS_PRECISION_FLOAT))
                                  .crop(margin, margin, w, h)
                                  .linear(1.0, 0.5)
                                  .cast(VIPS_FORMAT_UCHAR);
        size_t size = 0;
        void* data = result.write_to_memory(&size);
        if (!data || size != packed.size()) {
            g_free(data);
            return false;
        }
        const auto* rows = static_cast<const uint8_t*>(data);
        for (int y = 0; y < h; ++y)
            std::memcpy(mask.scanLine(region.top() + y) + region.left(), rows + size_t(y) * w, w);
        g_free(data);
        return true;
    } catch (const vips::VError&) {
        return false;
    }
}

QImage blurredCoverage(const QImage& coverage, double sigma)
{
    const int w = coverage.width();
    const int h = coverage.height();
    std::vector<uint8_t> packed(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        std::memcpy(packed.data() + size_t(y) * w, coverage.constScanLine(y), w);
    VipsThreadRelease release;
    try {
        const VImage plane = VImage::new_from_memory(packed.data(), packed.size(), w, h, 1, VIPS_FORMAT_UCHAR)
                                 .gaussblur(sigma, VImage::option()->set("precision", VIPS_PRECISION_INTEGER))
                                 .cast(VIPS_FORMAT_UCHAR);
        size_t size = 0;
        void* data = plane.write_to_memory(&size);
        if (!data || size != packed.size()) {
            g_free(data);
            return {};
        }
        QImage result(w, h, QImage::Format_Alpha8);
        const auto* rows = static_cast<const uint8_t*>(data);
        if (!result.isNull())
            for (int y = 0; y < h; ++y)
                std::memcpy(result.scanLine(y), rows + size_t(y) * w, w);
        g_free(data);
        return result;
    } catch (const vips::VError&) {
        return {};
    }
}

} // namespace

} // namespace quillet

extern "C" Q_DECL_EXPORT const quillet::VipsEffectsTable* quillet_vips_effects()
{
    static const quillet::VipsEffectsTable table{quillet::VipsEffectsTable::currentVersion, quillet::blurred,
                                                 quillet::pixellated, quillet::feathered, quillet::blurredCoverage};
    return &table;
}
