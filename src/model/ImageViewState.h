// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The remembered canvas state of one image file while the user looks at another: the canvas's
// edit state, and its pixels when they carry raster edits.

#include "markup/ImageEditState.h"

#include <QImage>
#include <optional>

namespace quillet {

struct ImageViewState : ImageEditState {
    // The canvas's base image, kept only when it carries raster edits.
    std::optional<QImage> rasterImage;
    // The image is too large for one bitmap and was shown by tiles.
    bool readByTiles = false;
};

} // namespace quillet
