// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// libjpeg as the JPEG fuzz targets' reference: its errors jump back to the caller's setjmp, and
// its warnings are counted, those about the data apart from those about the headers' own
// bookkeeping (an unknown JFIF revision or Adobe transform, a bad ICC marker), which leave the
// blocks as coded.

#include <csetjmp>
#include <cstdio>

// In this order: jpeglib.h needs FILE, jerror.h the types of jpeglib.h.
#include <jpeglib.h>

#include <jerror.h>

namespace quillet::fuzz {

struct LibjpegTrap {
    jpeg_error_mgr manager; // first, so libjpeg's pointer to it is one to the trap
    std::jmp_buf back;
    int warnings = 0;
    int dataWarnings = 0;

    // Makes `info` report to this trap; call before jpeg_create_decompress, then setjmp(back).
    void watch(jpeg_decompress_struct& info)
    {
        info.err = jpeg_std_error(&manager);
        manager.error_exit = [](j_common_ptr common) { std::longjmp(reinterpret_cast<LibjpegTrap*>(common->err)->back, 1); };
        manager.emit_message = [](j_common_ptr common, int level) {
            if (level >= 0)
                return;
            auto* trap = reinterpret_cast<LibjpegTrap*>(common->err);
            ++trap->warnings;
            switch (common->err->msg_code) {
            case JWRN_JFIF_MAJOR:
            case JWRN_ADOBE_XFORM:
            case JWRN_BOGUS_ICC: break;
            default: ++trap->dataWarnings;
            }
        };
        manager.output_message = [](j_common_ptr) {};
    }
};

} // namespace quillet::fuzz
