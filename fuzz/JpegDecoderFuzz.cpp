// SPDX-License-Identifier: GPL-3.0-or-later
// The project's decoder of coded blocks against libjpeg: whatever JpegEntropyDecoder reads, whole
// or in small speculative pieces, libjpeg's jpeg_read_coefficients reads without a word about the
// data and block for block the same; the reduced decode from the file refuses exactly what the
// blocks refuse and otherwise gives the image the blocks give, at the size the frame makes; the
// full decode of a file both read cleanly has the frame's size; the full decode from the blocks,
// as they are decoded or held, and from libjpeg's blocks of any coding, refuses what the reduced
// one refuses and otherwise has the frame's size, the same pixels either way.

#include "CodecFuzzSupport.h"
#include "LibjpegTrap.h"
#include "imageio/jpeg/JpegCoefficients.h"
#include "imageio/jpeg/JpegEntropyDecoder.h"
#include "imageio/jpeg/JpegFileDecoder.h"
#include "imageio/jpeg/JpegFullDecoder.h"
#include "imageio/jpeg/JpegReducedDecoder.h"

#include <QByteArray>
#include <QThreadPool>
#include <QImage>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <sys/mman.h>
#include <unistd.h>

using namespace quillet;
using fuzz::check;

namespace {

// Enough for every layout, small enough that libjpeg's arrays stay cheap.
constexpr std::int64_t maximumPixels = 1 << 20;

// What libjpeg reads: none when it fails; otherwise whether it warned about the data and whether
// its blocks are `ours`, field by field and block by block.
struct Reference {
    bool read = false;
    bool warned = false;       // about the data
    bool warnedAtAll = false;
    bool same = false;
};

bool sameFrame(const jpeg_decompress_struct& info, const JpegCoefficients& ours)
{
    if (int(info.image_width) != ours.width || int(info.image_height) != ours.height || info.data_precision != ours.precision
        || info.num_components != int(ours.components.size()))
        return false;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& theirs = info.comp_info[c];
        const JpegComponentBlocks& mine = ours.components[std::size_t(c)];
        if (theirs.component_id != mine.id || theirs.h_samp_factor != mine.horizontalSampling
            || theirs.v_samp_factor != mine.verticalSampling || theirs.quant_tbl_no != mine.quantTable)
            return false;
        const JQUANT_TBL* table = info.quant_tbl_ptrs[theirs.quant_tbl_no];
        if (!table || !ours.quantTablePresent[std::size_t(mine.quantTable)])
            return false;
        for (int i = 0; i < 64; ++i)
            if (table->quantval[i] != ours.quantTables[std::size_t(mine.quantTable)][std::size_t(i)])
                return false;
        // The blocks that hold the image; the project's arrays add whole MCUs' padding.
        if (int(theirs.width_in_blocks) > mine.widthInBlocks || int(theirs.height_in_blocks) > mine.heightInBlocks)
            return false;
    }
    return true;
}

Reference readByLibjpeg(const QByteArray& jpeg, const JpegCoefficients& ours)
{
    Reference reference;
    jpeg_decompress_struct info{};
    fuzz::LibjpegTrap trap{};
    trap.watch(info);
    jpeg_create_decompress(&info);
    if (setjmp(trap.back) == 0) {
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&info, TRUE);
        jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
        reference.read = true;
        reference.warned = trap.dataWarnings > 0;
        reference.warnedAtAll = trap.warnings > 0;
        reference.same = sameFrame(info, ours);
        for (int c = 0; reference.same && c < info.num_components; ++c) {
            const jpeg_component_info& component = info.comp_info[c];
            const JpegComponentBlocks& mine = ours.components[std::size_t(c)];
            for (JDIMENSION row = 0; reference.same && row < component.height_in_blocks; ++row) {
                JBLOCKARRAY blocks = (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info), arrays[c], row, 1, FALSE);
                for (JDIMENSION column = 0; reference.same && column < component.width_in_blocks; ++column) {
                    const int16_t* block = mine.block(int(column), int(row));
                    for (int k = 0; k < 64; ++k)
                        reference.same = reference.same && blocks[0][column][k] == block[k];
                }
            }
        }
    }
    jpeg_destroy_decompress(&info);
    return reference;
}

// Fill bytes before a stuffed zero (FF FF 00) in the coded data: the project's decoder reads
// them as what they are, fill bytes and then a stuffed FF, where libjpeg-turbo 2.1.5 takes the
// second FF for the start of a marker and decodes that block with stray coefficients. The
// project's reading stands; such files are left out of the comparison with libjpeg.
bool hasFillBeforeStuffing(const QByteArray& jpeg)
{
    for (qsizetype at = jpeg.indexOf("\xFF\xFF"); at >= 0; at = jpeg.indexOf("\xFF\xFF", at + 1)) {
        qsizetype end = at + 1;
        while (end < jpeg.size() && uchar(jpeg[end]) == 0xFF)
            ++end;
        if (end < jpeg.size() && jpeg[end] == 0)
            return true;
    }
    return false;
}

