// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What is computed from a canvas as a whole, against the canvas interface: the neutral-state
// test, and the save pipeline run through the canvas's own steps (so its cached processed bitmap
// and privacy effects serve the save). Main thread, like the canvas.

#include <QImage>

namespace quillet {

class ImageCanvas;

namespace ImageCanvasOperations {

// True when nothing distinguishes the canvas from its file: no raster edits, turns, mirroring,
// items, and neutral adjustments.
bool isInNeutralState(const ImageCanvas& canvas);

// processed → composed → turned → mirrored through the canvas; null when a step fails.
QImage flattenedImage(ImageCanvas& canvas);

} // namespace ImageCanvasOperations
} // namespace quillet
