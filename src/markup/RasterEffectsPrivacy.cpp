// SPDX-License-Identifier: GPL-3.0-or-later
// The privacy effects and their brush masks; the libvips pipelines behind them come from the
// codec module, and without it the effects give null results.
#include "markup/PrivacyEffectCache.h"
#include "markup/RasterEffects.h"
#include "markup/RasterEffectsSupport.h"
#include "imageio/CodecModule.h"
#include "imageio/VipsEffects.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QThread>


#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace quillet::RasterEffects {

using namespace RasterEffectsSupport;

namespace {

// Makes the blurred or pixellated bitmap, paints the brush strokes as a coverage plane, and
// combines the two over a target. drawPrivacyEffects() runs the whole path for each item: bounds,
// effect from the cache, mask, then drawThroughMask(). Points and brush sizes are mapped from
// image space to pixels by the same helpers for mask and bounds, so the two agree. A missing
// effects table shows up as a null image or false, and callers pass that on as failure.
const VipsEffectsTable* vipsEffects()
{
    return codecModule().table<VipsEffectsTable>(vipsEffectsEntry);
}


// Expects four bytes per pixel with alpha in the last. The flag only lets other bands stop early,
// so relaxed ordering is enough; the answer is read after the bands are done.
bool isOpaque(const QImage& rgba)
{
    std::atomic<bool> opaque{true};
    const int width = rgba.width();
    forEachRowBand(rgba.height(), width, [&](int first, int end) {
        for (int y = first; y < end && opaque.load(std::memory_order_relaxed); ++y) {
            const uint8_t* p = rgba.constScanLine(y);
            uint8_t all = 255;
            for (int x = 3; x < width * 4; x += 4)
                all &= p[x];
            if (all != 255)
                opaque.store(false, std::memory_order_relaxed);
        }
    });
    return opaque.load();
}

// The integer convolution of libvips can be a level or two off. A blurred opaque image must stay
// opaque, and premultiplied colour may never exceed its alpha.
void repairBlurredPixels(QImage& blurred, bool sourceIsOpaque)
{
    const int width = blurred.width();
    forEachRowBand(blurred.height(), width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            uint8_t* p = blurred.scanLine(y);
            for (int x = 0; x < width * 4; x += 4) {
                // The alpha is settled first because the colour bytes are limited to it: a colour
                // of 130 over alpha 128 becomes 128. For an opaque source the limit is 255 and
                // only the alpha byte can change.
                const uint8_t a = sourceIsOpaque ? 255 : p[x + 3];
                p[x] = std::min(p[x], a);
                p[x + 1] = std::min(p[x + 1], a);
                p[x + 2] = std::min(p[x + 2], a);
                p[x + 3] = a;
            }
        }
    });
}

// Opacity is taken from the source, since the blurred copy may already have lost a level of alpha.
QImage blurred(const QImage& rgba, double sigma)
{
    const VipsEffectsTable* effects = vipsEffects();
    QImage image = effects ? effects->blurred(rgba, sigma) : QImage();
    if (!image.isNull())
        repairBlurredPixels(image, isOpaque(rgba));
    return image;
}

// Needs no repair pass, unlike blurred(): a cell takes the colour of one existing pixel instead of
// a computed average.
QImage pixellated(const QImage& rgba, int cell)
{
    const VipsEffectsTable* effects = vipsEffects();
    return effects ? effects->pixellated(rgba, cell) : QImage();
}

// A round brush has one diameter, so the larger axis factor is used when the two differ: 2000 ×
// 1000 pixels over a nominal 1000 × 1000 gives 2. The negated comparisons also catch NaN, and an
// unusable nominal size counts as scale 1.
double pixelScale(QSize pixelSize, QSizeF imageSize)
{
    if (!(imageSize.width() > 0) || !(imageSize.height() > 0))
        return 1;
    return std::max(pixelSize.width() / imageSize.width(), pixelSize.height() / imageSize.height());
}

