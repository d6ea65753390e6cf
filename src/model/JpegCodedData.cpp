#include "model/JpegCodedData.h"

#include <csetjmp>
#include <cstdio>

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
    case JWRN_HUFF_BAD_CODE: stop(info);
    default: break; // extraneous bytes, unknown transforms and the like leave the pixels whole
    }
}

void silently(j_common_ptr) {}

} // namespace

bool isComplete(const QByteArray& path)
{
    // Read a little at a time, not mapped: the pages of a mapped file count as the process's own
    // while they stay mapped, and a big photo's would be tens of mebibytes beside its bitmap.
    FILE* file = std::fopen(path.constData(), "rb");
    if (!file)
        return false;

    jpeg_decompress_struct info;
    Checker checker;
    info.err = jpeg_std_error(&checker.manager);
    checker.manager.error_exit = stop;
    checker.manager.emit_message = onMessage;
    checker.manager.output_message = silently;
    // Past the jump target, memory comes only from libjpeg's pools, which destroying frees.
    jpeg_create_decompress(&info);
    if (setjmp(checker.failed)) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return false;
    }
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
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

} // namespace quillet::JpegCodedData
