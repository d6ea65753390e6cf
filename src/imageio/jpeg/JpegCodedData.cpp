// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/jpeg/JpegCodedData.h"

#include "imageio/jpeg/JpegProgressiveDecoder.h"

#include "platform/ParallelFor.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

// In this order: jpeglib.h needs FILE, jerror.h the types of jpeglib.h.
#include <jpeglib.h>

#include <jerror.h>

namespace quillet::JpegCodedData {

namespace {

struct Checker {
    jpeg_error_mgr manager; // first, so libjpeg's pointer to it is one to the checker
    std::jmp_buf failed;
};

[[noreturn]] void stop(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Checker*>(info->err)->failed, 1);
}

void onMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return; // trace output
    switch (info->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE: stop(info);
    default: break; // extraneous bytes, unknown transforms and the like leave the pixels whole
    }
}

// Blocks read with any warning at all (parameters libjpeg had to guess at included) are no
// source for a new file.
void onAnyWarning(j_common_ptr info, int level)
{
    if (level < 0)
        stop(info);
}

void silently(j_common_ptr) {}

// libjpeg sizes its buffers from the frame it has just read.
bool exceeds(const jpeg_decompress_struct& info, std::int64_t maximumPixels)
{
    return std::int64_t(info.image_width) * std::int64_t(info.image_height) > maximumPixels;
}

void watch(jpeg_decompress_struct& info, Checker& checker, void (*onWarning)(j_common_ptr, int))
{
    info.err = jpeg_std_error(&checker.manager);
    checker.manager.error_exit = stop;
    checker.manager.emit_message = onWarning;
    checker.manager.output_message = silently;
}

} // namespace

bool isComplete(const QByteArray& path, std::int64_t maximumPixels)
{
    // Read a little at a time, not mapped: the pages of a mapped file count as the process's own
    // while they stay mapped, and a big photo's would be tens of mebibytes beside its bitmap.
    FILE* file = std::fopen(path.constData(), "rb");
    if (!file)
        return false;

    jpeg_decompress_struct info;
    Checker checker;
    watch(info, checker, onMessage);
    // Past the jump target, memory comes only from libjpeg's pools, which destroying frees.
    jpeg_create_decompress(&info);
    if (setjmp(checker.failed)) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return false;
    }
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    if (exceeds(info, maximumPixels)) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return false;
    }
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    info.do_block_smoothing = FALSE;
    // Every component is entropy-decoded either way; grey output skips the colour work.
    if (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_GRAYSCALE)
        info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                info.output_width * JDIMENSION(info.output_components), 1);
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, rows, 1);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return true;
}

namespace {

std::optional<JpegCoefficients> read(const QByteArray& jpeg, std::int64_t maximumPixels, bool parallel)
{
    if (jpeg.size() < 4)
        return std::nullopt;
    // What a jump out of libjpeg must not leave half-built lives on the heap, owned from before
    // the jump target (locals changed after setjmp are indeterminate after the jump).
    struct Reading {
        JpegCoefficients blocks;
        std::vector<std::vector<JBLOCKROW>> rows; // per component, libjpeg's rows of blocks
    };
    const auto reading = std::make_unique<Reading>();
    jpeg_decompress_struct info;
    Checker checker;
    watch(info, checker, onAnyWarning);
    jpeg_create_decompress(&info);
    if (setjmp(checker.failed)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    if (exceeds(info, maximumPixels)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    // A progressive file's scans are decoded on several cores when the project's decoder takes
    // them; its headers were read above, so libjpeg's word on them stands either way.
    if (parallel && info.progressive_mode && !info.arith_code) {
        std::optional<JpegCoefficients> parallel = JpegProgressiveDecoder::decode(
            {reinterpret_cast<const std::uint8_t*>(jpeg.constData()), std::size_t(jpeg.size())}, maximumPixels);
        if (parallel) {
            jpeg_destroy_decompress(&info);
            return parallel;
        }
    }
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
    if (info.data_precision != 8 || info.num_components < 1 || info.num_components > 4) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }

    JpegCoefficients& blocks = reading->blocks;
    blocks.width = int(info.image_width);
    blocks.height = int(info.image_height);
    blocks.precision = info.data_precision;
    for (std::size_t t = 0; t < NUM_QUANT_TBLS && t < blocks.quantTables.size(); ++t) {
        if (const JQUANT_TBL* table = info.quant_tbl_ptrs[t]) {
            blocks.quantTablePresent[t] = true;
            std::copy(std::begin(table->quantval), std::end(table->quantval), blocks.quantTables[t].begin());
        }
    }
    blocks.components.resize(std::size_t(info.num_components));
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        JpegComponentBlocks& out = blocks.components[std::size_t(c)];
        out.id = component.component_id;
        out.horizontalSampling = component.h_samp_factor;
        out.verticalSampling = component.v_samp_factor;
        out.quantTable = component.quant_tbl_no;
        out.widthInBlocks = int(component.width_in_blocks);
        out.heightInBlocks = int(component.height_in_blocks);
    }
    if (info.num_components > 1) {
        const int mcusPerRow = (blocks.width + blocks.mcuWidth() - 1) / blocks.mcuWidth();
        const int mcuRows = (blocks.height + blocks.mcuHeight() - 1) / blocks.mcuHeight();
        for (JpegComponentBlocks& out : blocks.components) {
            out.widthInBlocks = mcusPerRow * out.horizontalSampling;
            out.heightInBlocks = mcuRows * out.verticalSampling;
        }
    }
    // libjpeg's arrays are rounded up to whole sampling factors, which is whole MCUs for every
    // usual layout; rows it reads a factor at a time.
    reading->rows.resize(blocks.components.size());
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        const auto step = JDIMENSION(component.v_samp_factor);
        const JDIMENSION stored = (component.height_in_blocks + step - 1) / step * step;
        for (JDIMENSION row = 0; row < stored; row += step) {
            JBLOCKARRAY some = (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info), arrays[c], row, step, FALSE);
            reading->rows[std::size_t(c)].insert(reading->rows[std::size_t(c)].end(), some, some + step);
        }
    }

    try {
        for (int c = 0; c < info.num_components; ++c) {
            JpegComponentBlocks& out = blocks.components[std::size_t(c)];
            out.coefficients.resize(std::size_t(out.widthInBlocks) * std::size_t(out.heightInBlocks) * 64);
            const std::vector<JBLOCKROW>& rows = reading->rows[std::size_t(c)];
            const int storedWidth = int((info.comp_info[c].width_in_blocks + JDIMENSION(info.comp_info[c].h_samp_factor) - 1)
                                        / JDIMENSION(info.comp_info[c].h_samp_factor)
                                        * JDIMENSION(info.comp_info[c].h_samp_factor));
            const int width = std::min(out.widthInBlocks, storedWidth);
            const int height = std::min(out.heightInBlocks, int(rows.size()));
            parallelFor(height, [&](int row) {
                std::memcpy(out.block(0, row), rows[std::size_t(row)], std::size_t(width) * sizeof(JBLOCK));
            });
        }
    } catch (const std::bad_alloc&) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_destroy_decompress(&info);
    return std::move(reading->blocks);
}

} // namespace

std::optional<JpegCoefficients> coefficients(const QByteArray& jpeg, std::int64_t maximumPixels)
{
    return read(jpeg, maximumPixels, true);
}

std::optional<JpegCoefficients> serialCoefficients(const QByteArray& jpeg, std::int64_t maximumPixels)
{
    return read(jpeg, maximumPixels, false);
}

} // namespace quillet::JpegCodedData
