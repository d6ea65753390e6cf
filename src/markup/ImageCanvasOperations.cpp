// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/ImageCanvasOperations.h"

#include "markup/ImageComposition.h"

#include "markup/ImageCanvas.h"
#include "markup/RasterEffects.h"

namespace quillet::ImageCanvasOperations {

// Tells whether a canvas still matches its file, and renders its edits into one bitmap for saving,
// giving up with a null image at the first step that yields none.
bool isInNeutralState(const ImageCanvas& canvas)
{
    return !canvas.hasRasterEdits() && !canvas.editState().changesPixels();
}

QImage flattenedImage(ImageCanvas& canvas)
{
    const QImage processed = canvas.processedCGImageForSaving();
    if (processed.isNull())
        return {};
    const QImage composed = canvas.composedCGImage(processed);
    if (composed.isNull())
        return {};
    const QImage turned = canvas.imageApplyingQuarterTurns(composed);
    if (turned.isNull())
        return {};
    // Mirroring follows the turns, so its flags act on the axes of the turned picture.
    return ImageComposition::inSpaceOf(
        RasterEffects::imageByMirroring(turned, canvas.isMirroredHorizontally(), canvas.isMirroredVertically()),
        canvas.image());
}

} // namespace quillet::ImageCanvasOperations
