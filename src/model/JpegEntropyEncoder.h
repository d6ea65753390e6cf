#pragma once
// Writes quantised blocks back out as a sequential JPEG on every core: the image is cut into
// bands of MCU rows, each band one restart interval coded on its own, and the Huffman tables are
// the optimal ones for these blocks, so a file turned on its blocks comes out no larger than it
// went in. Any thread, a pool thread included (the caller codes bands too).

#include "model/JpegCoefficients.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <vector>

namespace quillet::JpegEntropyEncoder {

// SOI, then `segments` byte for byte (each a whole marker segment, marker and length included:
// APPn, COM …), then tables, frame, one scan of every component and EOI. None for what a
// sequential Huffman-coded frame cannot carry: a precision other than 8 bits, more than four
// components, sampling factors out of range, a missing quantisation table, blocks that do not
// cover the frame, or a coefficient beyond the range of 8-bit samples (damaged coded data).
std::optional<QByteArray> encode(const JpegCoefficients& blocks, const std::vector<QByteArrayView>& segments);

} // namespace quillet::JpegEntropyEncoder
