// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Colour controls of an image; 0, 1, 1 is neutral and leaves the pixels untouched.

#include <cmath>

namespace quillet {

struct ImageAdjustments {
    double brightness = 0; // −1 … 1
    double contrast = 1;   // 0 … 2
    double saturation = 1; // 0 … 2

    bool operator==(const ImageAdjustments&) const = default;

    bool isNeutral() const
    {
        return std::abs(brightness) < 1e-6 && std::abs(contrast - 1) < 1e-6
            && std::abs(saturation - 1) < 1e-6;
    }
};

} // namespace quillet
