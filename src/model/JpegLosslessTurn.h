#pragma once
// Quarter turns and mirrors of a JPEG done on its quantised blocks, so no pixel is decoded or
// compressed again. Only the codec module turns files, so this and the metadata adapter it uses
// (exiv2) are built into it alone. Any thread; no shared state.

#include "model/ImageOrientation.h"

#include <QByteArray>
#include <optional>

namespace quillet::JpegLosslessTurn {

// The JPEG with its stored pixels laid as `orientation` says, written sequential with tables
// made for it, every APPn and COM segment of the original (EXIF, XMP, ICC, JFIF, Adobe, comments)
// copied in order, its EXIF and XMP made upright as ExifMetadata::uprightJpeg does. None when the
// bytes are not a complete JPEG of 8-bit samples, the metadata cannot be rewritten, or the turn
// would move a partial block at the right or bottom edge (those edge pixels would be dropped).
std::optional<QByteArray> turned(const QByteArray& jpeg, ImageOrientation orientation);

} // namespace quillet::JpegLosslessTurn
