#include "markup/DropShadow.h"

#include <vector>
#include <vips/vips8>

namespace quillet {

namespace {
// The alpha plane blurred with a Gaussian of sigma = radius ÷ 2, the usual reading of a
// shadow's blur radius.
bool blurAlpha(std::vector<unsigned char>& alpha, int width, int height, double radius)
{
    if (radius <= 0.3)
        return true;
    try {
        vips::VImage plane = vips::VImage::new_from_memory(alpha.data(), alpha.size(), width,
                                                           height, 1, VIPS_FORMAT_UCHAR);
        vips::VImage blurred = plane.gaussblur(radius / 2, vips::VImage::option()->set(
                                                               "precision", VIPS_PRECISION_INTEGER))
                                   .cast(VIPS_FORMAT_UCHAR);
        size_t size = 0;
        void* bytes = blurred.write_to_memory(&size);
        if (!bytes)
            return false;
        if (size == alpha.size())
            std::copy_n(static_cast<unsigned char*>(bytes), size, alpha.data());
        g_free(bytes);
        vips_thread_shutdown();
        return size == alpha.size();
    } catch (const vips::VError&) {
        vips_error_clear();
        return false;
    }
}
} // namespace

QImage DropShadow::fromCoverage(const QImage& coverage, const QColor& color, double blurRadius)
{
    const QImage source = coverage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = source.width();
    const int h = source.height();
    if (w == 0 || h == 0)
        return {};
    std::vector<unsigned char> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * w + x] = static_cast<unsigned char>(qAlpha(row[x]));
    }
    blurAlpha(alpha, w, h, blurRadius);

    QImage shadow(w, h, QImage::Format_ARGB32_Premultiplied);
    shadow.setDevicePixelRatio(coverage.devicePixelRatio());
    const QRgb base = color.rgba();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = alpha[size_t(y) * w + x] * qAlpha(base) / 255;
            row[x] = qPremultiply(qRgba(qRed(base), qGreen(base), qBlue(base), a));
        }
    }
    return shadow;
}

} // namespace quillet
