// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JPEGs decoded reduced straight into a bitmap (through TurboJPEG, or from their coded blocks).
// Any thread; no shared state.

#include "imageio/jpeg/JpegEntropyDecoder.h"

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <optional>

namespace quillet::JpegTransform {

// The JPEG decoded into a Format_ARGB32_Premultiplied bitmap (opaque), turned and mirrored
// upright as EXIF `orientation` (1–8) asks, reduced in the decoder by the smallest of its scaling
// factors (1/8 … 7/8) that still covers `atLeast` (upright pixels). None for CMYK, for any damage
// the decoder notices, when no factor reduces the image, for more than `maximumPixels` pixels (as
// stored), or when memory runs out. YCbCr and grey
// baseline files are reduced from their coded blocks on every core instead (JpegReducedDecoder,
// from `prepared` when it is the scan of `jpeg` made beforehand), by 1/2, 1/4 or 1/8: the
// largest of those the factor allows, so a factor of 3/8 gives 1/2. TurboJPEG decodes the rest.
std::optional<QImage> decodeReducedUpright(const QByteArray& jpeg, int orientation, QSize atLeast,
                                           std::int64_t maximumPixels,
                                           const JpegEntropyDecoder::PreparedScan* prepared = nullptr);

} // namespace quillet::JpegTransform
