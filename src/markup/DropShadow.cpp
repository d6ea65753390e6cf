// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/DropShadow.h"

#include "markup/RasterEffects.h"

namespace quillet {

QImage DropShadow::fromCoverage(const QImage& coverage, const QColor& color, double blurRadius)
{
    // Fixes the layout at 32 bits a pixel, so the rows below can be read as QRgb whatever format
    // came in.
    const QImage source = coverage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = source.width();
    const int h = source.height();
    if (w == 0 || h == 0)
        return {};
    // Only the alpha matters, so one byte a pixel is blurred and the colour is added afterwards.
    QImage alpha(w, h, QImage::Format_Alpha8);
    if (alpha.isNull())
        return {};
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uchar* out = alpha.scanLine(y);
        for (int x = 0; x < w; ++x)
            out[x] = static_cast<uchar>(qAlpha(row[x]));
    }
    // Sigma = radius ÷ 2, the usual reading of a shadow's blur radius.
    if (blurRadius > 0.3)
        if (const QImage blurred = RasterEffects::coverageByBlurring(alpha, blurRadius / 2); !blurred.isNull())
            alpha = blurred;

    QImage shadow(w, h, QImage::Format_ARGB32_Premultiplied);
    if (shadow.isNull())
        return {};
    // Without the same ratio, the shadow of a high-density item would be drawn at another logical
    // size.
    shadow.setDevicePixelRatio(coverage.devicePixelRatio());
    const QRgb base = color.rgba();
    for (int y = 0; y < h; ++y) {
        const uchar* covered = alpha.constScanLine(y);
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The colour's own alpha scales the coverage: 200 under an alpha of 128 gives 200 ×
            // 128 / 255 = 100. qPremultiply then scales the channels to match, as the format
            // demands, so a red of 255 is stored as 100.
            const int a = covered[x] * qAlpha(base) / 255;
            row[x] = qPremultiply(qRgba(qRed(base), qGreen(base), qBlue(base), a));
        }
    }
    return shadow;
}

} // namespace quillet
