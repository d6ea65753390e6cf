// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The save pipeline of an image with its edits: the processed bitmap (colour controls, then
// instant alpha), the composition (privacy brushes and markup burnt in at pixel scale), then the
// quarter turns and mirroring. The canvas saves through it, and so does a file that is not on
// screen, from its remembered state, so both give the same pixels. Any thread, no shared state.

#include "markup/ImageAdjustments.h"
#include "markup/ImageEditState.h"
#include "markup/MarkupItem.h"

#include <QImage>
#include <QList>
#include <QSizeF>

namespace quillet {

class PrivacyEffectCache;

namespace ImageComposition {

// Maps image space (origin at the centre, nominal units) onto the pixels of a bitmap.
QTransform pixelMapping(QSize pixelSize, QSizeF nominalSize);

// The first point of every instant-alpha item, in list order.
QList<QPointF> instantAlphaSeeds(const QList<MarkupItem>& items);

// The already adjusted bitmap with every instant-alpha seed removed; `adjusted` itself without
// seeds.
QImage removingInstantAlpha(const QImage& adjusted, QSizeF nominalSize, const QList<MarkupItem>& items);

// The adjusted bitmap with every instant-alpha seed removed; null when it cannot be made.
QImage processedImage(const QImage& image, QSizeF nominalSize, const ImageAdjustments& adjustments,
                      const QList<MarkupItem>& items);

// The processed bitmap with privacy effects and markup drawn in; null when any effect or mask
// cannot be made. Markup is converted into the bitmap's colour space when it has one.
QImage composedImage(const QImage& processed, QSizeF nominalSize, const QList<MarkupItem>& items,
                     PrivacyEffectCache& cache);

// `bitmap` tagged with the colour space of the image it was made from (the pixel steps make new
// bitmaps in the same numbers).
QImage inSpaceOf(QImage bitmap, const QImage& source);

// processed → composed → turned → mirrored, in the colour space of `image`; null when a step fails. Placement and fit are
// ignored: they do not reach the pixels.
QImage flattened(const QImage& image, QSizeF nominalSize, const ImageEditState& state);

} // namespace ImageComposition
} // namespace quillet
