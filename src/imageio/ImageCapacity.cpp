// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/ImageCapacity.h"

#include "imageio/ImageLimits.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <limits>

namespace quillet::ImageCapacity {

namespace {

// The best each coding does, as pixels per coded byte or as decoded bytes per coded byte.
// Huffman-coded JPEG: every 8 × 8 block of a component costs at least one bit (its DC code, in
// a progressive file's first scan), so 512 pixels a byte; lossless JPEG codes each sample.
constexpr qint64 huffmanJpegPixelsPerByte = 512;
constexpr qint64 losslessJpegPixelsPerByte = 8;
// Deflate: a 258-byte match in two bits.
constexpr qint64 deflateBytesPerByte = 1032;
// LZW: a code of at least 9 bits (GIF: 3) stands for at most 4096 bytes. GIF pixels are bytes.
constexpr qint64 lzwBytesPerByte = 4096;
constexpr qint64 gifPixelsPerByte = 4096 * 8 / 3;
// PackBits: two bytes repeat one 128 times.
constexpr qint64 packBitsBytesPerByte = 64;
// The loosest codec TIFF files carry (zstd repeats a byte over a whole block in four).
constexpr qint64 otherTiffBytesPerByte = 32768;

qint64 saturatingProduct(qint64 a, qint64 b)
{
    if (a <= 0 || b <= 0)
        return 0;
    if (a > std::numeric_limits<qint64>::max() / b)
        return std::numeric_limits<qint64>::max();
    return a * b;
}

// Pixels of `bitsPerPixel` that `bytes` decoded bytes hold.
qint64 pixelsInDecodedBytes(qint64 bytes, qint64 bitsPerPixel)
{
    return saturatingProduct(bytes, 8) / std::max<qint64>(1, bitsPerPixel);
}

std::optional<qint64> jpegCapacity(QFile& file, qint64 size)
{
    // Marker segments up to the frame header; a header past a few thousand segments is no photo.
    qint64 at = 2;
    for (int segment = 0; segment < 4096; ++segment) {
        if (!file.seek(at))
            return 0;
        QByteArray marker = file.read(2);
        // Fill bytes may pad a marker.
        while (marker.size() == 2 && uchar(marker[0]) == 0xFF && uchar(marker[1]) == 0xFF) {
            marker = marker.mid(1) + file.read(1);
            ++at;
        }
        if (marker.size() < 2 || uchar(marker[0]) != 0xFF)
            return 0;
        const int code = uchar(marker[1]);
        at += 2;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD8))
            continue;
        if (code == 0xD9 || code == 0xDA)
            return 0; // the end, or a scan, before any frame header
        switch (code) {
        case 0xC0: case 0xC1: case 0xC2: case 0xC5: case 0xC6:
            return saturatingProduct(size, huffmanJpegPixelsPerByte);
        case 0xC3: case 0xC7:
            return saturatingProduct(size, losslessJpegPixelsPerByte);
        case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
            // An adaptive arithmetic coder spends far less than a bit on a likely symbol.
            return std::nullopt;
        default: break;
        }
        const QByteArray length = file.read(2);
        if (length.size() < 2)
            return 0;
        const int bytes = qFromBigEndian<quint16>(length.constData());
        if (bytes < 2)
            return 0;
        at += bytes;
    }
    return 0;
}

std::optional<qint64> pngCapacity(const QByteArray& head, qint64 size)
{
    if (head.size() < 26 || head.mid(12, 4) != "IHDR")
        return 0;
    const int depth = uchar(head[24]);
    int channels = 0;
    switch (uchar(head[25])) {
    case 0: case 3: channels = 1; break;
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return 0;
    }
    return pixelsInDecodedBytes(saturatingProduct(size, deflateBytesPerByte), qint64(depth) * channels);
}

// Reads an unsigned value of `bytes` (2, 4 or 8) bytes in the file's byte order.
struct TiffReader {
    QFile& file;
    bool littleEndian;
    std::optional<quint64> read(qint64 at, int bytes)
    {
        if (!file.seek(at))
            return std::nullopt;
        const QByteArray data = file.read(bytes);
        if (data.size() != bytes)
            return std::nullopt;
        const char* p = data.constData();
        switch (bytes) {
        case 2: return littleEndian ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
        case 4: return littleEndian ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
        default: return littleEndian ? qFromLittleEndian<quint64>(p) : qFromBigEndian<quint64>(p);
        }
    }
};

struct TiffCoding {
    quint64 compression = 1;
    quint64 bitsPerSample = 1;
    quint64 samplesPerPixel = 1;
};