// A size below the minimum, or one that is not finite, becomes the minimum, so the diameter can
// never be zero or NaN here.
double brushSize(const MarkupItem& item)
{
    const double size = item.style.privacyBrushSize;
    return std::isfinite(size) ? std::max(size, minimumPrivacyBrushSize) : minimumPrivacyBrushSize;
}

// Moves the origin from the centre to the top-left corner and scales each axis by itself. Points
// outside the bitmap are kept, since a stroke between them may still cross it; non-finite ones are
// dropped. An unusable nominal size gives an empty list, which callers treat as an item without
// points.
QList<QPointF> mappedPoints(const MarkupItem& item, QSize pixelSize, QSizeF imageSize)
{
    QList<QPointF> mapped;
    if (!(imageSize.width() > 0) || !(imageSize.height() > 0))
        return mapped;
    const double sx = pixelSize.width() / imageSize.width();
    const double sy = pixelSize.height() / imageSize.height();
    for (const QPointF& p : item.points) {
        if (std::isfinite(p.x()) && std::isfinite(p.y()))
            mapped.append({pixelSize.width() / 2.0 + sx * p.x(), pixelSize.height() / 2.0 + sy * p.y()});
    }
    return mapped;
}

// How far beyond the hard edge a feathered mask reaches.
int featherReach(double feather)
{
    // A feather radius of 6 reaches ceil(21) + 1 = 22 pixels. privacyBrushBounds() and feather()
    // both use this figure, so the region handed over has room for the whole soft edge.
    return feather > 0 ? int(std::ceil(3.5 * feather)) + 1 : 0;
}

// Changes the mask in place, within the region.
bool feather(QImage& mask, QRect region, double radius)
{
    const VipsEffectsTable* effects = vipsEffects();
    return effects && effects->feathered(mask, region, radius, featherReach(radius));
}

bool fitsLimit(QSize size)
{
    // Widened before multiplying: 100000 × 100000 does not fit in 32 bits.
    return size.width() > 0 && size.height() > 0
        && qint64(size.width()) * size.height() <= maximumPixelCount;
}

} // namespace

QImage imageByApplyingPrivacyEffect(const QImage& image, MarkupItemKind kind,
                                    const PrivacyEffectParameters& parameters)
{
    if (!isPrivacyKind(kind) || image.isNull() || !fitsLimit(image.size()))
        return {};
    const QImage rgba = premultiplied(image);
    if (rgba.isNull())
        return {};
    if (kind == MarkupItemKind::blur) {
        const double sigma = parameters.blurRadius;
        // No blur to apply is not a failure: the converted source comes back as the effect, and
        // null stays reserved for errors.
        if (!std::isfinite(sigma) || sigma <= 0)
            return rgba;
        return blurred(rgba, sigma);
    }
    // Cells of one pixel would reproduce the image, so the filter is skipped.
    if (parameters.mosaicCellSize <= 1)
        return rgba;
    return pixellated(rgba, parameters.mosaicCellSize);
}

QImage coverageByBlurring(const QImage& coverage, double sigma)
{
    if (coverage.format() != QImage::Format_Alpha8 || coverage.isNull())
        return {};
    const VipsEffectsTable* effects = vipsEffects();
    return effects ? effects->blurredCoverage(coverage, sigma) : QImage();
}

// The minimum applies in nominal units, before scaling: at scale 2 a size of 20 gives 40 pixels,
// and a size of 3 is raised to 8 and gives 16.
double privacyBrushDiameter(const MarkupItem& item, QSize pixelSize, QSizeF imageSize)
{
    return pixelScale(pixelSize, imageSize) * brushSize(item);
}

double privacyFeatherRadius(const MarkupItem& item, QSize pixelSize, QSizeF imageSize)
{
    const double softness = item.style.privacyEdgeSoftness;
    if (!std::isfinite(softness) || softness <= 0)
        return 0;
    // Softness 0.5 on a 40 pixel brush gives a radius of 5.
    return privacyBrushDiameter(item, pixelSize, imageSize) * softness / 4;
}

