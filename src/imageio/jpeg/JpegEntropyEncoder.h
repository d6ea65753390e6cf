// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes quantised blocks back out as a sequential JPEG on every core, turned and mirrored on the
// way if asked: the image is cut into bands of MCU rows, each band one restart interval coded on
// its own, and the Huffman tables are made for these blocks (from every few MCU rows of a large
// image), so a file turned on its blocks comes out about as small as they allow. Any thread, a
// pool thread included (the caller codes bands too).

#include "imageio/jpeg/ImageOrientation.h"
#include "imageio/jpeg/JpegCoefficients.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <vector>

namespace quillet::JpegEntropyEncoder {

// SOI, then `segments` byte for byte (each a whole marker segment, marker and length included:
// APPn, COM …), then tables, frame, one scan of every component and EOI. The blocks are written
// laid as `orientation` says: each block is read from where the turn takes it and its
// coefficients negated or transposed while it is coded, so no turned copy of the blocks is made;
// sampling factors and quantisation tables are transposed with them where the turn transposes.
// None when the turn would move a partial MCU at the right or bottom edge to the left or top
// (its padding would show), and for what a sequential Huffman-coded frame cannot carry: a
// precision other than 8 bits, more than four components, sampling factors out of range, a
// missing quantisation table, blocks that do not cover the frame, or a coefficient beyond the
// range of 8-bit samples (damaged coded data). None also when memory runs out.
std::optional<QByteArray> encode(const JpegCoefficients& blocks, const std::vector<QByteArrayView>& segments,
                                 ImageOrientation orientation = {});

} // namespace quillet::JpegEntropyEncoder
