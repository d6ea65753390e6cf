#include "imageio/png/PngEncoder.h"

#include "platform/ParallelFor.h"

#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace quillet::PngEncoder {

namespace {

constexpr int compressionLevel = 6; // zlib's default: its size is the one to match
// Rows per band at least this many bytes of filtered data, so each band's fresh dictionary
// costs little.
constexpr qsizetype minimumBandBytes = 256 * 1024;

bool isOpaque(const QImage& image)
{
    constexpr int rowsPerTask = 64;
    std::atomic<bool> opaque {true};
    parallelFor((image.height() + rowsPerTask - 1) / rowsPerTask, [&](int k) {
        for (int y = k * rowsPerTask; y < std::min(image.height(), (k + 1) * rowsPerTask) && opaque.load(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(row[x]) != 255) {
                    opaque = false;
                    return;
                }
            }
        }
    });
    return opaque;
}

// One row of the bitmap in PNG's byte order: RGB, or straight (not premultiplied) RGBA.
void unpackRow(const QRgb* source, int width, bool alpha, uchar* out)
{
    if (alpha) {
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = qUnpremultiply(source[x]);
            *out++ = uchar(qRed(pixel));
            *out++ = uchar(qGreen(pixel));
            *out++ = uchar(qBlue(pixel));
            *out++ = uchar(qAlpha(pixel));
        }
    } else {
        for (int x = 0; x < width; ++x) {
            *out++ = uchar(qRed(source[x]));
            *out++ = uchar(qGreen(source[x]));
            *out++ = uchar(qBlue(source[x]));
        }
    }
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
Band deflateBand(const QImage& image, bool alpha, int first, int last)
{
    Band band;
    const int bpp = alpha ? 4 : 3;
    const qsizetype length = qsizetype(image.width()) * bpp;
    std::vector<uchar> previous(static_cast<size_t>(length));
    std::vector<uchar> current(static_cast<size_t>(length));
    std::vector<uchar> trials;
    QByteArray filtered(qsizetype(last - first) * (length + 1), Qt::Uninitialized);
    if (first > 0)
        unpackRow(reinterpret_cast<const QRgb*>(image.constScanLine(first - 1)), image.width(), alpha, previous.data());
    for (int y = first; y < last; ++y) {
        unpackRow(reinterpret_cast<const QRgb*>(image.constScanLine(y)), image.width(), alpha, current.data());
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
    const QImage image = source.format() == QImage::Format_ARGB32_Premultiplied || source.format() == QImage::Format_RGB32
        ? source
        : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const bool alpha = image.format() != QImage::Format_RGB32 && !isOpaque(image);
    const qsizetype rowBytes = qsizetype(image.width()) * (alpha ? 4 : 3) + 1;

    const int height = image.height();
    const int rowsPerBand = int(std::max<qsizetype>(1, (minimumBandBytes + rowBytes - 1) / rowBytes));
    const int bandCount = std::max(1, (height + rowsPerBand - 1) / rowsPerBand);
    std::vector<Band> bands(static_cast<size_t>(bandCount));
    parallelFor(bandCount, [&](int k) {
        const int first = k * rowsPerBand;
        bands[size_t(k)] = deflateBand(image, alpha, first, std::min(height, first + rowsPerBand));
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
    header.append(char(8)).append(char(alpha ? 6 : 2)).append(char(0)).append(char(0)).append(char(0));
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.reserve(stream.size() + 128);
    appendChunk(png, "IHDR", header);
    if (dpi > 0) {
        const quint32 perMetre = quint32(std::lround(dpi / 0.0254));
        appendChunk(png, "pHYs", bigEndian(perMetre) + bigEndian(perMetre) + QByteArray(1, char(1)));
    }
    appendChunk(png, "IDAT", stream);
    appendChunk(png, "IEND", {});
    return png;
}

} // namespace quillet::PngEncoder
