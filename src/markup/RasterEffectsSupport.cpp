// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/RasterEffectsSupport.h"

#include "platform/ParallelFor.h"

#include <QThreadPool>

#include <QThread>

#include <algorithm>
#include <array>

namespace quillet::RasterEffectsSupport {

namespace {

// Below this many pixels a band is not worth a thread hand-over.
constexpr qint64 minimumPixelsPerBand = 128 * 1024;

QThreadPool& bandPool()
{
    // Built on the first call and never deleted, so no destructor waits for its threads at exit.
    // One thread fewer than the ideal count leaves a core for the calling thread, which takes
    // bands too: 8 gives 7, and a single core still gets 1.
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        return created;
    }();
    return *pool;
}

} // namespace

void forEachRowBand(int rows, qint64 pixelsPerRow, const std::function<void(int, int)>& work)
{
    if (rows <= 0)
        return;
    const qint64 totalPixels = qint64(rows) * std::max<qint64>(pixelsPerRow, 1);
    const int threads = bandPool().maxThreadCount() + 1;
    // At most four bands per thread, one per row, and one per 128 Ki pixels. A 1000 × 1000 image
    // gives 1000000 / 131072 = 7; a 300 × 300 one gives 0 and runs inline below.
    const int wanted = int(std::min<qint64>({qint64(threads) * 4, rows,
                                             totalPixels / minimumPixelsPerBand}));
    if (wanted <= 1) {
        work(0, rows);
        return;
    }
    const int rowsPerBand = (rows + wanted - 1) / wanted;
    // Counted again because rounding rowsPerBand up can leave fewer bands than wanted. 10 rows
    // with 7 wanted give 2 rows per band and so 5 bands; a sixth would start at row 10, past the
    // end.
    const int bands = (rows + rowsPerBand - 1) / rowsPerBand;
    parallelFor(
        bands,
        [&](int band) {
            const int first = band * rowsPerBand;
            work(first, std::min(rows, first + rowsPerBand));
        },
        bandPool().maxThreadCount(), &bandPool());
}

namespace {

constexpr bool littleEndian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;

bool isDirectlyReadable(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return true;
    case QImage::Format_ARGB32:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // These formats are native 32-bit words with alpha in the top byte, so only little-endian
        // machines have alpha in byte 3.
        return littleEndian;
    default:
        return false;
    }
}

} // namespace

PixelLayout layoutOf(QImage::Format format)
{
    PixelLayout layout;
    const bool argb = format == QImage::Format_ARGB32 || format == QImage::Format_RGB32
        || format == QImage::Format_ARGB32_Premultiplied;
    layout.red = argb ? 2 : 0;
    layout.premultiplied = format == QImage::Format_RGBA8888_Premultiplied
        || format == QImage::Format_ARGB32_Premultiplied;
    layout.opaque = format == QImage::Format_RGBX8888 || format == QImage::Format_RGB32;
    layout.premultipliedFormat = argb ? QImage::Format_ARGB32_Premultiplied
                                      : QImage::Format_RGBA8888_Premultiplied;
    return layout;
}

QImage directlyReadable(const QImage& image)
{
    if (image.isNull())
        return {};
    // The numbers as they are, in whatever colour space the image is in.
    if (isDirectlyReadable(image.format()))
        return image;
    // Premultiplied pixels stay premultiplied, since dividing by alpha here and multiplying again
    // later would round twice.
    return image.convertToFormat(image.pixelFormat().premultiplied() == QPixelFormat::Premultiplied
                                     ? QImage::Format_RGBA8888_Premultiplied
                                     : QImage::Format_RGBA8888);
}

QImage premultiplied(const QImage& image)
{
    QImage source = directlyReadable(image);
    if (source.isNull())
        return {};
    const PixelLayout layout = layoutOf(source.format());
    if (layout.premultiplied)
        return source;
    if (layout.opaque) {
        // With alpha at 255 both forms hold the same bytes, so only the label changes. Qt detaches
        // shared data first, which leaves the caller's image as it was.
        source.reinterpretAsFormat(layout.premultipliedFormat);
        return source;
    }
    QImage result(source.size(), layout.premultipliedFormat);
    if (result.isNull())
        return {};
    const int width = source.width();
    forEachRowBand(source.height(), width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uint8_t* in = source.constScanLine(y);
            // Bands call this concurrently. No other QImage shares result's data, so scanLine has
            // nothing to detach; a copy of result taken before the loop would change that.
            uint8_t* out = result.scanLine(y);
            for (int x = 0; x < width * 4; x += 4) {
                const uint32_t a = in[x + 3];
                // The first three bytes are colours in either byte order, so the loop needs no
                // layout. Channel 200 at alpha 128 becomes 100.
                out[x] = premultiply(in[x], a);
                out[x + 1] = premultiply(in[x + 1], a);
                out[x + 2] = premultiply(in[x + 2], a);
                out[x + 3] = uint8_t(a);
            }
        }
    });
    return result;
}

QImage inFormat(const QImage& image, QImage::Format format)
{
    const QImage source = premultiplied(image);
    // A null image also leaves here, so callers must check for it.
    if (source.isNull() || source.format() == format)
        return source;
    return source.convertToFormat(format);
}

const uint32_t* unpremultiplyFactors()
{
    static const auto factors = [] {
        // Entry 0 stays 0, which avoids a division by zero and makes unpremultiply return 0 for
        // alpha 0. For alpha 128 the factor is 130560, which takes channel 100 back to 199.
        std::array<uint32_t, 256> table{};
        for (uint32_t a = 1; a < 256; ++a)
            table[a] = (255u * 65536u + a / 2) / a;
        return table;
    }();
    return factors.data();
}

} // namespace quillet::RasterEffectsSupport