// The coding of the first image, from its directory.
std::optional<TiffCoding> tiffCoding(QFile& file, const QByteArray& head, qint64 size)
{
    TiffReader reader{file, head.startsWith("II")};
    const std::optional<quint64> version = reader.read(2, 2);
    if (!version || (*version != 42 && *version != 43))
        return std::nullopt;
    const bool big = *version == 43;
    const int offsetBytes = big ? 8 : 4;
    const std::optional<quint64> ifd = reader.read(big ? 8 : 4, offsetBytes);
    const std::optional<quint64> entries = ifd ? reader.read(qint64(*ifd), big ? 8 : 2) : std::nullopt;
    if (!entries || *ifd >= quint64(size) || *entries > 4096)
        return std::nullopt;
    TiffCoding coding;
    const qint64 first = qint64(*ifd) + (big ? 8 : 2);
    const int entryBytes = big ? 20 : 12;
    for (quint64 i = 0; i < *entries; ++i) {
        const qint64 entry = first + qint64(i) * entryBytes;
        const std::optional<quint64> tag = reader.read(entry, 2);
        const std::optional<quint64> type = reader.read(entry + 2, 2);
        const std::optional<quint64> count = reader.read(entry + 4, offsetBytes);
        if (!tag || !type || !count)
            return std::nullopt;
        if (*tag != 258 && *tag != 259 && *tag != 277)
            continue;
        // SHORT or LONG; the first value, where it is kept inline or else at its offset.
        const int valueBytes = *type == 3 ? 2 : *type == 4 ? 4 : 0;
        if (valueBytes == 0 || *count == 0)
            return std::nullopt;
        qint64 valueAt = entry + 4 + offsetBytes;
        if (*count * quint64(valueBytes) > quint64(offsetBytes)) {
            const std::optional<quint64> offset = reader.read(valueAt, offsetBytes);
            if (!offset)
                return std::nullopt;
            valueAt = qint64(*offset);
        }
        const std::optional<quint64> value = reader.read(valueAt, valueBytes);
        if (!value)
            return std::nullopt;
        (*tag == 258 ? coding.bitsPerSample : *tag == 259 ? coding.compression : coding.samplesPerPixel) = *value;
    }
    return coding;
}

std::optional<qint64> tiffCapacity(QFile& file, const QByteArray& head, qint64 size)
{
    const std::optional<TiffCoding> coding = tiffCoding(file, head, size);
    if (!coding)
        return 0;
    const qint64 bitsPerPixel
        = qint64(std::clamp<quint64>(coding->bitsPerSample, 1, 64) * std::clamp<quint64>(coding->samplesPerPixel, 1, 64));
    switch (coding->compression) {
    case 1: return pixelsInDecodedBytes(size, bitsPerPixel);
    case 5: return pixelsInDecodedBytes(saturatingProduct(size, lzwBytesPerByte), bitsPerPixel);
    case 6: case 7: return saturatingProduct(size, huffmanJpegPixelsPerByte);
    case 8: case 32946: return pixelsInDecodedBytes(saturatingProduct(size, deflateBytesPerByte), bitsPerPixel);
    case 32773: return pixelsInDecodedBytes(saturatingProduct(size, packBitsBytesPerByte), bitsPerPixel);
    default: return pixelsInDecodedBytes(saturatingProduct(size, otherTiffBytesPerByte), bitsPerPixel);
    }
}

} // namespace

std::optional<qint64> pixelsHeldBy(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const qint64 size = file.size();
    const QByteArray head = file.read(32);
    if (head.startsWith("\xFF\xD8\xFF"))
        return jpegCapacity(file, size);
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return pngCapacity(head, size);
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return saturatingProduct(size, gifPixelsPerByte);
    if (head.startsWith("II") || head.startsWith("MM"))
        return tiffCapacity(file, head, size);
    return std::nullopt;
}

std::optional<int> tiffCompression(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(32);
    if (!head.startsWith("II") && !head.startsWith("MM"))
        return std::nullopt;
    const std::optional<TiffCoding> coding = tiffCoding(file, head, file.size());
    if (!coding)
        return std::nullopt;
    return int(std::min<quint64>(coding->compression, 65535));
}

bool mayDeclare(const QString& path, qint64 pixels, qint64 largestBitmap)
{
    if (pixels <= 0)
        return false;
    const std::optional<qint64> held = pixelsHeldBy(path);
    if (!held)
        return pixels <= largestBitmap;
    return pixels <= *held && pixels <= ImageLimits::maximumTiledPixelCount;
}

} // namespace quillet::ImageCapacity
