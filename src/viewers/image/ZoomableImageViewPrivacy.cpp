// SPDX-License-Identifier: GPL-3.0-or-later
// The mosaic and blur brushes on screen: each item shows the whole-image effect of its kind from
// the privacy effect cache, through its brush. Only the part near the screen is drawn, from the
// downscaled copy of the effect that matches the zoom, and each item's masked piece is kept until
// the item, the zoom level or the exposed part changes.
#include "viewers/image/ZoomableImageView.h"

#include "markup/RasterEffects.h"
#include "platform/BackgroundWork.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <cmath>

namespace quillet {

namespace {
// Masked pieces are kept while they fit; beyond this they are made per draw.
constexpr qsizetype privacyPieceBudget = 64 * 1024 * 1024;

double brushSize(const MarkupItem& item)
{
    const double size = item.style.privacyBrushSize;
    return std::isfinite(size) ? std::max(size, RasterEffects::minimumPrivacyBrushSize)
                               : RasterEffects::minimumPrivacyBrushSize;
}

bool isFeathered(const MarkupItem& item)
{
    const double softness = item.style.privacyEdgeSoftness;
    return std::isfinite(softness) && softness > 0;
}

// Bitmaps up to this size get their effect at once; larger ones on the pool.
constexpr qint64 largestEffectMadeWhilePainting = 1'000'000;

// The brush outline in the canvas context, where image point p lies at p × scale.
QPainterPath brushShape(const MarkupItem& item, double scale)
{
    const double diameter = brushSize(item) * scale;
    QPainterPath shape;
    if (item.points.size() == 1) {
        shape.addEllipse(item.points.first() * scale, diameter / 2, diameter / 2);
        return shape;
    }
    QPainterPath line(item.points.first() * scale);
    for (qsizetype i = 1; i < item.points.size(); ++i)
        line.lineTo(item.points[i] * scale);
    QPainterPathStroker stroker;
    stroker.setWidth(diameter);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    shape = stroker.createStroke(line);
    shape.setFillRule(Qt::WindingFill);
    return shape;
}

// Where a stroke will hide the image, while its effect is still being made.
void drawBrushOutline(QPainter& painter, const MarkupItem& item, double scale)
{
    painter.save();
    painter.setBrush(QColor(255, 255, 255, 60));
    QPen pen(QColor(0, 0, 0, 160), 1);
    pen.setCosmetic(true);
    pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    painter.drawPath(brushShape(item, scale));
    painter.restore();
}

// The brush mask of `item` over `region` of a bitmap of `pixelSize` only: the same item moved and
// measured against a nominal size that keeps its pixel scale.
QImage maskOverRegion(const MarkupItem& item, QSize pixelSize, QSizeF nominal, QRect region)
{
    const double kx = pixelSize.width() / nominal.width();
    const double ky = pixelSize.height() / nominal.height();
    const QPointF shift((pixelSize.width() / 2.0 - region.left() - region.width() / 2.0) / kx,
                        (pixelSize.height() / 2.0 - region.top() - region.height() / 2.0) / ky);
    MarkupItem local = item;
    for (QPointF& p : local.points)
        p += shift;
    return RasterEffects::privacyBrushMask(local, region.size(),
                                           QSizeF(region.width() / kx, region.height() / ky));
}
} // namespace

void ZoomableImageView::drawPrivacyEffects(QPainter& painter, const QImage& display, QRectF visible)
{
    if (m_privacyPieces.size() > size_t(m_state.markupItems.size())) {
        m_privacyPieces.resize(size_t(m_state.markupItems.size()));
        m_privacyPieceBytes = 0;
        for (const PrivacyPiece& piece : m_privacyPieces)
            m_privacyPieceBytes += piece.image.sizeInBytes();
    }
    if (display.isNull() || m_image.isNull())
        return;
    // The preview is smaller than the image: its effect keeps the look of the full-size one.
    const double reduction = double(display.width()) / m_image.width();
    const PrivacyEffectParameters full;
    const PrivacyEffectParameters parameters{full.blurRadius * reduction,
                                             std::max(2, int(std::lround(full.mosaicCellSize * reduction)))};
    if (!(m_privacyEffectCache.parameters() == parameters))
        m_privacyEffectCache.setParameters(parameters);

    const double ratio = devicePixelsPerSourcePixel(display);
    for (qsizetype i = 0; i < m_state.markupItems.size(); ++i) {
        const MarkupItem& item = m_state.markupItems[i];
        if (!isPrivacyKind(item.kind) || item.points.isEmpty())
            continue;
        QImage effect;
        if (std::optional<QImage> cached = m_privacyEffectCache.cached(item.kind, display)) {
            effect = *std::move(cached);
        } else if (qint64(display.width()) * display.height() <= largestEffectMadeWhilePainting) {
            effect = m_privacyEffectCache.effect(item.kind, display);
        } else {
            // Made on the pool; until then the stroke shows where it will hide the image.
            startPrivacyEffect(item.kind, display, parameters);
            drawBrushOutline(painter, item, m_state.scale);
            continue;
        }
        if (effect.isNull())
            continue;
        const PyramidSlot slot = item.kind == MarkupItemKind::mosaic ? PyramidSlot::mosaic : PyramidSlot::blur;
        rebuildPyramidIfNeeded(slot, effect);
        drawPrivacyItem(painter, item, i, pyramid(slot).levelFor(ratio), visible);
    }
}

void ZoomableImageView::startPrivacyEffect(MarkupItemKind kind, const QImage& source,
                                           const PrivacyEffectParameters& parameters)
{
    const auto running = m_privacyEffectJobs.find(kind);
    if (running != m_privacyEffectJobs.end() && running->second.sourceKey == source.cacheKey()
        && running->second.parameters == parameters) {
        return;
    }
    m_privacyEffectJobs[kind] = PrivacyEffectJob{source.cacheKey(), parameters};
    BackgroundWork::run(
        this, [kind, source, parameters] { return RasterEffects::imageByApplyingPrivacyEffect(source, kind, parameters); },
        [kind, source, parameters](ZoomableImageView* view, const QImage& effect) {
            const auto job = view->m_privacyEffectJobs.find(kind);
            // A newer job for this kind, or an image or zoom that changed meanwhile: dropped.
            if (job == view->m_privacyEffectJobs.end() || job->second.sourceKey != source.cacheKey()
                || !(job->second.parameters == parameters)) {
                return;
            }
            view->m_privacyEffectJobs.erase(job);
            view->m_privacyEffectCache.store(kind, source, parameters, effect);
            view->update();
        });
}

void ZoomableImageView::drawPrivacyItem(QPainter& painter, const MarkupItem& item, qsizetype index,
                                        const QImage& level, QRectF visible)
{
    const QSizeF nominal = imageNominalSize();
    const QSize pixels = level.size();
    if (pixels.isEmpty() || nominal.isEmpty() || m_state.scale <= 0)
        return;
    // Level pixels to the canvas context and back.
    const double kx = nominal.width() * m_state.scale / pixels.width();
    const double ky = nominal.height() * m_state.scale / pixels.height();
    const QPointF origin(-nominal.width() * m_state.scale / 2, -nominal.height() * m_state.scale / 2);
    const auto toContext = [&](QRect r) {
        return QRectF(origin.x() + r.left() * kx, origin.y() + r.top() * ky, r.width() * kx, r.height() * ky);
    };
    const QRect onScreen = QRectF((visible.left() - origin.x()) / kx, (visible.top() - origin.y()) / ky,
                                  visible.width() / kx, visible.height() / ky)
                               .toAlignedRect()
                               .adjusted(-2, -2, 2, 2);
    const QRect bounds = RasterEffects::privacyBrushBounds(item, pixels, nominal).intersected(onScreen);
    if (bounds.isEmpty())
        return;

    // A hard edge drawn from a magnified level would show its pixels: clip to the shape on screen
    // instead. Otherwise a masked piece is cheaper to keep and draw than a clip path.
    if (!isFeathered(item) && kx * devicePixelRatioF() > 2) {
        painter.save();
        painter.setClipPath(brushShape(item, m_state.scale), Qt::IntersectClip);
        painter.drawImage(toContext(bounds), level, QRectF(bounds));
        painter.restore();
        return;
    }

    if (m_privacyPieces.size() <= size_t(index))
        m_privacyPieces.resize(size_t(index) + 1);
    PrivacyPiece& cached = m_privacyPieces[size_t(index)];
    if (cached.image.isNull() || cached.levelKey != level.cacheKey() || cached.region != bounds
        || !(cached.item == item)) {
        // A feather reaches in from shape outside the drawn part: the mask takes that margin.
        const double feather = RasterEffects::privacyFeatherRadius(item, pixels, nominal);
        const int margin = int(std::ceil(4 * feather)) + 2;
        const QRect region = bounds.adjusted(-margin, -margin, margin, margin)
                                 .intersected(QRect(QPoint(0, 0), pixels));
        const QImage mask = maskOverRegion(item, pixels, nominal, region);
        if (mask.isNull())
            return;
        QImage piece = RasterEffects::effectThroughMask(level.copy(region), mask,
                                                        bounds.translated(-region.topLeft()));
        if (piece.isNull())
            return;
        m_privacyPieceBytes -= cached.image.sizeInBytes();
        if (m_privacyPieceBytes + piece.sizeInBytes() > privacyPieceBudget) {
            cached = PrivacyPiece{};
            painter.drawImage(toContext(bounds), piece);
            return;
        }
        cached = PrivacyPiece{item, level.cacheKey(), bounds, std::move(piece)};
        m_privacyPieceBytes += cached.image.sizeInBytes();
    }
    painter.drawImage(toContext(bounds), cached.image);
}

} // namespace quillet
