// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The libjpeg adapter: whether a JPEG's coded data covers the whole image, a question libvips
// cannot answer (libvips 8.14 decodes a file whose data ends early, cut short, with or without an
// end marker after the cut, or a header declaring more rows than were coded, into grey rows and
// reports success, and its strict mode also refuses harmless warnings such as extraneous bytes
// before a marker), and a JPEG's quantised blocks. Any thread.

#include "imageio/jpeg/JpegCoefficients.h"

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace quillet::JpegCodedData {

// False when the file is not a JPEG libjpeg can read, or when libjpeg reports that coded data
// ran out or is corrupt ("premature end of data segment", "premature end of JPEG file", a lost
// restart marker, a bad Huffman or arithmetic code), and for a frame of more than
// `maximumPixels` pixels, which is not decoded. Decodes at one eighth of the size, discarding
// the rows.
bool isComplete(const QByteArray& path, std::int64_t maximumPixels);

// The quantised blocks of a JPEG in memory, of any coding libjpeg reads (sequential, progressive,
// arithmetic). None for any warning libjpeg gives reading them (a damaged file, or SOS parameters
// it has to ignore, and also what isComplete lets pass), for a precision other than 8 bits, or
// when memory runs out. The scans of a progressive file are decoded on several cores
// (JpegProgressiveDecoder) when that decoder takes them, and by libjpeg on one core otherwise, as
// every other coding is.
std::optional<JpegCoefficients> coefficients(const QByteArray& jpeg, std::int64_t maximumPixels);

// The same read by libjpeg alone, on one core whatever the coding: the blocks the project's own
// decoders are held to.
std::optional<JpegCoefficients> serialCoefficients(const QByteArray& jpeg, std::int64_t maximumPixels);

} // namespace quillet::JpegCodedData
