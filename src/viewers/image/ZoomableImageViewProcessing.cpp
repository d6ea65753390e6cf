// SPDX-License-Identifier: GPL-3.0-or-later
// The canvas's processed bitmap: adjustments and instant alpha for the screen (instant alpha on
// the pool) and for saving, the adjustment preview, and the whole-canvas edits of the save path.
#include "viewers/image/ZoomableImageView.h"

#include "markup/ImageCanvasOperations.h"
#include "markup/ImageComposition.h"
#include "markup/RasterEffects.h"
#include "platform/BackgroundWork.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>

namespace quillet {

namespace {
// Ahead of the downscaled copies and thumbnails: the user is waiting to see the removal.
constexpr int userInitiatedPriority = 1;
} // namespace

// Size of the view in device pixels, rounded up and at least 1 by 1, so an edge that covers part
// of a pixel still counts. A width of 801 at ratio 1.25 is 1001.25 and gives 1002.
QSize ZoomableImageView::screenPixels() const
{
    const double ratio = devicePixelRatioF();
    return QSize(std::max(1, int(std::ceil(width() * ratio))), std::max(1, int(std::ceil(height() * ratio))));
}

// Keeps the last adjusted bitmap for as long as the image's cache key and the adjustments match.
// The processing generation plays no part, so a markup change that invalidates the processed image
// still reuses this one. A null result does not count as kept and is tried again on the next call.
QImage ZoomableImageView::adjustedImage()
{
    if (m_adjustedImage.isNull() || m_adjustedSourceKey != m_image.cacheKey() || !(m_adjustedWith == m_state.imageAdjustments)) {
        m_adjustedImage = ImageComposition::inSpaceOf(
            RasterEffects::imageByApplyingAdjustments(m_image, m_state.imageAdjustments), m_image);
        m_adjustedSourceKey = m_image.cacheKey();
        m_adjustedWith = m_state.imageAdjustments;
    }
    return m_adjustedImage;
}

// Applies the adjustments through the preview helper for the screen size, then removes instant
// alpha at once on the calling thread. The kept preview is checked against the generation and
// screen size but not against the adjustments, so a changed adjustment shows here only once
// invalidateProcessedImage() has raised the generation.
QImage ZoomableImageView::adjustmentPreviewImage()
{
    const QSize screen = screenPixels();
    if (m_previewImage.isNull() || m_previewGeneration != m_processingGeneration || m_previewScreenPixels != screen) {
        const QImage adjusted = m_adjustmentPreview.preview(m_image, screen, m_state.imageAdjustments);
        m_previewImage = ImageComposition::inSpaceOf(
            ImageComposition::removingInstantAlpha(adjusted, imageNominalSize(), m_state.markupItems), m_image);
        m_previewGeneration = m_processingGeneration;
        m_previewScreenPixels = screen;
    }
    return m_previewImage;
}

// Picks the bitmap to draw: the adjustment preview while one is active, then the finished
// processed image, then the adjusted image. The last is final when no colours are to be removed;
// otherwise it stands in while a pool job makes the real one.
QImage ZoomableImageView::displayCGImage()
{
    if (m_image.isNull())
        return {};
    if (m_previewingAdjustments) {
        const QImage preview = adjustmentPreviewImage();
        if (!preview.isNull())
            return preview;
    }
    if (m_processedImageIsValid && m_processedImage)
        return *m_processedImage;
    QImage adjusted = adjustedImage();
    if (adjusted.isNull())
        adjusted = m_image;
    if (ImageComposition::instantAlphaSeeds(m_state.markupItems).isEmpty()) {
        m_processedImage = adjusted;
        m_processedImageIsValid = true;
        return adjusted;
    }
    // One job per generation: further draws while it runs find the number already recorded and
    // start nothing. After an invalidation the numbers differ again and the next draw starts a new
    // job.
    if (m_processingInFlightGeneration != m_processingGeneration) {
        m_processingInFlightGeneration = m_processingGeneration;
        startInstantAlphaJob(adjusted, m_processingGeneration);
    }
    return m_processedImage ? *m_processedImage : adjusted;
}

// The nominal size and markup are copied here because the work runs off this thread and must not
// read members that editing may change meanwhile. The generation travels along so that the result
// can be matched to the state it was made from.
void ZoomableImageView::startInstantAlphaJob(const QImage& adjusted, quint64 generation)
{
    const QSizeF nominal = imageNominalSize();
    const QList<MarkupItem> items = m_state.markupItems;
    BackgroundWork::run(
        this,
        [adjusted, nominal, items] {
            return ImageComposition::inSpaceOf(ImageComposition::removingInstantAlpha(adjusted, nominal, items), adjusted);
        },
        [generation, adjusted](ZoomableImageView* self, const QImage& result) {
            self->acceptInstantAlphaResult(generation, result, adjusted);
        },
        BackgroundWork::Options().at(userInitiatedPriority));
}

void ZoomableImageView::acceptInstantAlphaResult(quint64 generation, const QImage& result, const QImage& adjusted)
{
    // Anything invalidated since the job began makes its result stale; the next draw asks again.
    if (generation != m_processingGeneration)
        return;
    // A failed removal settles for the adjusted image. Marking that as valid keeps
    // displayCGImage() from starting the same job again on every draw.
    m_processedImage = result.isNull() ? adjusted : result;
    // Until now the screen showed the adjusted image with its colours still in place, so effects
    // and pieces made from it no longer match. The byte count goes to zero with the pieces because
    // drawPrivacyItem() keeps it as their running total.
    m_privacyEffectCache.clear();
    m_privacyPieces.clear();
    m_privacyPieceBytes = 0;
    m_processedImageIsValid = true;
    m_processingInFlightGeneration.reset();
    update();
}

// Call this after the image, adjustments and markup have their new values: it reads them to decide
// which effects can stay. Raising the generation also makes running instant alpha jobs stale and
// outdates the kept preview.
void ZoomableImageView::invalidateProcessedImage()
{
    ++m_processingGeneration;
    m_processedImageIsValid = false;
    m_processedImage.reset();
    // Effects made from the unadjusted image stay right while it is what will be shown, so undoing
    // a brush stroke on a large image does not filter it all again.
    const bool showsImageItself
        = m_state.imageAdjustments.isNeutral() && ImageComposition::instantAlphaSeeds(m_state.markupItems).isEmpty();
    int reusable = 0;
    for (MarkupItemKind kind : {MarkupItemKind::mosaic, MarkupItemKind::blur})
        reusable += showsImageItself && m_privacyEffectCache.contains(kind, m_image) ? 1 : 0;
    // The cache is kept only if all its entries belong to the image as shown. With two entries of
    // which one matches, 1 differs from 2 and everything is dropped.
    if (reusable == 0 || reusable != m_privacyEffectCache.count()) {
        m_privacyEffectCache.clear();
        m_privacyPieces.clear();
        m_privacyPieceBytes = 0;
        // Their levels would keep the old effects alive.
        m_mosaicPyramid.reset({});
        m_blurPyramid.reset({});
    }
    update();
}

// Makes the result on the calling thread without waiting for a pool job, and does not use the
// adjustment preview. The result is stored as the processed image, so later draws can use it too.
QImage ZoomableImageView::processedCGImageForSaving()
{
    if (m_processedImageIsValid && m_processedImage)
        return *m_processedImage;
    if (m_image.isNull())
        return {};
    const QImage adjusted = adjustedImage();
    if (adjusted.isNull())
        return {};
    const QImage processed = ImageComposition::inSpaceOf(
        ImageComposition::removingInstantAlpha(adjusted, imageNominalSize(), m_state.markupItems), m_image);
    if (processed.isNull())
        return {};
    m_processedImage = processed;
    m_processedImageIsValid = true;
    return processed;
}

QImage ZoomableImageView::composedCGImage(const QImage& processed)
{
    if (m_image.isNull())
        return {};
    // The screen may have left the cache set for a reduced preview.
    m_privacyEffectCache.setParameters({});
    // The default parameters must be in place before composing. Effects scaled for a preview of
    // half the width would have half the blur radius and mosaic cell size, too fine for the full
    // bitmap. The next draw sets its own parameters again if they differ.
    return ImageComposition::composedImage(ImageComposition::inSpaceOf(processed, m_image), imageNominalSize(),
                                           m_state.markupItems, m_privacyEffectCache);
}

QImage ZoomableImageView::imageApplyingQuarterTurns(const QImage& image) const
{
    return RasterEffects::imageApplyingQuarterTurns(image, m_state.quarterTurns);
}

QImage ZoomableImageView::imageByMirroring(const QImage& image, bool horizontally, bool vertically)
{
    return RasterEffects::imageByMirroring(image, horizontally, vertically);
}

bool ZoomableImageView::resizeImage(int pixelWidth, int pixelHeight)
{
    if (pixelWidth <= 0 || pixelHeight <= 0 || m_image.isNull())
        return false;
    // The markup has to be flattened into the pixels first, because adoptImage() empties the item
    // list. Each failure returns before an undo step is recorded or the image is replaced.
    const QImage baked = ImageCanvasOperations::flattenedImage(*this);
    if (baked.isNull())
        return false;
    const QImage resized = RasterEffects::imageByResampling(baked, QSize(pixelWidth, pixelHeight));
    if (resized.isNull())
        return false;
    // Undone, the resize brings back the image and the edits it baked in.
    recordUndoStep(snapshot(true));
    adoptImage(resized, true, false);
    notifyMarkupChanged();
    return true;
}

// Crops to the bounding box of the selection and, if asked, clears what lies outside an ellipse or
// freehand outline. Every return of false comes before the undo step, with the image and markup
// still as they were.
bool ZoomableImageView::cropToAreaSelection(bool clearOutside)
{
    if (m_image.isNull())
        return false;
    QPainterPath outline;
    if (m_selectionRect) {
        if (m_selectionTool == MarkupTool::ellipticalSelection)
            outline.addEllipse(*m_selectionRect);
        else
            outline.addRect(*m_selectionRect);
    } else if (m_selectionPath.size() > 2) {
        outline.addPolygon(QPolygonF(m_selectionPath));
        outline.closeSubpath();
    } else {
        return false;
    }
    const QSizeF nominal = imageNominalSize();
    const QTransform toPixels = ImageComposition::pixelMapping(m_image.size(), nominal);
    const QRectF mapped = toPixels.mapRect(outline.boundingRect());
    // Each edge goes to the nearest pixel boundary, and the corner passed to QRect is inclusive,
    // hence the -1. Edges at 10.4 and 20.6 become 10 and 21, which selects pixels 10 to 20, a
    // width of 11. A selection too thin to reach a second boundary comes out empty.
    const QRect pixels = QRect(QPoint(int(std::lround(mapped.left())), int(std::lround(mapped.top()))),
                               QPoint(int(std::lround(mapped.right())) - 1, int(std::lround(mapped.bottom())) - 1))
                             .intersected(m_image.rect());
    if (pixels.isEmpty())
        return false;
    // The crop keeps the adjustments and removed colours as they look: they are baked into the
    // pixels, as every raster edit does, since the colours sampled may lie outside the crop.
    const QImage processed = processedCGImageForSaving();
    if (processed.isNull())
        return false;
    QImage cropped = processed.copy(pixels);
    if (cropped.isNull())
        return false;
    const bool rectangular = m_selectionRect && m_selectionTool != MarkupTool::ellipticalSelection;
    if (clearOutside && !rectangular) {
        // Clearing needs an alpha channel, which the processed bitmap may lack.
        cropped = cropped.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage coverage(cropped.size(), QImage::Format_ARGB32_Premultiplied);
        coverage.fill(Qt::transparent);
        {
            // The inner scope ends this painter before its bitmap is drawn by the next one.
            QPainter mask(&coverage);
            mask.setRenderHint(QPainter::Antialiasing);
            mask.fillPath(QTransform::fromTranslate(-pixels.left(), -pixels.top()).map(toPixels.map(outline)), Qt::black);
        }
        QPainter keep(&cropped);
        // Multiplies what is there by the alpha of the coverage: opaque coverage keeps a pixel,
        // none clears it, and an antialiased edge of one half leaves it half as opaque.
        keep.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        keep.drawImage(0, 0, coverage);
    }
    cropped = ImageComposition::inSpaceOf(cropped, m_image);
    cropped.setDevicePixelRatio(m_image.devicePixelRatio());

    recordUndoStep(snapshot(true));
    // Image space is centred on the image: what stays moves by the crop's centre.
    const QPointF centre = toPixels.inverted().map(QRectF(pixels).center());
    QList<MarkupItem> kept;
    for (MarkupItem item : std::as_const(m_state.markupItems)) {
        // This removal is already in the cropped pixels, and its sample point may now lie outside
        // them.
        if (item.kind == MarkupItemKind::backgroundRemoval)
            continue;
        // For a 400 by 300 image at one pixel per unit, cropping to the right half puts the centre
        // at (100, 0), so a point at (120, 10) moves to (20, 10).
        for (QPointF& point : item.points)
            point -= centre;
        kept.append(std::move(item));
    }
    clearMarkupItemSelection();
    clearAreaSelection();
    m_activeItemIndex.reset();
    m_state.markupItems = kept;
    m_image = cropped;
    m_hasRasterEdits = true;
    // The adjustments are baked into the crop; left in place they would be applied a second time.
    m_state.imageAdjustments = ImageAdjustments();
    m_previewingAdjustments = false;
    m_previewTimer.stop();
    m_adjustmentPreview.clear();
    invalidateProcessedImage();
    m_state.fitsWindow = true;
    recomputeFit();
    notifyMarkupChanged();
    return true;
}

// The saved bitmap becomes the new starting point, with no raster edits pending and no undo back
// past the save.
void ZoomableImageView::commitSavedImage(const QImage& saved)
{
    adoptImage(saved, false, true);
}

// Replaces the image and resets turns, mirroring, markup and adjustments, so the bitmap must
// already contain whatever should survive. It records no undo step itself: a caller that wants one
// takes its snapshot first and passes false for forgetHistory, as resizeImage() does.
void ZoomableImageView::adoptImage(QImage image, bool hasRasterEdits, bool forgetHistory)
{
    // The nominal size of an adopted bitmap is its pixel size.
    image.setDevicePixelRatio(1);
    m_image = image;
    m_state.quarterTurns = 0;
    m_state.isMirroredHorizontally = false;
    m_state.isMirroredVertically = false;
    clearMarkupItemSelection();
    clearAreaSelection();
    m_activeItemIndex.reset();
    m_state.markupItems.clear();
    if (forgetHistory) {
        m_markupUndoStack.clear();
        m_markupRedoStack.clear();
    }
    m_state.imageAdjustments = ImageAdjustments();
    m_previewingAdjustments = false;
    m_previewTimer.stop();
    m_adjustmentPreview.clear();
    m_hasRasterEdits = hasRasterEdits;
    invalidateProcessedImage();
    m_state.fitsWindow = true;
    recomputeFit();
}

} // namespace quillet
