// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where an image sits in its view: zoom, pan, quarter turns and mirroring. The part of an image
// edit state that the canvas geometry works from.

#include <QPointF>

namespace quillet {

struct ImagePlacement {
    double scale = 1;     // view points per image unit
    QPointF offset;       // image centre relative to the view centre, view points
    int quarterTurns = 0; // clockwise
    bool isMirroredHorizontally = false;
    bool isMirroredVertically = false;
};

} // namespace quillet
