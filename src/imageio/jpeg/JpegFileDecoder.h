// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The libjpeg adapter for full decodes: a JPEG file read from disk a little at a time and
// decoded band by band into its upright bitmap, so the only full-size memory is that bitmap
// (neither the file's bytes nor a second, stored-orientation copy). Any thread; no shared state.

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <optional>

namespace quillet::JpegFileDecoder {

// The whole JPEG at `path` in a Format_ARGB32_Premultiplied bitmap (opaque), turned and mirrored
// upright as EXIF `orientation` (1–8) asks. None for CMYK, for any warning the decoder gives
// (damaged or short coded data: the caller's own decoder then decides what to show), for more
// than `maximumPixels` pixels, or when memory runs out.
std::optional<QImage> decodeUpright(const QByteArray& path, int orientation, std::int64_t maximumPixels);

} // namespace quillet::JpegFileDecoder
