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

} // namespace quillet::fixtures
