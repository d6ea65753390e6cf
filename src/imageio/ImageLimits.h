#pragma once
// How large a bitmap may be before it is refused rather than allocated: the decoders, the
// loaders and the raster effects all hold images to this one figure.

#include <QtGlobal>

namespace quillet::ImageLimits {

constexpr qint64 maximumPixelCount = 300'000'000;

} // namespace quillet::ImageLimits
