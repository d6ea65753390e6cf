// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/jpeg/JpegTransform.h"

#include <turbojpeg.h>

#include "imageio/jpeg/JpegReducedDecoder.h"
#include "platform/LargeBitmap.h"
#include "imageio/jpeg/UprightPlacement.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

namespace quillet::JpegTransform {

namespace {

struct HandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Copies an upright-stored bitmap into `target` as the orientation asks, in 64-pixel tiles so both
// sides stay in cache, on every core.
void place(const QImage& source, int orientation, QImage& target)
{
    const qsizetype width = source.width();
    const qsizetype height = source.height();
    const UprightPlacement placement = uprightPlacement(orientation, width, height, target.bytesPerLine() / 4);
    constexpr int tile = 64;
    auto* out = reinterpret_cast<quint32*>(target.bits());
    parallelFor(int((height + tile - 1) / tile), [&](int band) {
        const qsizetype firstRow = qsizetype(band) * tile;
        const qsizetype endRow = std::min(height, firstRow + tile);
        for (qsizetype firstColumn = 0; firstColumn < width; firstColumn += tile) {
            const qsizetype endColumn = std::min(width, firstColumn + tile);
            for (qsizetype y = firstRow; y < endRow; ++y) {
                const auto* row = reinterpret_cast<const quint32*>(source.constScanLine(int(y)));
                quint32* at = out + placement.origin + y * placement.stepY;
                for (qsizetype x = firstColumn; x < endColumn; ++x)
                    at[x * placement.stepX] = row[x];
            }
        }
    });
}

} // namespace

std::optional<QImage> decodeReducedUpright(const QByteArray& jpeg, int orientation, QSize atLeast,
                                           std::int64_t maximumPixels, const JpegEntropyDecoder::PreparedScan* prepared)
{
    const Handle handle(tjInitDecompress());
    if (!handle || jpeg.isEmpty())
        return std::nullopt;
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const auto size = static_cast<unsigned long>(jpeg.size());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsampling, &colourspace) != 0
        || colourspace == TJCS_CMYK || colourspace == TJCS_YCCK || width <= 0 || height <= 0
        || std::int64_t(width) * height > maximumPixels) {
        return std::nullopt;
    }
    if (orientation < 1 || orientation > 8)
        orientation = 1;
    tjscalingfactor chosen{1, 1};
    const QSize cover = orientation >= 5 ? atLeast.transposed() : atLeast;
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num >= f.denom)
            continue;
        if (TJSCALED(width, f) >= cover.width() && TJSCALED(height, f) >= cover.height()
            && f.num * chosen.denom < chosen.num * f.denom) {
            chosen = f;
        }
    }
    if (chosen.num == chosen.denom)
        return std::nullopt;
    // A reduction by a power of two comes from the coded blocks on every core where the file
    // allows; TurboJPEG's decode reads them on one, and that read is most of a reduced
    // decode. Where TurboJPEG would reduce by 3/8 (a landscape photo on a 1920 × 1080
    // screen), the blocks give 1/2: a larger preview, made in a fraction of the time.
    const auto reduction = int(std::bit_floor(unsigned(chosen.denom / chosen.num)));
    if (reduction >= 2 && (colourspace == TJCS_YCbCr || colourspace == TJCS_GRAY)) {
        const tjscalingfactor byBlocks{1, reduction};
        const QSize stored(TJSCALED(width, byBlocks), TJSCALED(height, byBlocks));
        QImage upright = prepared ? JpegReducedDecoder::decode(*prepared, reduction, orientation)
                                  : JpegReducedDecoder::decode({data, std::size_t(size)}, reduction, maximumPixels,
                                                               orientation);
        if (upright.size() == (orientation >= 5 ? stored.transposed() : stored))
            return upright;
    }
    width = TJSCALED(width, chosen);
    height = TJSCALED(height, chosen);
    // Straight into the bitmap when the file is stored upright; else into a scratch bitmap first.
    QImage decoded = newLargeBitmap(width, height);
    if (decoded.isNull())
        return std::nullopt;
    // BGRA in memory is ARGB32 on a little-endian machine; the decoder sets alpha to 255.
    constexpr int pixelFormat = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRA : TJPF_ARGB;
    if (tjDecompress2(handle.get(), data, size, decoded.bits(), width, int(decoded.bytesPerLine()), height, pixelFormat,
                      TJFLAG_STOPONWARNING) != 0) {
        return std::nullopt;
    }
    if (orientation == 1)
        return decoded;
    const bool swapsSides = orientation >= 5;
    QImage upright = newLargeBitmap(swapsSides ? height : width, swapsSides ? width : height);
    if (upright.isNull())
        return std::nullopt;
    place(decoded, orientation, upright);
    return upright;
}

} // namespace quillet::JpegTransform
