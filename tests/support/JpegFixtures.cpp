// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/JpegFixtures.h"

#include "support/ImageFixtures.h"

#include <turbojpeg.h>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

namespace quillet::fixtures {

namespace {

// libjpeg reports errors by calling back; a jump back to the caller keeps it from exiting.
struct ErrorTrap {
    // Must stay the first member: libjpeg hands back a pointer to it, and the callbacks cast that
    // pointer to the whole ErrorTrap.
    jpeg_error_mgr manager{};
    std::jmp_buf back{};
    int dataWarnings = 0;
    int warnings = 0;
    // The message code of the first warning, or 0 while there has been none.
    int firstWarning = 0;
};

// Does not return to libjpeg. The function that called setjmp on this trap must still be running
// when it is called.
void jumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->back, 1);
}

void quiet(j_common_ptr) {}

// Warnings count when they are about the coded data; an odd JFIF version number is not.
void countWarning(j_common_ptr info, int level)
{
    // libjpeg passes a negative level for warnings and zero or more for trace messages.
    if (level < 0 && info->err->msg_code != JWRN_JFIF_MAJOR)
        ++reinterpret_cast<ErrorTrap*>(info->err)->dataWarnings;
}

void recordWarning(j_common_ptr info, int level)
{
    auto* trap = reinterpret_cast<ErrorTrap*>(info->err);
    // The count is compared before it goes up, so only the first warning stores its code.
    if (level < 0 && trap->warnings++ == 0)
        trap->firstWarning = info->err->msg_code;
}

// The standard handlers are filled in first because that call sets every callback, and would undo
// the replacements if it came later. The returned pointer leads into the trap, which must outlive
// the libjpeg object using it.
jpeg_error_mgr* trapping(ErrorTrap& trap)
{
    jpeg_std_error(&trap.manager);
    trap.manager.error_exit = jumpBack;
    trap.manager.output_message = quiet;
    trap.manager.emit_message = countWarning;
    return &trap.manager;
}

} // namespace

QByteArray jpegOf(const JpegLayout& layout)
{
    vips::VImage pixels = detailed(layout.width, layout.height);
    // A grey image takes just one of the three bands.
    if (layout.components == 1)
        pixels = pixels[1];
    std::size_t size = 0;
    // The pixels come as packed rows without padding, which the stride below relies on. GLib
    // allocates the block, hence g_free at the end.
    auto* memory = static_cast<unsigned char*>(pixels.write_to_memory(&size));

    jpeg_compress_struct info{};
    ErrorTrap trap;
    info.err = trapping(trap);
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    QByteArray result;
    // An error in any libjpeg call below jumps back here with a non-zero value and skips the
    // block, so the result stays empty.
    if (setjmp(trap.back) == 0) {
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &output, &outputSize);
        info.image_width = JDIMENSION(layout.width);
        info.image_height = JDIMENSION(layout.height);
        info.input_components = layout.components;
        info.in_color_space = layout.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        // Needs the input colour space set first, and resets the other settings, so every choice
        // from the layout comes after it.
        jpeg_set_defaults(&info);
        if (layout.rgb)
            jpeg_set_colorspace(&info, JCS_RGB);
        jpeg_set_quality(&info, layout.quality, TRUE);
        // Only the first component takes the layout's factors and the others stay at 1. Factors of
        // 2 and 2 thus store the other components at half the width and height.
        info.comp_info[0].h_samp_factor = layout.lumaH;
        info.comp_info[0].v_samp_factor = layout.lumaV;
        for (int c = 1; c < info.num_components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
        info.restart_interval = unsigned(layout.restartInterval);
        info.arith_code = layout.arithmetic;
        // The scan script depends on the components and colour space, so it is made once those are
        // settled.
        if (layout.progressive)
            jpeg_simple_progression(&info);
        jpeg_start_compress(&info, TRUE);
        const auto stride = std::size_t(layout.width) * std::size_t(layout.components);
        // Writing a row moves next_scanline on, which both picks the next row and ends the loop.
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = memory + stride * info.next_scanline;
            jpeg_write_scanlines(&info, &row, 1);
        }
        // The output pointer and size are final only after this call, so the copy is made
        // afterwards.
        jpeg_finish_compress(&info);
        result = QByteArray(reinterpret_cast<const char*>(output), qsizetype(outputSize));
    }
    jpeg_destroy_compress(&info);
    // Destroying the compressor does not release the memory destination's buffer. That is left to
    // the caller.
    std::free(output);
    g_free(memory);
    return result;
}

// Walks the segments from the start of the file and returns the position of the scan marker's 0xFF
// byte, or -1 if the chain breaks or ends first.
qsizetype scanHeaderOffset(const QByteArray& jpeg)
{
    const auto byteAt = [&](qsizetype at) { return at < jpeg.size() ? uchar(jpeg[at]) : 0; };
    // Skips the two-byte start marker, which has no length.
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && byteAt(at) == 0xFF) {
        // A marker may be preceded by extra 0xFF bytes, which are stepped over one at a time.
        if (byteAt(at + 1) == 0xFF) {
            ++at;
            continue;
        }
        if (byteAt(at + 1) == 0xDA)
            return at;
        // The length is stored high byte first and counts its own two bytes but not the marker. A
        // stored 16 therefore moves on by 18.
        at += 2 + (byteAt(at + 2) << 8 | byteAt(at + 3));
    }
    return -1;
}

