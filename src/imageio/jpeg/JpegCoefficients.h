// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A JPEG's quantised DCT blocks as its frame lays them out: what the entropy decoder produces
// and the encoder consumes, so a turn, a mirror or a reduced decode works on the coded data
// without the pixels being decoded or compressed again. Plain data; any thread.

#include <array>
#include <cstdint>
#include <vector>

namespace quillet {

// The natural (row-major) position in a block of the k-th coefficient of the coded zigzag order.
inline constexpr std::array<uint8_t, 64> jpegNaturalOrder = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};


struct JpegComponentBlocks {
    int id = 0;                 // the component identifier of the frame header
    int horizontalSampling = 1; // H and V of the frame header
    int verticalSampling = 1;
    int quantTable = 0;         // 0…3
    // Blocks stored per row and rows of blocks. In a frame of several components these cover
    // whole MCUs (padding blocks at the right and bottom included); in a frame of one component
    // they are ceil(width / 8) × ceil(height / 8).
    int widthInBlocks = 0;
    int heightInBlocks = 0;
    // 64 coefficients per block in natural (row-major) order, blocks row after row.
    std::vector<int16_t> coefficients;

    int16_t* block(int column, int row) { return coefficients.data() + (std::size_t(row) * widthInBlocks + column) * 64; }
    const int16_t* block(int column, int row) const
    {
        return coefficients.data() + (std::size_t(row) * widthInBlocks + column) * 64;
    }
};

struct JpegCoefficients {
    int width = 0;  // pixels, as the frame header declares
    int height = 0;
    int precision = 8;
    // Quantisation tables in natural order; present[i] says whether table i was defined.
    std::array<std::array<uint16_t, 64>, 4> quantTables{};
    std::array<bool, 4> quantTablePresent{};
    std::vector<JpegComponentBlocks> components; // in frame order

    int maxHorizontalSampling() const
    {
        int m = 1;
        for (const JpegComponentBlocks& c : components)
            m = c.horizontalSampling > m ? c.horizontalSampling : m;
        return m;
    }
    int maxVerticalSampling() const
    {
        int m = 1;
        for (const JpegComponentBlocks& c : components)
            m = c.verticalSampling > m ? c.verticalSampling : m;
        return m;
    }
    // Pixels one MCU covers: a frame of one component is coded a block at a time whatever its
    // sampling factors say; the blocks of several are interleaved per MCU.
    int mcuWidth() const { return components.size() == 1 ? 8 : 8 * maxHorizontalSampling(); }
    int mcuHeight() const { return components.size() == 1 ? 8 : 8 * maxVerticalSampling(); }
};

} // namespace quillet
