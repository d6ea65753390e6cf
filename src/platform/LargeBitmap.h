// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bitmaps and buffers big enough that their first touch costs more than filling them.

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace quillet {

// Asks for [start, start + bytes) in huge pages where the system offers them, before it is first
// touched: 4 KB pages come one fault at a time, and a photograph's buffers are thousands of them.
// A hint only; the parts that are not whole aligned huge pages stay as they are.
void adviseHugePages(void* start, std::size_t bytes);

struct LargeBufferFree {
    void operator()(std::uint8_t* memory) const { std::free(memory); }
};
using LargeBuffer = std::unique_ptr<std::uint8_t[], LargeBufferFree>;

// `bytes` of uninitialised, freshly mapped memory, in huge pages where the system offers them.
// Null when memory runs out.
LargeBuffer newLargeBuffer(std::size_t bytes);

// An opaque-ready Format_ARGB32_Premultiplied bitmap of such memory: a 24-megapixel image
// otherwise costs some twenty thousand page faults on first touch, a good part of its decode.
// Null when memory runs out.
QImage newLargeBitmap(int width, int height);

} // namespace quillet
