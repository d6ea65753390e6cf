#include "markup/ImageCanvasOperations.h"

#include "markup/ImageCanvas.h"
#include "markup/ImageComposition.h"
#include "markup/RasterEffects.h"

namespace quillet::ImageCanvasOperations {

namespace {
ImageComposition::EditState editState(const ImageCanvas& canvas)
{
    return {canvas.markupItems(), canvas.imageAdjustments(), canvas.quarterTurns(),
            canvas.isMirroredHorizontally(), canvas.isMirroredVertically()};
}

// The reset shared by commit and resize: the image is new, nothing is left to undo.
void adoptImage(ImageCanvas& canvas, const QImage& image, bool hasRasterEdits)
{
    canvas.setImage(image);
    canvas.invalidateProcessedImage();
    canvas.setQuarterTurns(0);
    canvas.setMirroredHorizontally(false);
    canvas.setMirroredVertically(false);
    canvas.setMarkupItems({});
    canvas.setMarkupUndoStack({});
    canvas.setImageAdjustments(ImageAdjustments{});
    canvas.setHasRasterEdits(hasRasterEdits);
    canvas.setFitsWindow(true);
    canvas.recomputeFit();
}
} // namespace

bool isInNeutralState(const ImageCanvas& canvas)
{
    return !canvas.hasRasterEdits() && canvas.quarterTurns() % 4 == 0 && !canvas.isMirroredHorizontally()
        && !canvas.isMirroredVertically() && canvas.markupItems().isEmpty() && canvas.imageAdjustments().isNeutral();
}

QImage processedImageForSaving(const ImageCanvas& canvas)
{
    return ImageComposition::processedImage(canvas.image(), canvas.imageNominalSize(), canvas.imageAdjustments(),
                                            canvas.markupItems());
}

void commitSavedImage(ImageCanvas& canvas, const QImage& saved)
{
    QImage image = saved;
    image.setDevicePixelRatio(1);
    adoptImage(canvas, image, false);
}

bool resizeImage(ImageCanvas& canvas, int pixelWidth, int pixelHeight)
{
    if (pixelWidth <= 0 || pixelHeight <= 0 || canvas.image().isNull())
        return false;
    const QImage baked = ImageComposition::flattened(canvas.image(), canvas.imageNominalSize(), editState(canvas));
    if (baked.isNull())
        return false;
    QImage resized = RasterEffects::imageByResampling(baked, QSize(pixelWidth, pixelHeight));
    if (resized.isNull())
        return false;
    resized.setDevicePixelRatio(1);
    adoptImage(canvas, resized, true);
    return true;
}

} // namespace quillet::ImageCanvasOperations
