#include "support/JpegFixtures.h"

#include "support/ImageFixtures.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

namespace quillet::fixtures {

namespace {

// libjpeg reports errors by calling back; a jump back to the caller keeps it from exiting.
struct ErrorTrap {
    jpeg_error_mgr manager{};
    std::jmp_buf back{};
    int dataWarnings = 0;
};

void jumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->back, 1);
}

void quiet(j_common_ptr) {}

// Warnings count when they are about the coded data; an odd JFIF version number is not.
void countWarning(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code != JWRN_JFIF_MAJOR)
        ++reinterpret_cast<ErrorTrap*>(info->err)->dataWarnings;
}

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
    if (layout.components == 1)
        pixels = pixels[1];
    std::size_t size = 0;
    auto* memory = static_cast<unsigned char*>(pixels.write_to_memory(&size));

    jpeg_compress_struct info{};
    ErrorTrap trap;
    info.err = trapping(trap);
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    QByteArray result;
    if (setjmp(trap.back) == 0) {
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &output, &outputSize);
        info.image_width = JDIMENSION(layout.width);
        info.image_height = JDIMENSION(layout.height);
        info.input_components = layout.components;
        info.in_color_space = layout.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, layout.quality, TRUE);
        info.comp_info[0].h_samp_factor = layout.lumaH;
        info.comp_info[0].v_samp_factor = layout.lumaV;
        for (int c = 1; c < info.num_components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
        info.restart_interval = unsigned(layout.restartInterval);
        info.arith_code = layout.arithmetic;
        if (layout.progressive)
            jpeg_simple_progression(&info);
        jpeg_start_compress(&info, TRUE);
        const auto stride = std::size_t(layout.width) * std::size_t(layout.components);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = memory + stride * info.next_scanline;
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        result = QByteArray(reinterpret_cast<const char*>(output), qsizetype(outputSize));
    }
    jpeg_destroy_compress(&info);
    std::free(output);
    g_free(memory);
    return result;
}

std::optional<JpegCoefficients> libjpegCoefficients(const QByteArray& jpeg)
{
    jpeg_decompress_struct info{};
    ErrorTrap trap;
    info.err = trapping(trap);
    std::optional<JpegCoefficients> result;
    // Outside the jump's reach, so a failure part way frees what was read.
    JpegCoefficients out;
    if (setjmp(trap.back) == 0) {
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&info, TRUE);
        jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
        out.width = int(info.image_width);
        out.height = int(info.image_height);
        out.precision = info.data_precision;
        for (int t = 0; t < NUM_QUANT_TBLS; ++t)
            if (const JQUANT_TBL* table = info.quant_tbl_ptrs[t]) {
                out.quantTablePresent[std::size_t(t)] = true;
                std::copy(table->quantval, table->quantval + 64, out.quantTables[std::size_t(t)].begin());
            }
        for (int c = 0; c < info.num_components; ++c) {
            const jpeg_component_info& source = info.comp_info[c];
            JpegComponentBlocks component;
            component.id = source.component_id;
            component.horizontalSampling = source.h_samp_factor;
            component.verticalSampling = source.v_samp_factor;
            component.quantTable = source.quant_tbl_no;
            if (info.num_components == 1) {
                component.widthInBlocks = int(source.width_in_blocks);
                component.heightInBlocks = int(source.height_in_blocks);
            } else {
                const int across = int((info.image_width + 8 * info.max_h_samp_factor - 1) / (8 * info.max_h_samp_factor));
                const int down = int((info.image_height + 8 * info.max_v_samp_factor - 1) / (8 * info.max_v_samp_factor));
                component.widthInBlocks = across * source.h_samp_factor;
                component.heightInBlocks = down * source.v_samp_factor;
            }
            component.coefficients.resize(std::size_t(component.widthInBlocks) * std::size_t(component.heightInBlocks) * 64);
            for (int row = 0; row < component.heightInBlocks; ++row) {
                JBLOCKARRAY blocks = (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info), arrays[c],
                                                                     JDIMENSION(row), 1, FALSE);
                for (int column = 0; column < component.widthInBlocks; ++column)
                    std::copy(blocks[0][column], blocks[0][column] + 64, component.block(column, row));
            }
            out.components.push_back(std::move(component));
        }
        jpeg_finish_decompress(&info);
        if (trap.dataWarnings == 0)
            result = std::move(out);
    }
    jpeg_destroy_decompress(&info);
    return result;
}

} // namespace quillet::fixtures
