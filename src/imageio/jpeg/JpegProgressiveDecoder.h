// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The entropy decoder of progressive JPEGs, on several cores: every scan is decoded on a thread of
// its own, a scan that refines bands an earlier one coded following it row by row of blocks, and
// a scan with restart markers split at them as well. Any thread, a pool thread included; no
// shared state.

#include "imageio/jpeg/JpegCoefficients.h"

#include <cstdint>
#include <optional>
#include <span>

namespace quillet::JpegProgressiveDecoder {

// The blocks of a progressive JPEG (8-bit, Huffman-coded, one to four components), exactly as
// libjpeg reads them. None for every other kind of JPEG and for anything libjpeg would warn
// about or this decoder does not take: a code no table defines, a band refined out of order,
// data that ends early or runs on past its blocks, restart markers missing or misnumbered,
// quantisation tables redefined between scans, a component no scan gives its DC, more than a
// thousand scans. None also, before anything is allocated for it, for a frame of more than
// `maximumPixels` pixels, or of more blocks than the coded bytes of its DC scans could hold
// (every block takes a bit there).
std::optional<JpegCoefficients> decode(std::span<const std::uint8_t> jpeg, std::int64_t maximumPixels);

} // namespace quillet::JpegProgressiveDecoder
