// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Quarter turns and mirrors of a JPEG done on its quantised blocks, so no pixel is decoded or
// compressed again. The metadata is made upright by the caller's function (the codec module passes
// its exiv2 adapter), so this folder needs no metadata library. Any thread; no shared state.

#include "imageio/jpeg/ImageOrientation.h"

#include <QByteArray>
#include <QSize>
#include <cstdint>
#include <functional>
#include <optional>

namespace quillet::JpegLosslessTurn {

// The JPEG with its stored pixels laid as `orientation` says, written sequential with tables
// made for it, every APPn and COM segment of the original (EXIF, XMP, ICC, JFIF, Adobe, comments)
// copied in order, its EXIF and XMP made upright by `uprightMetadata` (given a file of the
// markers and an empty scan, and the turned size; none when it cannot rewrite them). None when the
// bytes are not a complete JPEG of 8-bit samples or are one libjpeg reads only with a warning (a
// new file would hide the damage), the metadata cannot be rewritten, or the turn would move a
// partial block at the right or bottom edge (those edge pixels would be dropped); and for more
// than `maximumPixels` pixels, refused before the blocks are read.
using MetadataUpright = std::function<std::optional<QByteArray>(const QByteArray& markers, QSize size)>;
std::optional<QByteArray> turned(const QByteArray& jpeg, ImageOrientation orientation, std::int64_t maximumPixels,
                                 const MetadataUpright& uprightMetadata);

} // namespace quillet::JpegLosslessTurn
