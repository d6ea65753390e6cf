#pragma once
// The entropy decoder of baseline JPEGs, on every core: the Huffman-coded data of a file is read
// into its quantised blocks (a JpegCoefficients) in parallel, split at restart markers where the
// file has them, and otherwise by speculative decoding from arbitrary bit positions that
// synchronises with the true decode (Huffman codes resynchronise within a few blocks).
// Any thread, a pool thread included; no shared state.

#include "model/JpegCoefficients.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quillet::JpegEntropyDecoder {

struct Options {
    // Coded bits per speculatively decoded piece; 0 chooses by the size of the data and the
    // number of cores. Small values cut a small file into many pieces.
    std::size_t chunkBits = 0;
};

// The blocks of a baseline sequential JPEG (8-bit, Huffman-coded, one interleaved scan of one or
// three components). None for every other kind of JPEG (progressive, arithmetic-coded, 12-bit,
// several scans, four components) and for any damage: a code no table defines, data that ends
// early, restart markers missing, misnumbered or superfluous, anything but the end after the
// scan. The caller's own decoder then decides.
std::optional<JpegCoefficients> decode(std::span<const std::uint8_t> jpeg, Options options = {});

} // namespace quillet::JpegEntropyDecoder
