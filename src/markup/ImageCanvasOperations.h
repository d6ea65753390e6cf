#pragma once
// Edits made to a canvas as a whole, written once against the canvas interface so the widget and
// the document model share them: adopting a saved bitmap, and resizing with every edit baked in.
// Main thread, like the canvas.

#include <QImage>

namespace quillet {

class ImageCanvas;

namespace ImageCanvasOperations {

// True when nothing distinguishes the canvas from its file: no raster edits, turns, mirroring,
// items, and neutral adjustments.
bool isInNeutralState(const ImageCanvas& canvas);

// The bitmap with adjustments and instant alpha, before quarter turns; null without an image.
QImage processedImageForSaving(const ImageCanvas& canvas);

// After a successful save: the saved bitmap becomes the unedited image, fitted.
void commitSavedImage(ImageCanvas& canvas, const QImage& saved);

// Bakes every edit into the pixels, resamples to exactly width × height and makes that the
// canvas image (a raster edit). False for an empty size or when a step fails.
bool resizeImage(ImageCanvas& canvas, int pixelWidth, int pixelHeight);

} // namespace ImageCanvasOperations
} // namespace quillet
