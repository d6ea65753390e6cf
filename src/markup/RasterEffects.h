// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pixel work of the image canvas as pure functions on bitmaps: colour controls, instant
// alpha, the mosaic and blur privacy effects with their brush masks, quarter turns, mirroring
// and resampling. Safe on any thread; they touch no canvas state.
//
// Bitmaps made here are 8-bit RGBA with premultiplied alpha in sRGB, at the pixel size of their
// source unless stated: QImage::Format_ARGB32_Premultiplied when the input is in the ARGB32
// family (the painter's own order), else Format_RGBA8888_Premultiplied; any input format is
// accepted. Seeds and brush points are in image space (origin at the centre, y down, nominal
// units) and map to pixels with the per-axis factors pixel width ÷ nominal width and pixel
// height ÷ nominal height. A null QImage means the result
// could not be made (out of memory, or a size that is empty or past maximumPixelCount).

#include "imageio/ImageLimits.h"
#include "markup/ImageAdjustments.h"
#include "markup/MarkupItem.h"
#include "markup/MarkupItemKind.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QSizeF>

namespace quillet {

class PrivacyEffectCache;

struct PrivacyEffectParameters {
    double blurRadius = 12; // Gaussian sigma, source pixels
    int mosaicCellSize = 18; // source pixels

    bool operator==(const PrivacyEffectParameters&) const = default;
};

namespace RasterEffects {

using ImageLimits::maximumPixelCount;
constexpr double minimumPrivacyBrushSize = 8;

// Colour controls, applied to straight (unpremultiplied) sRGB values in this order: saturation
// mixes each colour with its Rec. 709 luminance grey, brightness is added, contrast scales about
// mid-grey; the result is clamped once at the end. Neutral adjustments return `image` itself;
// non-finite ones too.
QImage imageByApplyingAdjustments(const QImage& image, const ImageAdjustments& adjustments);

// Instant alpha: every pixel (connected to a seed or not) within squared RGB distance 4623 of a
// seed's colour becomes fully transparent, its colour bytes cleared with it. Colours are compared
// as premultiplied bytes; every seed's colour is read before any pixel changes. A seed outside the
// bitmap samples the nearest edge pixel; non-finite seeds are ignored. An empty bitmap or nominal
// size returns `image` unchanged.
QImage imageByRemovingColors(const QImage& image, QSizeF imageSize, const QList<QPointF>& seeds);

// The whole bitmap with the effect of a mosaic or blur item: a Gaussian blur of sigma blurRadius
// (its kernel cut where it falls below a tenth of its peak, about 2.1 sigma) on premultiplied
// pixels with edges extended by repetition, so no dark rim; or square cells of
// mosaicCellSize pixels anchored at the top-left corner, each the colour of the pixel at its
// centre (clamped into the bitmap for partial cells). Other kinds, or a failure, give null.
QImage imageByApplyingPrivacyEffect(const QImage& image, MarkupItemKind kind,
                                    const PrivacyEffectParameters& parameters = {});

// A Format_Alpha8 coverage plane blurred with a Gaussian of sigma pixels (integer precision,
// edges extended); null when the blur fails.
QImage coverageByBlurring(const QImage& coverage, double sigma);

// Brush diameter and feather radius of a privacy item in pixels of a bitmap of pixelSize.
double privacyBrushDiameter(const MarkupItem& item, QSize pixelSize, QSizeF imageSize);
double privacyFeatherRadius(const MarkupItem& item, QSize pixelSize, QSizeF imageSize);

// The brush coverage of a mosaic or blur item as a QImage::Format_Alpha8 bitmap of pixelSize:
// a round dab for one point, else the polyline stroked with round caps and joins; antialiased but
// hard at softness 0, else blurred with the feather radius as sigma (nothing outside the bitmap
// contributes). Null for an item without points or a failure.
QImage privacyBrushMask(const MarkupItem& item, QSize pixelSize, QSizeF imageSize);

// The pixel rectangle outside which the item's mask is empty (clipped to the bitmap).
QRect privacyBrushBounds(const MarkupItem& item, QSize pixelSize, QSizeF imageSize);

// Draws `effect` over `target` (source-over) with each pixel's coverage taken from `mask`,
// inside `bounds` only. All three share one pixel size; target is made premultiplied.
// False, with target unchanged, when the sizes differ or memory runs out.
bool drawThroughMask(QImage& target, const QImage& effect, const QImage& mask, QRect bounds);

// The part of `effect` inside `bounds` with each pixel scaled by the mask's coverage, ready to be
// drawn source-over at bounds.topLeft() in any painter transform (the canvas's turned view).
// Null when the sizes differ, bounds lie outside the bitmap or memory runs out.
QImage effectThroughMask(const QImage& effect, const QImage& mask, QRect bounds);

// Burns every mosaic and blur item with points, in list order, into `target`, the effect of each
// kind taken from `cache` for `source` (made on a miss). False when an effect or a mask cannot be
// made; target may then be partly drawn. No privacy items succeed at once.
bool drawPrivacyEffects(QImage& target, const QImage& source, const QList<MarkupItem>& items,
                        QSizeF imageSize, PrivacyEffectCache& cache);

// Turns by quarterTurns × 90° clockwise (any integer, taken mod 4); 0 returns `image` itself.
QImage imageApplyingQuarterTurns(const QImage& image, int quarterTurns);

// Flips left-right and/or top-bottom; neither returns `image` itself.
QImage imageByMirroring(const QImage& image, bool horizontally, bool vertically);

// Resamples to exactly pixelSize with area averaging when shrinking and bilinear filtering when
// enlarging, on premultiplied pixels. Null for an empty or oversized target.
QImage imageByResampling(const QImage& image, QSize pixelSize);

// Whether any pixel is less than opaque; false at once for a format without alpha.
bool hasTransparentPixels(const QImage& image);

// The largest size with the image's aspect ratio that fits in `bounds`, never larger than the
// image itself and at least 1 × 1.
QSize sizeFittingWithin(QSize imageSize, QSize bounds);

} // namespace RasterEffects
} // namespace quillet
