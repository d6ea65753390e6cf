// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reduced decodes straight from a JPEG's quantised blocks: each 8 × 8 block gives 4 × 4, 2 × 2
// or 1 pixel, each the mean of the square of the block it stands for, computed from the
// coefficients directly, so neither the full inverse transform nor a downscale of the full image
// is paid for. Any thread, a pool thread included.

#include "imageio/jpeg/JpegCoefficients.h"
#include "imageio/jpeg/JpegEntropyDecoder.h"

#include <QImage>
#include <cstdint>
#include <span>

namespace quillet::JpegReducedDecoder {

// The image of `coefficients` at 1/`reduction` of its size (2, 4 or 8; sides rounded up) as an
// opaque Format_ARGB32_Premultiplied bitmap, laid out as stored. Three components are taken as
// YCbCr, one as grey. A null image for any other reduction, for sampling factors that do not
// divide the largest ones, or when memory runs out.
QImage decode(const JpegCoefficients& coefficients, int reduction);

// The same straight from a JPEG file, each block transformed as soon as its entropy decode is
// done, so the blocks are never all held at once, and turned and mirrored upright as EXIF
// `orientation` (1–8) asks as it is made. Null also for every file the entropy decoder refuses,
// `maximumPixels` bounding the frame as there.
QImage decode(std::span<const std::uint8_t> jpeg, int reduction, std::int64_t maximumPixels, int orientation = 1);
// The same from a scan prepared beforehand.
QImage decode(const JpegEntropyDecoder::PreparedScan& prepared, int reduction, int orientation = 1);

} // namespace quillet::JpegReducedDecoder
