// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The entropy decoder of baseline JPEGs, on every core: the Huffman-coded data of a file is read
// into its quantised blocks (a JpegCoefficients) in parallel, split at restart markers where the
// file has them, and otherwise by speculative decoding from arbitrary bit positions that
// synchronises with the true decode (Huffman codes resynchronise within a few blocks).
// Any thread, a pool thread included; no shared state.

#include "imageio/jpeg/JpegCoefficients.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace quillet::JpegEntropyDecoder {

struct Options {
    // Bits per piece of the parallel work (removing the byte stuffing, decoding speculatively);
    // 0 chooses by the size of the data and the number of cores. Small values cut a small file
    // into many pieces.
    std::size_t chunkBits = 0;
};

// The blocks of a baseline sequential JPEG (8-bit, Huffman-coded, one interleaved scan of one or
// three components). None for every other kind of JPEG (progressive, arithmetic-coded, 12-bit,
// several scans, four components) and for any damage: a code no table defines, data that ends
// early, restart markers missing, misnumbered or superfluous, anything but the end after the
// scan. The caller's own decoder then decides. None also, before anything is allocated for
// it, for a frame of more than `maximumPixels` pixels, or of more blocks than its coded bytes
// could hold (every block takes two bits at least).
std::optional<JpegCoefficients> decode(std::span<const std::uint8_t> jpeg, std::int64_t maximumPixels,
                                       Options options = {});

using BlockVisitor = std::function<void(int component, int column, int row, const std::int16_t* block)>;

// A file's coded data made ready for the decode of its blocks: the headers read, the stuffing
// removed and, without restart markers, where the true decode's stretches start found. That is
// all of a decode that does not depend on what its blocks are for, so it can be done before
// that is known. It keeps nothing of the file's bytes.
struct PreparedScan;
// None for whatever decode refuses, as there.
std::shared_ptr<const PreparedScan> prepare(std::span<const std::uint8_t> jpeg, std::int64_t maximumPixels,
                                            Options options = {});

// The same decode without keeping the blocks, for readers that need each one only briefly (a
// reduced decode): `accept` first sees the frame (coefficient vectors empty; within the bounds
// decode sets) and may refuse it; then each block goes to `visit` once, in no particular order,
// on several threads at a time, valid only during the call. False for whatever decode refuses;
// damage found part way may come after some blocks were visited.
bool decodeEach(std::span<const std::uint8_t> jpeg, std::int64_t maximumPixels,
                const std::function<bool(const JpegCoefficients&)>& accept, const BlockVisitor& visit,
                Options options = {});
// The same from a prepared scan, which any number of threads may decode at once.
bool decodeEach(const PreparedScan& prepared, const std::function<bool(const JpegCoefficients&)>& accept,
                const BlockVisitor& visit);

} // namespace quillet::JpegEntropyDecoder
