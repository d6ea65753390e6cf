#pragma once
// JPEGs decoded reduced straight into a bitmap (through TurboJPEG, or from their coded blocks),
// and quarter turns and mirrors of a JPEG done on its quantised blocks, so no pixel is decoded or
// compressed again. Any thread; no shared state.

#include "model/ImageOrientation.h"

#include <QByteArray>
#include <QImage>
#include <optional>

namespace quillet::JpegTransform {

// The JPEG with its stored pixels laid as `orientation` says, written sequential with tables
// made for it, every APPn and COM segment of the original (EXIF, XMP, ICC, JFIF, Adobe, comments)
// copied in order, its EXIF and XMP made upright as ExifMetadata::uprightJpeg does. None when the
// bytes are not a complete JPEG of 8-bit samples, the metadata cannot be rewritten, or the turn
// would move a partial block at the right or bottom edge (those edge pixels would be dropped).
std::optional<QByteArray> transformed(const QByteArray& jpeg, ImageOrientation orientation);

// The JPEG decoded into a Format_ARGB32_Premultiplied bitmap (opaque), turned and mirrored
// upright as EXIF `orientation` (1–8) asks, reduced in the decoder by the smallest of its scaling
// factors (1/8 … 7/8) that still covers `atLeast` (upright pixels). None for CMYK, for any damage
// the decoder notices, when no factor reduces the image, or when memory runs out. Reductions by
// 1/2, 1/4 and 1/8 of YCbCr and grey baseline files are made from the coded blocks on every core
// (JpegReducedDecoder); TurboJPEG decodes the rest.
std::optional<QImage> decodeReducedUpright(const QByteArray& jpeg, int orientation, QSize atLeast);

} // namespace quillet::JpegTransform
