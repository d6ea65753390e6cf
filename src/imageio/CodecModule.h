// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The codec module: the libvips adapters (image decoding and encoding, the blur and mosaic
// effects), with the image metadata and lossless JPEG turns that only they use, built as
// codecs.so and loaded on first use (see platform/ProgramModule.h).

#include "platform/ProgramModule.h"

namespace quillet {

inline constexpr const char* codecModuleFile = "codecs.so";

inline ProgramModule& codecModule()
{
    static ProgramModule module(codecModuleFile);
    return module;
}

} // namespace quillet
