// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a file's bytes can really hold: a compressed format cannot describe more pixels than its
// bytes times what its coding puts in one byte at its best compression. A header declaring more
// is a decompression bomb, refused before anything is decoded. Reads a few headers of the file;
// any thread, no state.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace quillet::ImageCapacity {

// The most pixels the file at `path` could describe with the bytes it has. None for codings that
// give no such bound (arithmetic-coded JPEG, WebP, HEIF, BMP, formats not known here): those are
// held to the bitmap limit, ImageLimits::maximumPixelCount. Zero for a JPEG, PNG, GIF or TIFF whose
// headers cannot be read.
std::optional<qint64> pixelsHeldBy(const QString& path);

// The compression tag of a TIFF's first image (1 none, 5 LZW, 7 JPEG, 8 deflate, …); none for a
// file that is no TIFF or whose first directory cannot be read.
std::optional<int> tiffCompression(const QString& path);

// Whether a file declaring `pixels` may be read at all: within what its bytes hold and within
// ImageLimits::maximumTiledPixelCount, or, without a bound, within `largestBitmap`.
bool mayDeclare(const QString& path, qint64 pixels, qint64 largestBitmap);

} // namespace quillet::ImageCapacity
