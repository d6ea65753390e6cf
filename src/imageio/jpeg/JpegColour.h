// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Y′CbCr → R′G′B′ as JFIF defines it, in 16-bit fixed point, shared by the decoders of coded
// blocks so their reduced and full-size images agree.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace quillet::JpegColour {

struct Tables {
    std::array<int, 256> crToRed{};
    std::array<int, 256> cbToBlue{};
    std::array<int, 256> cbToGreen{};
    std::array<int, 256> crToGreen{};
    Tables()
    {
        constexpr double one = 1 << 16;
        for (int i = 0; i < 256; ++i) {
            const double c = i - 128;
            crToRed[std::size_t(i)] = int(std::lround(1.402 * c * one));
            cbToBlue[std::size_t(i)] = int(std::lround(1.772 * c * one));
            cbToGreen[std::size_t(i)] = int(std::lround(-0.344136 * c * one));
            crToGreen[std::size_t(i)] = int(std::lround(-0.714136 * c * one));
        }
    }
};

inline const Tables& tables()
{
    static const Tables shared;
    return shared;
}

inline std::uint32_t clampedChannel(int fixed)
{
    return std::uint32_t(std::clamp((fixed + (1 << 15)) >> 16, 0, 255));
}

// One opaque ARGB32 pixel.
inline std::uint32_t pixel(const Tables& t, int luma, int cb, int cr)
{
    const int l = luma << 16;
    return 0xFF000000u | clampedChannel(l + t.crToRed[std::size_t(cr)]) << 16
        | clampedChannel(l + t.cbToGreen[std::size_t(cb)] + t.crToGreen[std::size_t(cr)]) << 8
        | clampedChannel(l + t.cbToBlue[std::size_t(cb)]);
}

} // namespace quillet::JpegColour
