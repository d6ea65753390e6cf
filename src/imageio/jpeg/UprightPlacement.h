// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where each pixel of a bitmap stored as a JPEG stores it lands once the bitmap is turned and
// mirrored upright as its EXIF orientation (1–8) asks.

#include <QtGlobal>

namespace quillet {

// Stored pixel (x, y) goes to origin + x·stepX + y·stepY of the upright bitmap, in pixels.
struct UprightPlacement {
    qsizetype origin = 0;
    qsizetype stepX = 1;
    qsizetype stepY = 0;
};

// For a stored bitmap of `width` × `height` and an upright one `stride` pixels to a row.
inline UprightPlacement uprightPlacement(int orientation, qsizetype width, qsizetype height, qsizetype stride)
{
    switch (orientation) {
    case 2: return {width - 1, -1, stride};
    case 3: return {(height - 1) * stride + width - 1, -1, -stride};
    case 4: return {(height - 1) * stride, 1, -stride};
    case 5: return {0, stride, 1};
    case 6: return {height - 1, stride, -1};
    case 7: return {(width - 1) * stride + height - 1, -stride, -1};
    case 8: return {(width - 1) * stride, -stride, 1};
    default: return {0, 1, stride};
    }
}

} // namespace quillet
