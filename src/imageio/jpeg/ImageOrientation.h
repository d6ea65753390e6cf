// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How an image lies: a number of clockwise quarter turns, then an optional left-right mirror.
// Every combination of turns and mirrors, and every EXIF orientation, is one of these eight.

namespace quillet {

struct ImageOrientation {
    int clockwiseTurns = 0; // 0…3
    bool mirrored = false;  // left-right, after the turns

    // What brings pixels stored with this EXIF orientation (1–8) upright; upright for others.
    static constexpr ImageOrientation fromExif(int orientation)
    {
        switch (orientation) {
        case 2: return {0, true};
        case 3: return {2, false};
        case 4: return {2, true};
        case 5: return {1, true};
        case 6: return {1, false};
        case 7: return {3, true};
        case 8: return {3, false};
        default: return {};
        }
    }

    // The canvas's edits: its turns, then its mirrors (top-bottom is left-right after a half turn).
    static constexpr ImageOrientation fromEdits(int quarterTurns, bool mirroredHorizontally, bool mirroredVertically)
    {
        ImageOrientation orientation{((quarterTurns % 4) + 4) % 4, false};
        if (mirroredHorizontally)
            orientation = orientation.then({0, true});
        if (mirroredVertically)
            orientation = orientation.then({2, true});
        return orientation;
    }

    // This, followed by `next`. A mirror reverses the sense of the turns applied before it.
    constexpr ImageOrientation then(ImageOrientation next) const
    {
        const int combined = mirrored ? clockwiseTurns - next.clockwiseTurns : clockwiseTurns + next.clockwiseTurns;
        return {((combined % 4) + 4) % 4, mirrored != next.mirrored};
    }

    constexpr bool isIdentity() const { return clockwiseTurns == 0 && !mirrored; }
    constexpr bool operator==(const ImageOrientation&) const = default;
};

} // namespace quillet
