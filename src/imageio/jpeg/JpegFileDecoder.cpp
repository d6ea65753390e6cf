// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/jpeg/JpegFileDecoder.h"

#include "platform/LargeBitmap.h"
#include "imageio/jpeg/UprightPlacement.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>

// In this order: jpeglib.h needs FILE.
#include <jpeglib.h>

namespace quillet::JpegFileDecoder {

namespace {

// Rows decoded before they are turned into place: a few coding rows, small enough to stay in
// cache while they are copied.
constexpr int bandRows = 64;

struct Decoder {
    jpeg_error_mgr manager; // first, so libjpeg's pointer to it is one to the decoder
    std::jmp_buf failed;
    jpeg_decompress_struct info;
};

[[noreturn]] void stop(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Decoder*>(info->err)->failed, 1);
}

// Every warning stops the decode: libjpeg warns where coded data is short or damaged and then
// fills the rest with grey.
void onMessage(j_common_ptr info, int level)
{
    if (level < 0)
        stop(info);
}

void silently(j_common_ptr) {}

// Copies `rows` stored rows starting at image row `firstRow` into place, in 64-pixel columns so
// the rows they land on stay in cache, on a few cores while the decoder waits: on one, a turned
// photo would take a tenth longer than an upright one.
void placeBand(const quint32* band, qsizetype width, int rows, qsizetype firstRow, const UprightPlacement& placement,
               quint32* out)
{
    constexpr qsizetype tile = 64;
    parallelFor(int((width + tile - 1) / tile), [&](int column) {
        const qsizetype firstColumn = column * tile;
        const qsizetype endColumn = std::min(width, firstColumn + tile);
        for (int y = 0; y < rows; ++y) {
            const quint32* row = band + y * width;
            quint32* at = out + placement.origin + (firstRow + y) * placement.stepY;
            for (qsizetype x = firstColumn; x < endColumn; ++x)
                at[x * placement.stepX] = row[x];
        }
    }, 3);
}

// Only plain values live in the frames a failure jumps out of.
bool readHeader(Decoder& decoder, FILE* file, std::int64_t maximumPixels)
{
    if (setjmp(decoder.failed))
        return false;
    jpeg_stdio_src(&decoder.info, file);
    jpeg_read_header(&decoder.info, TRUE);
    if (decoder.info.jpeg_color_space == JCS_CMYK || decoder.info.jpeg_color_space == JCS_YCCK
        || std::int64_t(decoder.info.image_width) * std::int64_t(decoder.info.image_height) > maximumPixels) {
        return false;
    }
    // BGRA in memory is ARGB32 on a little-endian machine; the decoder sets alpha to 255.
    decoder.info.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    jpeg_start_decompress(&decoder.info);
    return true;
}

// Upright files go straight into the bitmap; the others through one band of rows.
bool readPixels(Decoder& decoder, uchar* bits, qsizetype stride, quint32* band, const UprightPlacement& placement, bool upright)
{
    if (setjmp(decoder.failed))
        return false;
    jpeg_decompress_struct& info = decoder.info;
    const qsizetype width = info.output_width;
    while (info.output_scanline < info.output_height) {
        const qsizetype firstRow = info.output_scanline;
        const int rows = int(std::min<qsizetype>(bandRows, info.output_height - firstRow));
        JSAMPROW pointers[bandRows];
        for (int y = 0; y < rows; ++y)
            pointers[y] = upright ? bits + (firstRow + y) * stride * 4 : reinterpret_cast<uchar*>(band + y * width);
        int read = 0;
        while (read < rows)
            read += int(jpeg_read_scanlines(&info, pointers + read, JDIMENSION(rows - read)));
        if (!upright)
            placeBand(band, width, rows, firstRow, placement, reinterpret_cast<quint32*>(bits));
    }
    jpeg_finish_decompress(&info);
    return true;
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

} // namespace

std::optional<QImage> decodeUpright(const QByteArray& path, int orientation, std::int64_t maximumPixels)
{
    const std::unique_ptr<FILE, FileCloser> file(std::fopen(path.constData(), "rb"));
    if (!file)
        return std::nullopt;
    // libjpeg asks for 4 KiB at a time; a few large reads cost less.
    std::setvbuf(file.get(), nullptr, _IOFBF, size_t(1) << 20);
    if (orientation < 1 || orientation > 8)
        orientation = 1;
    auto decoder = std::make_unique<Decoder>();
    decoder->info.err = jpeg_std_error(&decoder->manager);
    decoder->manager.error_exit = stop;
    decoder->manager.emit_message = onMessage;
    decoder->manager.output_message = silently;
    jpeg_create_decompress(&decoder->info);
    const auto destroy = [&] { jpeg_destroy_decompress(&decoder->info); };
    if (!readHeader(*decoder, file.get(), maximumPixels)) {
        destroy();
        return std::nullopt;
    }
    const int width = int(decoder->info.output_width);
    const int height = int(decoder->info.output_height);
    const bool swapsSides = orientation >= 5;
    QImage image = newLargeBitmap(swapsSides ? height : width, swapsSides ? width : height);
    std::unique_ptr<quint32[]> band;
    if (orientation != 1)
        band.reset(new (std::nothrow) quint32[size_t(width) * bandRows]);
    const qsizetype stride = image.bytesPerLine() / 4;
    const bool read = !image.isNull() && (orientation == 1 || band)
        && readPixels(*decoder, image.bits(), stride, band.get(),
                      uprightPlacement(orientation, width, height, stride), orientation == 1);
    destroy();
    if (!read)
        return std::nullopt;
    return image;
}

} // namespace quillet::JpegFileDecoder
