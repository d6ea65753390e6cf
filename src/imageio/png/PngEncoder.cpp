// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/png/PngEncoder.h"

#include "platform/ParallelFor.h"

#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>
#include <zlib.h>

namespace quillet::PngEncoder {

namespace {

constexpr int compressionLevel = 6; // zlib's default: its size is the one to match
// Rows per band at least this many bytes of filtered data, so each band's fresh dictionary
// costs little.
constexpr qsizetype minimumBandBytes = 256 * 1024;

// The bitmap in a format whose samples go into the file as they are: 8-bit grey, RGB32, ARGB32
// straight or premultiplied (unpremultiplied row by row as it is written), 16-bit grey, RGBX64,
// or RGBA64 straight. Whatever holds more than 8 bits a channel (16-bit, 10-bit, floating point)
// is written at 16.
QImage withWritableSamples(const QImage& source)
{
    switch (source.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64: return source;
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_A2RGB30_Premultiplied:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied: return source.convertToFormat(QImage::Format_RGBA64);
    case QImage::Format_BGR30:
    case QImage::Format_RGB30:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBX32FPx4: return source.convertToFormat(QImage::Format_RGBX64);
    default: break;
    }
    if (!source.hasAlphaChannel())
        return source.convertToFormat(QImage::Format_RGB32);
    return source.convertToFormat(source.pixelFormat().premultiplied() == QPixelFormat::Premultiplied
                                      ? QImage::Format_ARGB32_Premultiplied
                                      : QImage::Format_ARGB32);
}

// How the samples are laid out in the file.
struct Layout {
    int channels = 3; // 1 grey, 3 RGB, 4 RGBA
    int depth = 8;    // bits a sample
    int bytesPerPixel() const { return channels * depth / 8; }
    int colourType() const { return channels == 1 ? 0 : channels == 3 ? 2 : 6; }
};

template <typename Pixel, typename IsOpaque>
bool everyPixel(const QImage& image, const IsOpaque& isOpaque)
{
    constexpr int rowsPerTask = 64;
    std::atomic<bool> opaque {true};
    parallelFor((image.height() + rowsPerTask - 1) / rowsPerTask, [&](int k) {
        for (int y = k * rowsPerTask; y < std::min(image.height(), (k + 1) * rowsPerTask) && opaque.load(); ++y) {
            const auto* row = reinterpret_cast<const Pixel*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (!isOpaque(row[x])) {
                    opaque = false;
                    return;
                }
            }
        }
    });
    return opaque;
}

// An alpha channel is written only where some pixel is not opaque.
Layout layoutOf(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Grayscale8: return {1, 8};
    case QImage::Format_Grayscale16: return {1, 16};
    case QImage::Format_RGB32: return {3, 8};
    case QImage::Format_RGBX64: return {3, 16};
    case QImage::Format_RGBA64:
        return {everyPixel<QRgba64>(image, [](QRgba64 pixel) { return pixel.isOpaque(); }) ? 3 : 4, 16};
    default: return {everyPixel<QRgb>(image, [](QRgb pixel) { return qAlpha(pixel) == 255; }) ? 3 : 4, 8};
    }
}

inline uchar* putSample16(uchar* out, quint16 sample)
{
    out[0] = uchar(sample >> 8);
    out[1] = uchar(sample);
    return out + 2;
}

// One row of the bitmap in PNG's byte order: grey, RGB or straight (not premultiplied) RGBA, most
// significant byte first.
void unpackRow(const QImage& image, int y, const Layout& layout, uchar* out)
{
    const int width = image.width();
    const uchar* line = image.constScanLine(y);
    if (layout.channels == 1) {
        if (layout.depth == 8) {
            std::memcpy(out, line, size_t(width));
            return;
        }
        const auto* samples = reinterpret_cast<const quint16*>(line);
        for (int x = 0; x < width; ++x)
            out = putSample16(out, samples[x]);
        return;
    }
    if (layout.depth == 16) {
        const auto* source = reinterpret_cast<const QRgba64*>(line);
        for (int x = 0; x < width; ++x) {
            out = putSample16(out, source[x].red());
            out = putSample16(out, source[x].green());
            out = putSample16(out, source[x].blue());
            if (layout.channels == 4)
                out = putSample16(out, source[x].alpha());
        }
        return;
    }
    const auto* source = reinterpret_cast<const QRgb*>(line);
    if (layout.channels == 4) {
        const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = premultiplied ? qUnpremultiply(source[x]) : source[x];
            *out++ = uchar(qRed(pixel));
            *out++ = uchar(qGreen(pixel));
            *out++ = uchar(qBlue(pixel));
            *out++ = uchar(qAlpha(pixel));
        }
    } else {
        // Opaque, a premultiplied pixel is its straight self.
        for (int x = 0; x < width; ++x) {
            *out++ = uchar(qRed(source[x]));
            *out++ = uchar(qGreen(source[x]));
            *out++ = uchar(qBlue(source[x]));
        }
    }
}

