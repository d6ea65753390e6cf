// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The raster effects' share of the codec module: the libvips pipelines behind the blur and
// mosaic effects and the feathered brush masks, handed over as a table (the entry point
// vipsEffectsEntry). RasterEffects calls through it; every function gives a null result or false
// on failure, libvips' own included.

#include <QImage>
#include <QRect>

namespace quillet {

struct VipsEffectsTable {
    static constexpr int currentVersion = 1;
    int version;
    // A Gaussian blur of a 32-bit bitmap, its four bands treated alike (min amplitude 0.1,
    // integer precision: at most a level off), edges extended by repetition; same format.
    QImage (*blurred)(const QImage& rgba, double sigma);
    // Square cells of a 32-bit bitmap anchored at the top-left corner, each the colour of the
    // pixel at its centre (clamped into the bitmap for partial cells); same format.
    QImage (*pixellated)(const QImage& rgba, int cell);
    // Blurs `region` of a Format_Alpha8 mask in place with a Gaussian of `radius`, counting
    // nothing outside the region, which `margin` pixels of padding leave exact.
    bool (*feathered)(QImage& mask, QRect region, double radius, int margin);
    // A Format_Alpha8 plane blurred with a Gaussian of sigma (integer precision, edges extended).
    QImage (*blurredCoverage)(const QImage& coverage, double sigma);
};

inline constexpr const char* vipsEffectsEntry = "quillet_vips_effects";

} // namespace quillet
