#pragma once
// Edits made to a canvas as a whole, written against the canvas interface for the document
// model: the neutral-state test, and the save pipeline run through the canvas's own steps (so its
// cached processed bitmap and privacy effects serve the save). Main thread, like the canvas.

#include <QImage>

namespace quillet {

class ImageCanvas;

namespace ImageCanvasOperations {

// True when nothing distinguishes the canvas from its file: no raster edits, turns, mirroring,
// items, and neutral adjustments.
bool isInNeutralState(const ImageCanvas& canvas);

// The bitmap with adjustments and instant alpha, before quarter turns; null without an image.
// The canvas keeps it as its processed image.
QImage processedImageForSaving(ImageCanvas& canvas);

// processed → composed → turned → mirrored through the canvas; null when a step fails.
QImage flattenedImage(ImageCanvas& canvas);

// After a successful save: the saved bitmap becomes the unedited image, fitted.
void commitSavedImage(ImageCanvas& canvas, const QImage& saved);

// Bakes every edit into the pixels, resamples to exactly width × height and makes that the
// canvas image (a raster edit). False for an empty size or when a step fails.
bool resizeImage(ImageCanvas& canvas, int pixelWidth, int pixelHeight);

} // namespace ImageCanvasOperations
} // namespace quillet