QRect privacyBrushBounds(const MarkupItem& item, QSize pixelSize, QSizeF imageSize)
{
    const QList<QPointF> points = mappedPoints(item, pixelSize, imageSize);
    if (points.isEmpty() || pixelSize.isEmpty())
        return {};
    // The box around the points also holds the segments between them, so widening it by the
    // brush's reach covers caps and joins too.
    double left = points.first().x(), right = left;
    double top = points.first().y(), bottom = top;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    // Antialiasing reaches a pixel past the shape.
    const double reach = privacyBrushDiameter(item, pixelSize, imageSize) / 2 + 2
        + featherReach(privacyFeatherRadius(item, pixelSize, imageSize));
    const QRect bitmap(QPoint(0, 0), pixelSize);
    // Clamped as doubles, because a far-away point would not fit an int. The limits lie just
    // outside the bitmap: a stroke wholly to the left ends up on column -1, one wholly to the
    // right on column width, and the intersection is then empty. For a point at x = 50 with
    // diameter 40 and feather 5 the reach is 20 + 2 + 19 = 41, giving columns 9 to 91.
    const double clampedLeft = std::clamp(std::floor(left - reach), -1.0, double(pixelSize.width()));
    const double clampedTop = std::clamp(std::floor(top - reach), -1.0, double(pixelSize.height()));
    const double clampedRight = std::clamp(std::ceil(right + reach), -1.0, double(pixelSize.width()));
    const double clampedBottom = std::clamp(std::ceil(bottom + reach), -1.0, double(pixelSize.height()));
    return QRect(QPoint(int(clampedLeft), int(clampedTop)), QPoint(int(clampedRight), int(clampedBottom)))
        .intersected(bitmap);
}

