// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Full-size decodes from a JPEG's quantised blocks on every core. Each block is transformed as
// soon as its entropy decode is done, straight into the upright bitmap, whose four bytes per
// pixel hold the pixel's luma and chroma samples until one more pass turns them into colour
// (chroma smoothed up as libjpeg's full decode does). So the bitmap is the only full-size memory:
// neither the blocks of a baseline file nor planes of samples are held beside it. Any thread, a
// pool thread included; no shared state.

#include "imageio/jpeg/JpegCoefficients.h"
#include "imageio/jpeg/JpegEntropyDecoder.h"

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <optional>

namespace quillet::JpegFullDecoder {

// The image of a prepared baseline scan as an opaque Format_ARGB32_Premultiplied bitmap, turned
// and mirrored upright as EXIF `orientation` (1–8) asks. Three components are taken as YCbCr,
// one as grey. None for any other layout, for sampling factors that do not divide the largest
// ones, for damage the entropy decoder finds part way, or when memory runs out.
std::optional<QImage> decodeUpright(const JpegEntropyDecoder::PreparedScan& prepared, int orientation);
// The same from blocks read beforehand.
std::optional<QImage> decodeUpright(const JpegCoefficients& blocks, int orientation);

// Whether a three-component JPEG codes R′G′B′ rather than Y′CbCr, as libjpeg decides: an Adobe
// segment saying so without a JFIF one, or else components named R, G and B. These decoders,
// like the reduced one, take every three-component frame as Y′CbCr, so such files go to
// libjpeg. Reads the segments before the first scan only; false for anything else.
bool storesRgb(const QByteArray& jpeg);

// The blocks of a JPEG the parallel entropy decoder does not read (progressive or arithmetic
// coding), for decodeUpright: read on one core by libjpeg, none for any warning it gives
// (JpegCodedData::coefficients). The one place a faster reader of those codings goes in.
std::optional<JpegCoefficients> readBlocks(const QByteArray& jpeg, std::int64_t maximumPixels);

} // namespace quillet::JpegFullDecoder