// Pixels per metre as PNG records them (unsigned 31-bit, nonzero), the nearest it can hold; none
// for a resolution that is none (not positive, not finite).
std::optional<quint32> pixelsPerMetre(double dpi)
{
    if (!(dpi > 0) || !std::isfinite(dpi))
        return std::nullopt;
    return quint32(std::clamp(std::round(dpi / 0.0254), 1.0, double(0x7FFFFFFF)));
}

inline uchar paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return uchar(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// A filtered byte taken as a signed value: summed over a row, the usual estimate of how well
// the row compresses.
inline int magnitude(uchar filtered)
{
    return filtered < 128 ? filtered : 256 - filtered;
}

// Filters one row with the filter of the smallest cost (the first of Up, None, Sub, Average,
// Paeth on a tie); `out` gets the filter type byte and the filtered row. Every filter is tried
// in one pass over the row. A row equal to the one above (most of a page) is settled by Up at
// once.
void filterRow(const uchar* row, const uchar* above, qsizetype length, int bpp, uchar* out, std::vector<uchar>& trials)
{
    if (above && std::memcmp(row, above, size_t(length)) == 0) {
        out[0] = 2;
        std::memset(out + 1, 0, size_t(length));
        return;
    }
    const bool firstRow = above == nullptr;
    trials.resize(size_t(length) * 6);
    uchar* const filtered[5] = {trials.data(), trials.data() + length, trials.data() + 2 * length,
                                trials.data() + 3 * length, trials.data() + 4 * length};
    // The first row has nothing above: it filters as if a row of zeros were.
    if (firstRow) {
        std::memset(trials.data() + 5 * length, 0, size_t(length));
        above = trials.data() + 5 * length;
    }
    qsizetype sums[5] = {0, 0, 0, 0, 0};
    const auto filterByte = [&](qsizetype i, int a, int b, int c) {
        const int x = row[i];
        const uchar none = uchar(x);
        const uchar sub = uchar(x - a);
        const uchar up = uchar(x - b);
        const uchar average = uchar(x - ((a + b) >> 1));
        const uchar byPaeth = uchar(x - paeth(a, b, c));
        filtered[0][i] = none;
        filtered[1][i] = sub;
        filtered[2][i] = up;
        filtered[3][i] = average;
        filtered[4][i] = byPaeth;
        sums[0] += magnitude(none);
        sums[1] += magnitude(sub);
        sums[2] += magnitude(up);
        sums[3] += magnitude(average);
        sums[4] += magnitude(byPaeth);
    };
    for (qsizetype i = 0; i < std::min<qsizetype>(bpp, length); ++i)
        filterByte(i, 0, above[i], 0);
    for (qsizetype i = bpp; i < length; ++i)
        filterByte(i, row[i - bpp], above[i], above[i - bpp]);
    // On the first row Up would be None and Paeth would be Sub.
    static constexpr int withAbove[] = {2, 0, 1, 3, 4};
    static constexpr int onFirstRow[] = {0, 1};
    const int* types = firstRow ? onFirstRow : withAbove;
    const int typeCount = firstRow ? 2 : 5;
    int best = types[0];
    for (int t = 1; t < typeCount; ++t) {
        if (sums[types[t]] < sums[best])
            best = types[t];
    }
    out[0] = uchar(best);
    std::memcpy(out + 1, filtered[best], size_t(length));
}

struct Band {
    QByteArray deflated;
    uLong adler = 1;
    qsizetype rawLength = 0;
    bool ok = false;
};

// Filters rows [first, last) (reading the row above `first` for the filters) and deflates them
// as one raw deflate stream, ended by a full flush, or by the final block for the last band.
Band deflateBand(const QImage& image, const Layout& layout, int first, int last)
{
    Band band;
    const int bpp = layout.bytesPerPixel();
    const qsizetype length = qsizetype(image.width()) * bpp;
    std::vector<uchar> previous(static_cast<size_t>(length));
    std::vector<uchar> current(static_cast<size_t>(length));
    std::vector<uchar> trials;
    QByteArray filtered(qsizetype(last - first) * (length + 1), Qt::Uninitialized);
    if (first > 0)
        unpackRow(image, first - 1, layout, previous.data());
    for (int y = first; y < last; ++y) {
        unpackRow(image, y, layout, current.data());
        filterRow(current.data(), y > 0 ? previous.data() : nullptr, length, bpp,
                  reinterpret_cast<uchar*>(filtered.data()) + qsizetype(y - first) * (length + 1), trials);
        std::swap(previous, current);
    }
    band.rawLength = filtered.size();
    band.adler = adler32(1, reinterpret_cast<const Bytef*>(filtered.constData()), uInt(filtered.size()));

    z_stream stream {};
    if (deflateInit2(&stream, compressionLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return band;
    band.deflated.resize(qsizetype(deflateBound(&stream, uLong(filtered.size()))) + 16);
    stream.next_in = reinterpret_cast<Bytef*>(filtered.data());
    stream.avail_in = uInt(filtered.size());
    stream.next_out = reinterpret_cast<Bytef*>(band.deflated.data());
    stream.avail_out = uInt(band.deflated.size());
    const bool lastBand = last == image.height();
    const int result = deflate(&stream, lastBand ? Z_FINISH : Z_FULL_FLUSH);
    band.ok = lastBand ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0;
    band.deflated.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return band;
}

void appendChunk(QByteArray& png, const char type[4], const QByteArray& data)
{
    uchar length[4];
    qToBigEndian(quint32(data.size()), length);
    png.append(reinterpret_cast<const char*>(length), 4);
    const qsizetype start = png.size();
    png.append(type, 4);
    png.append(data);
    uchar crc[4];
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(png.constData() + start), uInt(data.size() + 4))), crc);
    png.append(reinterpret_cast<const char*>(crc), 4);
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

} // namespace