bool reducible(const JpegCoefficients& frame)
{
    if (frame.components.size() == 1)
        return true;
    if (frame.components.size() != 3)
        return false;
    for (const JpegComponentBlocks& c : frame.components)
        if (frame.maxHorizontalSampling() % c.horizontalSampling || frame.maxVerticalSampling() % c.verticalSampling)
            return false;
    return true;
}

// The bytes in a file in memory, for the full decode, which reads a file; -1 when none is made.
int fileOf(const QByteArray& jpeg)
{
    const int fd = memfd_create("jpeg", MFD_CLOEXEC);
    if (fd >= 0 && write(fd, jpeg.constData(), std::size_t(jpeg.size())) != jpeg.size()) {
        close(fd);
        return -1;
    }
    return fd;
}


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1 << 20))
        return 0;
    const QByteArray jpeg(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::span<const std::uint8_t> bytes(data, size);

    const std::optional<JpegCoefficients> ours = JpegEntropyDecoder::decode(bytes, maximumPixels);
    // In pieces of a few hundred bits, the speculative decode and its joins read the same.
    const std::optional<JpegCoefficients> inPieces
        = JpegEntropyDecoder::decode(bytes, maximumPixels, {.chunkBits = 64 + size % 512});
    check(ours.has_value() == inPieces.has_value());
    const bool prepared = JpegEntropyDecoder::prepare(bytes, maximumPixels) != nullptr;
    check(prepared || !ours);
    const bool visited = JpegEntropyDecoder::decodeEach(
        bytes, maximumPixels, [](const JpegCoefficients&) { return true; }, [](int, int, int, const std::int16_t*) {});
    check(visited == ours.has_value());

    const int reduction = 2 << (size % 3);
    const int orientation = 1 + int(size % 8);
    const auto upright = [&](const JpegCoefficients& frame) {
        const QSize stored(frame.width, frame.height);
        return orientation >= 5 ? stored.transposed() : stored;
    };
    JpegFullDecoder::storesRgb(jpeg);
    // Blocks of any coding libjpeg reads, progressive and arithmetic too.
    if (const std::optional<JpegCoefficients> theirs = JpegFullDecoder::readBlocks(jpeg, maximumPixels)) {
        const std::optional<QImage> full = JpegFullDecoder::decodeUpright(*theirs, orientation);
        check(full.has_value() == reducible(*theirs));
        check(!full || full->size() == upright(*theirs));
    }
    const QImage reduced = JpegReducedDecoder::decode(bytes, reduction, maximumPixels, orientation);
    if (!ours) {
        check(reduced.isNull());
        return 0;
    }
    {
        const std::optional<QImage> fromScan
            = JpegFullDecoder::decodeUpright(*JpegEntropyDecoder::prepare(bytes, maximumPixels), orientation);
        check(fromScan.has_value() == reducible(*ours));
        check(!fromScan || fromScan->size() == upright(*ours));
        check(fromScan == JpegFullDecoder::decodeUpright(*ours, orientation));
    }
    for (std::size_t c = 0; c < ours->components.size(); ++c)
        check(ours->components[c].coefficients == inPieces->components[c].coefficients);

    if (reducible(*ours)) {
        const QSize stored((ours->width + reduction - 1) / reduction, (ours->height + reduction - 1) / reduction);
        check(reduced.size() == (orientation >= 5 ? stored.transposed() : stored));
        const QImage fromBlocks = JpegReducedDecoder::decode(*ours, reduction);
        check(fromBlocks.size() == stored);
        if (orientation == 1)
            check(reduced == fromBlocks);
    } else {
        check(reduced.isNull());
    }

    if (hasFillBeforeStuffing(jpeg))
        return 0;
    const Reference reference = readByLibjpeg(jpeg, *ours);
    check(reference.read && !reference.warned && reference.same);

    // The full decode stops at any warning, about the headers' bookkeeping too, and libjpeg
    // upsamples only by whole factors.
    if (const int fd = fileOf(jpeg); fd >= 0) {
        const std::optional<QImage> full
            = JpegFileDecoder::decodeUpright("/proc/self/fd/" + QByteArray::number(fd), orientation, maximumPixels);
        close(fd);
        check(full.has_value() || reference.warnedAtAll || !reducible(*ours));
        const QSize size(ours->width, ours->height);
        check(!full || full->size() == (orientation >= 5 ? size.transposed() : size));
    }
    return 0;
}
