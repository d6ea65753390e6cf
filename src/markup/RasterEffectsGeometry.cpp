#include "markup/RasterEffects.h"
#include "markup/RasterEffectsSupport.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace quillet::RasterEffects {

using namespace RasterEffectsSupport;

QImage imageApplyingQuarterTurns(const QImage& image, int quarterTurns)
{
    const int turns = ((quarterTurns % 4) + 4) % 4;
    if (turns == 0 || image.isNull())
        return image;
    const QImage rgba = premultiplied(image);
    if (rgba.isNull())
        return {};
    // Exact multiples of 90° take Qt's pixel-exact rotation, without resampling.
    return rgba.transformed(QTransform().rotate(90.0 * turns));
}

QImage imageByMirroring(const QImage& image, bool horizontally, bool vertically)
{
    if ((!horizontally && !vertically) || image.isNull())
        return image;
    const QImage rgba = premultiplied(image);
    if (rgba.isNull())
        return {};
    return rgba.mirrored(horizontally, vertically);
}

QImage imageByResampling(const QImage& image, QSize pixelSize)
{
    if (image.isNull() || pixelSize.width() <= 0 || pixelSize.height() <= 0
        || qint64(pixelSize.width()) * pixelSize.height() > maximumPixelCount) {
        return {};
    }
    const QImage rgba = premultiplied(image);
    if (rgba.isNull())
        return {};
    if (rgba.size() == pixelSize)
        return rgba;
    // Premultiplied, so transparent neighbours do not bleed dark into the edges.
    return rgba.scaled(pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QSize sizeFittingWithin(QSize imageSize, QSize bounds)
{
    if (imageSize.isEmpty())
        return {};
    if (bounds.isEmpty())
        return QSize(1, 1);
    if (imageSize.width() <= bounds.width() && imageSize.height() <= bounds.height())
        return imageSize;
    const double scale = std::min(double(bounds.width()) / imageSize.width(),
                                  double(bounds.height()) / imageSize.height());
    return QSize(std::max(1, int(std::lround(imageSize.width() * scale))),
                 std::max(1, int(std::lround(imageSize.height() * scale))));
}

} // namespace quillet::RasterEffects
