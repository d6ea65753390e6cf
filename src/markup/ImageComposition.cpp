// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/ImageComposition.h"

#include "markup/MarkupPainter.h"
#include "markup/PrivacyEffectCache.h"
#include "markup/RasterEffects.h"

#include <QColorSpace>
#include <QPainter>

namespace quillet::ImageComposition {

// Turns an image and its edit state into final pixels through value-in, value-out steps that share
// no state. The adjusted bitmap loses its instant-alpha colours, then takes the privacy effects
// and markup, and is turned and mirrored last. Item coordinates are centred and in nominal units,
// so the drawing step goes through one mapping onto pixels. A null bitmap at any step ends the
// chain, and the results carry the source's colour space tag.
QTransform pixelMapping(QSize pixelSize, QSizeF nominalSize)
{
    // An empty nominal side falls back to a scale of 1 instead of dividing by zero.
    const double sx = nominalSize.width() > 0 ? pixelSize.width() / nominalSize.width() : 1;
    const double sy = nominalSize.height() > 0 ? pixelSize.height() / nominalSize.height() : 1;
    QTransform mapping;
    // QTransform applies the later call first, so a point is scaled and then moved to the centre.
    // For 400 by 200 pixels at a nominal 200 by 100, the point (10, -5) becomes (20, -10) and
    // lands on pixel (220, 90).
    mapping.translate(pixelSize.width() / 2.0, pixelSize.height() / 2.0);
    mapping.scale(sx, sy);
    return mapping;
}

QList<QPointF> instantAlphaSeeds(const QList<MarkupItem>& items)
{
    QList<QPointF> seeds;
    for (const MarkupItem& item : items)
        if (item.kind == MarkupItemKind::backgroundRemoval && !item.points.isEmpty())
            seeds.append(item.points.first());
    return seeds;
}

QImage removingInstantAlpha(const QImage& adjusted, QSizeF nominalSize, const QList<MarkupItem>& items)
{
    const QList<QPointF> seeds = instantAlphaSeeds(items);
    if (seeds.isEmpty() || adjusted.isNull())
        return adjusted;
    return RasterEffects::imageByRemovingColors(adjusted, nominalSize, seeds);
}

QImage processedImage(const QImage& image, QSizeF nominalSize, const ImageAdjustments& adjustments,
                      const QList<MarkupItem>& items)
{
    if (image.isNull())
        return {};
    // Colours are removed after the adjustments, so the seeds are applied to the adjusted bitmap
    // and not to the original one.
    return inSpaceOf(removingInstantAlpha(RasterEffects::imageByApplyingAdjustments(image, adjustments), nominalSize,
                                          items),
                     image);
}

QImage composedImage(const QImage& processed, QSizeF nominalSize, const QList<MarkupItem>& items,
                     PrivacyEffectCache& cache)
{
    if (processed.isNull())
        return {};
    // Without items the bitmap goes back in its own format; the premultiplied conversion below
    // happens only when something is drawn.
    if (items.isEmpty())
        return processed;
    // Painting detaches a copy; a premultiplied bitmap needs no conversion on top of that.
    const bool premultiplied = processed.format() == QImage::Format_ARGB32_Premultiplied
        || processed.format() == QImage::Format_RGBA8888_Premultiplied;
    QImage composed = premultiplied ? processed : processed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (composed.isNull())
        return {};
    // The unpainted `processed` is passed beside the target, and the effects go in before the
    // markup so that markup lies on top of them.
    if (!RasterEffects::drawPrivacyEffects(composed, processed, items, nominalSize, cache))
        return {};
    const QTransform mapping = pixelMapping(composed.size(), nominalSize);
    // Strokes need one factor even when the axes differ; scales of 2 and 1 give 2.
    const double styleScale = std::max(mapping.m11(), mapping.m22());
    const auto drawMarkup = [&](QImage& target) {
        QPainter painter(&target);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        MarkupPainter::drawMarkup(painter, items, mapping, styleScale);
    };
    const QColorSpace space = processed.colorSpace();
    // A bitmap without a colour space is treated as sRGB, so markup can be painted straight onto
    // it.
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb)) {
        drawMarkup(composed);
        return composed;
    }
    // Markup colours are sRGB: drawn on a layer of their own, converted into the image's space,
    // then laid over it, so the image's own numbers stay as they are everywhere else.
    QImage layer(composed.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return {};
    layer.fill(Qt::transparent);
    // The tag must be set before the conversion, which needs to know the space it starts from.
    layer.setColorSpace(QColorSpace::SRgb);
    drawMarkup(layer);
    layer.convertToColorSpace(space);
    // QPainter does no colour management, so the layer has to be in the image's space by now.
    QPainter painter(&composed);
    painter.drawImage(0, 0, layer);
    painter.end();
    composed.setColorSpace(space);
    return composed;
}

QImage inSpaceOf(QImage bitmap, const QImage& source)
{
    // This changes the tag only and leaves the pixel values alone, unlike convertToColorSpace. A
    // null bitmap passes through, so callers can still test for it.
    if (!bitmap.isNull() && bitmap.colorSpace() != source.colorSpace())
        bitmap.setColorSpace(source.colorSpace());
    return bitmap;
}

QImage flattened(const QImage& image, QSizeF nominalSize, const ImageEditState& state)
{
    const QImage processed = processedImage(image, nominalSize, state.imageAdjustments, state.markupItems);
    if (processed.isNull())
        return {};
    PrivacyEffectCache cache;
    const QImage composed = composedImage(processed, nominalSize, state.markupItems, cache);
    if (composed.isNull())
        return {};
    const QImage turned = RasterEffects::imageApplyingQuarterTurns(composed, state.quarterTurns);
    if (turned.isNull())
        return {};
    return inSpaceOf(RasterEffects::imageByMirroring(turned, state.isMirroredHorizontally, state.isMirroredVertically),
                     image);
}

} // namespace quillet::ImageComposition
