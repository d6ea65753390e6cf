// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How large an image may be. Up to maximumPixelCount it is decoded into one bitmap (the
// decoders, the loaders and the raster effects all hold bitmaps to that figure); above it, it is
// read from its file a region at a time (TiledImage) and never held whole. Beyond either, what a
// file may declare is bounded by what its bytes can hold (ImageCapacity).

#include <QtGlobal>

namespace quillet::ImageLimits {

constexpr qint64 maximumPixelCount = 300'000'000;

// The most pixels a file read by tiles may declare, whatever its bytes could hold: a pass over
// them all (its overview, a save) stays a matter of a minute or two.
constexpr qint64 maximumTiledPixelCount = 16'000'000'000;

} // namespace quillet::ImageLimits