qsizetype codedDataOffset(const QByteArray& jpeg)
{
    const qsizetype scan = scanHeaderOffset(jpeg);
    // Skips the marker and the scan header: a header at 600 with length 12 puts the coded data at
    // 614.
    return scan < 0 || scan + 4 > jpeg.size() ? -1 : scan + 2 + (uchar(jpeg[scan + 2]) << 8 | uchar(jpeg[scan + 3]));
}

// The segment goes in unchanged, so it must bring its own marker and length. Without a scan header
// the result is empty.
QByteArray withSegmentBeforeScan(const QByteArray& jpeg, const QByteArray& segment)
{
    const qsizetype scan = scanHeaderOffset(jpeg);
    return scan < 0 ? QByteArray() : jpeg.left(scan) + segment + jpeg.mid(scan);
}

QByteArray huffmanSegment(int tableClass, int id, const std::array<std::uint8_t, 16>& counts, const QByteArray& symbols)
{
    // Counts the length field itself, the table byte, the 16 counts and the symbols, but not the
    // marker. Twelve symbols give 31.
    const qsizetype length = 2 + 1 + 16 + symbols.size();
    QByteArray segment("\xFF\xC4", 2);
    // Class and id share one byte, so class 1 with id 0 is 0x10.
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(char(tableClass << 4 | id));
    segment.append(reinterpret_cast<const char*>(counts.data()), 16);
    return segment + symbols;
}

QByteArray withDeclaredSize(const QByteArray& jpeg, int width, int height)
{
    QByteArray sized = jpeg;
    qsizetype at = 2;
    while (at + 9 <= sized.size() && uchar(sized[at]) == 0xFF) {
        const uchar marker = uchar(sized[at + 1]);
        // The frame headers lie in this range, but three codes within it mark other things and
        // must be passed over.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // The height comes before the width, after the marker, length and precision byte. Each
            // takes two bytes, high byte first, so 300 becomes 0x01 0x2C and values above 65535 do
            // not fit.
            sized[at + 5] = char(height >> 8);
            sized[at + 6] = char(height & 0xFF);
            sized[at + 7] = char(width >> 8);
            sized[at + 8] = char(width & 0xFF);
            return sized;
        }
        at += 2 + (uchar(sized[at + 2]) << 8 | uchar(sized[at + 3]));
    }
    return {};
}

// Returns how many warnings libjpeg gives while reading the whole file, or -1 after a fatal error.
// In that case firstWarning is left as it was.
int libjpegWarnings(const QByteArray& jpeg, int* firstWarning)
{
    jpeg_decompress_struct info{};
    ErrorTrap trap;
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = jumpBack;
    trap.manager.output_message = quiet;
    trap.manager.emit_message = recordWarning;
    int warnings = -1;
    jpeg_create_decompress(&info);
    if (setjmp(trap.back) == 0) {
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&info, TRUE);
        // Decodes the entropy-coded data of all scans without turning it into pixels, which is
        // enough to bring out warnings about that data.
        jpeg_read_coefficients(&info);
        warnings = trap.warnings;
        if (firstWarning)
            *firstWarning = trap.firstWarning;
    }
    jpeg_destroy_decompress(&info);
    return warnings;
}

QImage turboDecode(const QByteArray& jpeg, int reduction)
{
    tjhandle handle = tjInitDecompress();
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    QImage image;
    if (tjDecompressHeader3(handle, data, static_cast<unsigned long>(jpeg.size()), &width, &height, &subsampling, &colourspace) == 0) {
        // Divides rounding up, so a width of 17 at reduction 8 gives 3 and no partial block is
        // lost.
        image = QImage((width + reduction - 1) / reduction, (height + reduction - 1) / reduction,
                       QImage::Format_ARGB32_Premultiplied);
        // The row length comes from the image because its rows may be padded. A failed decode
        // drops the partly filled image, so the caller gets a null one.
        if (tjDecompress2(handle, data, static_cast<unsigned long>(jpeg.size()), image.bits(), image.width(),
                          int(image.bytesPerLine()), image.height(), TJPF_BGRA, 0) != 0) {
            image = QImage();
        }
    }
    tjDestroy(handle);
    return image;
}

::testing::AssertionResult closeOpaque(const QImage& ours, const QImage& reference, int largest, double meanBelow)
{
    // Both images are read as 32-bit pixels below, so the reference has to be in such a format
    // too.
    if (ours.size() != reference.size() || ours.format() != QImage::Format_ARGB32_Premultiplied)
        return ::testing::AssertionFailure() << "size or format differs";
    int found = 0;
    double total = 0;
    for (int y = 0; y < ours.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(ours.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
        for (int x = 0; x < ours.width(); ++x) {
            if (qAlpha(a[x]) != 255)
                return ::testing::AssertionFailure() << "not opaque at " << x << ", " << y;
            // Compares blue, green and red in turn. Alpha has already been checked on its own.
            for (int shift : {0, 8, 16}) {
                const int difference = std::abs(int((a[x] >> shift) & 0xff) - int((b[x] >> shift) & 0xff));
                found = std::max(found, difference);
                total += difference;
            }
        }
    }
    // Averages over three channels per pixel: a total of 6 in a 2 by 2 image is 6 / 12 = 0.5.
    const double mean = total / (3.0 * ours.width() * ours.height());
    // The largest difference may equal its limit, but the mean has to stay below its own.
    if (found > largest || mean >= meanBelow)
        return ::testing::AssertionFailure() << "largest difference " << found << ", mean " << mean;
    return ::testing::AssertionSuccess();
}

} // namespace quillet::fixtures
