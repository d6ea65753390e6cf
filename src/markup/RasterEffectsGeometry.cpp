// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/RasterEffects.h"
#include "markup/RasterEffectsSupport.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace quillet::RasterEffects {

using namespace RasterEffectsSupport;

// Turns, mirrors and resamples bitmaps through Qt, and answers questions about their alpha and
// fitted size. The three transforms first deal with null or no-op requests, then convert with
// premultiplied() and let Qt work on that copy, passing on a failed conversion as null. The last
// two functions stand alone and make no new picture for the caller.
QImage imageApplyingQuarterTurns(const QImage& image, int quarterTurns)
{
    // The remainder keeps the sign of its operand in C++, so 4 is added: -1 becomes 3, a turn of
    // 270° clockwise, and 5 becomes 1.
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
    // The product is taken in 64 bits, as two large int sides would overflow before the
    // comparison.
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

bool hasTransparentPixels(const QImage& image)
{
    if (image.isNull() || !image.hasAlphaChannel())
        return false;
    // In these four the alpha byte is the top one of each pixel's word.
    const bool wordAlpha = Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        && (image.format() == QImage::Format_RGBA8888 || image.format() == QImage::Format_RGBA8888_Premultiplied);
    const bool argb = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
    // Other formats are converted so that the mask below finds alpha in the top byte.
    const QImage words = argb || wordAlpha ? image : image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < words.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(words.constScanLine(y));
        // ANDing a whole row needs one test per row: a single alpha of 254 already clears a bit of
        // the top byte.
        quint32 all = 0xff000000u;
        for (int x = 0; x < words.width(); ++x)
            all &= row[x];
        if ((all & 0xff000000u) != 0xff000000u)
            return true;
    }
    return false;
}

QSize sizeFittingWithin(QSize imageSize, QSize bounds)
{
    if (imageSize.isEmpty())
        return {};
    if (bounds.isEmpty())
        return QSize(1, 1);
    if (imageSize.width() <= bounds.width() && imageSize.height() <= bounds.height())
        return imageSize;
    // The tighter side decides: 4000 × 3000 within 1000 × 1000 gives a scale of 0.25 and a size of
    // 1000 × 750.
    const double scale = std::min(double(bounds.width()) / imageSize.width(),
                                  double(bounds.height()) / imageSize.height());
    // A thin image could round to nothing: 5000 × 2 at scale 0.02 has a height of 0.04, which is
    // raised to 1.
    return QSize(std::max(1, int(std::lround(imageSize.width() * scale))),
                 std::max(1, int(std::lround(imageSize.height() * scale))));
}

} // namespace quillet::RasterEffects