QImage privacyBrushMask(const MarkupItem& item, QSize pixelSize, QSizeF imageSize)
{
    const QList<QPointF> points = mappedPoints(item, pixelSize, imageSize);
    if (points.isEmpty() || !fitsLimit(pixelSize))
        return {};
    QImage mask(pixelSize, QImage::Format_Alpha8);
    if (mask.isNull())
        return {};
    // A new QImage has undefined contents, and painting touches only the stroke.
    mask.fill(0);
    const double diameter = privacyBrushDiameter(item, pixelSize, imageSize);
    {
        // The block ends the painter before the mask is feathered or returned.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        // A single point has no line to stroke, so it is drawn as a disc as wide as the stroke
        // would be.
        if (points.size() == 1) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawEllipse(points.first(), diameter / 2, diameter / 2);
        } else {
            painter.setPen(QPen(Qt::white, diameter, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            QPainterPath path(points.first());
            for (qsizetype i = 1; i < points.size(); ++i)
                path.lineTo(points[i]);
            painter.drawPath(path);
        }
    }
    const double radius = privacyFeatherRadius(item, pixelSize, imageSize);
    if (radius <= 0)
        return mask;
    const QRect region = privacyBrushBounds(item, pixelSize, imageSize);
    // The stroke misses the bitmap, so there is nothing to feather.
    if (region.isEmpty())
        return mask;
    // The hard mask is not used as a substitute; null makes drawPrivacyEffects() report the
    // failure.
    if (!feather(mask, region, radius))
        return {};
    return mask;
}

// Composes into a separate destination and assigns it to target at the very end, which is what
// keeps target unchanged on failure. An empty area counts as success, with nothing to draw.
bool drawThroughMask(QImage& target, const QImage& effect, const QImage& mask, QRect bounds)
{
    if (target.size() != effect.size() || target.size() != mask.size())
        return false;
    const QRect area = bounds.intersected(QRect(QPoint(0, 0), target.size()));
    if (area.isEmpty())
        return true;
    const QImage coverage = mask.format() == QImage::Format_Alpha8 ? mask
                                                                   : mask.convertToFormat(QImage::Format_Alpha8);
    QImage destination = premultiplied(target);
    // Sharing the destination's format puts the same channel at the same byte, so the blend below
    // need not know the order.
    const QImage source = inFormat(effect, destination.format());
    if (coverage.isNull() || source.isNull() || destination.isNull())
        return false;
    // Detach once here: the bands below must not each take their own copy.
    if (!destination.bits())
        return false;
    const int left = area.left();
    const int width = area.width();
    forEachRowBand(area.height(), width, [&](int first, int end) {
        for (int row = first; row < end; ++row) {
            const int y = area.top() + row;
            const uint8_t* m = coverage.constScanLine(y) + left;
            const uint8_t* e = source.constScanLine(y) + left * 4;
            uint8_t* d = destination.scanLine(y) + left * 4;
            for (int x = 0; x < width; ++x, e += 4, d += 4) {
                const uint32_t c = m[x];
                if (c == 0)
                    continue;
                // Coverage scales the effect's alpha, and the target keeps the rest. An opaque
                // effect of 100 over 200 at coverage 128 has ea = 128 and keep = 127, giving about
                // 50 + 100 = 150. The limits at 255 catch sums that rounding pushes over.
                const uint32_t ea = premultiply(e[3], c);
                const uint32_t keep = 255 - ea;
                for (int i = 0; i < 3; ++i)
                    d[i] = uint8_t(std::min<uint32_t>(255, premultiply(e[i], c) + premultiply(d[i], keep)));
                d[3] = uint8_t(std::min<uint32_t>(255, ea + premultiply(d[3], keep)));
            }
        }
    });
    target = destination;
    return true;
}

QImage effectThroughMask(const QImage& effect, const QImage& mask, QRect bounds)
{
    if (effect.size() != mask.size())
        return {};
    const QRect area = bounds.intersected(QRect(QPoint(0, 0), effect.size()));
    if (area.isEmpty())
        return {};
    const QImage coverage = mask.format() == QImage::Format_Alpha8 ? mask
                                                                   : mask.convertToFormat(QImage::Format_Alpha8);
    const QImage source = premultiplied(effect);
    if (coverage.isNull() || source.isNull())
        return {};
    QImage piece(area.size(), source.format());
    if (piece.isNull())
        return {};
    const int left = area.left();
    const int width = area.width();
    forEachRowBand(area.height(), width, [&](int first, int end) {
        for (int row = first; row < end; ++row) {
            // The mask and effect are read at the area's place in the bitmap, while the piece
            // starts at its own row 0.
            const uint8_t* m = coverage.constScanLine(area.top() + row) + left;
            const uint8_t* e = source.constScanLine(area.top() + row) + left * 4;
            uint8_t* out = piece.scanLine(row);
            // The four bytes of a pixel share one coverage byte, hence x / 4. Scaling alpha along
            // with the colour keeps the piece premultiplied.
            for (int x = 0; x < width * 4; ++x)
                out[x] = premultiply(e[x], m[x / 4]);
        }
    });
    return piece;
}

// Effects are made from source, not from what has been drawn so far, so overlapping strokes do not
// blur or pixellate each other's output. Source and target need the same pixel size, or
// drawThroughMask() refuses.
bool drawPrivacyEffects(QImage& target, const QImage& source, const QList<MarkupItem>& items,
                        QSizeF imageSize, PrivacyEffectCache& cache)
{
    for (const MarkupItem& item : items) {
        if (!isPrivacyKind(item.kind))
            continue;
        // Checked before the effect is requested, so an item off the bitmap costs no filter pass.
        // This also skips items without points, whose null mask would otherwise count as a
        // failure.
        const QRect bounds = privacyBrushBounds(item, target.size(), imageSize);
        if (bounds.isEmpty())
            continue;
        const QImage effect = cache.effect(item.kind, source);
        if (effect.isNull())
            return false;
        const QImage mask = privacyBrushMask(item, target.size(), imageSize);
        if (mask.isNull())
            return false;
        if (!drawThroughMask(target, effect, mask, bounds))
            return false;
    }
    return true;
}

} // namespace quillet::RasterEffects