std::optional<QByteArray> encode(const QImage& source, double dpi)
{
    if (source.isNull())
        return std::nullopt;
    const QImage image = withWritableSamples(source);
    if (image.isNull())
        return std::nullopt;
    const Layout layout = layoutOf(image);
    const qsizetype rowBytes = qsizetype(image.width()) * layout.bytesPerPixel() + 1;

    const int height = image.height();
    const int rowsPerBand = int(std::max<qsizetype>(1, (minimumBandBytes + rowBytes - 1) / rowBytes));
    const int bandCount = std::max(1, (height + rowsPerBand - 1) / rowsPerBand);
    std::vector<Band> bands(static_cast<size_t>(bandCount));
    parallelFor(bandCount, [&](int k) {
        const int first = k * rowsPerBand;
        bands[size_t(k)] = deflateBand(image, layout, first, std::min(height, first + rowsPerBand));
    });

    QByteArray stream;
    qsizetype total = 6;
    for (const Band& band : bands) {
        if (!band.ok)
            return std::nullopt;
        total += band.deflated.size();
    }
    stream.reserve(total);
    stream.append(char(0x78)).append(char(0x9c)); // deflate, 32 KiB window, default level
    uLong adler = 1;
    for (const Band& band : bands) {
        stream.append(band.deflated);
        adler = adler32_combine(adler, band.adler, z_off_t(band.rawLength));
    }
    stream.append(bigEndian(quint32(adler)));

    QByteArray header = bigEndian(quint32(image.width())) + bigEndian(quint32(height));
    header.append(char(layout.depth)).append(char(layout.colourType())).append(char(0)).append(char(0)).append(char(0));
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.reserve(stream.size() + 128);
    appendChunk(png, "IHDR", header);
    if (const std::optional<quint32> perMetre = pixelsPerMetre(dpi))
        appendChunk(png, "pHYs", bigEndian(*perMetre) + bigEndian(*perMetre) + QByteArray(1, char(1)));
    appendChunk(png, "IDAT", stream);
    appendChunk(png, "IEND", {});
    return png;
}

} // namespace quillet::PngEncoder
