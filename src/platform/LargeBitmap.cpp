// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LargeBitmap.h"

#include <algorithm>
#include <sys/mman.h>

namespace quillet {

namespace {

// Hands out large buffers and bitmaps that the kernel is asked to back with 2 MB pages, so their
// first use takes few page faults. Requests under 2 MB get ordinary memory instead. What
// allocateInHugePages() returns is released with std::free, by LargeBufferFree or by the image's
// cleanup function.
constexpr std::size_t hugePage = std::size_t(2) << 20;

// Whole huge pages, aligned to one, so every page of the buffer can be one.
void* allocateInHugePages(std::size_t bytes)
{
    void* memory = nullptr;
    if (posix_memalign(&memory, hugePage, (bytes + hugePage - 1) / hugePage * hugePage) != 0)
        return nullptr;
    madvise(memory, bytes, MADV_HUGEPAGE);
    return memory;
}

} // namespace

void adviseHugePages(void* start, std::size_t bytes)
{
    // The start rounds up and the end down: 4 MB from address 3 MB leaves 4 MB to 6 MB, one whole
    // page.
    const auto begin = (reinterpret_cast<std::uintptr_t>(start) + hugePage - 1) & ~(hugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(hugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

LargeBuffer newLargeBuffer(std::size_t bytes)
{
    // At least one byte, since malloc(0) may return null, which here means out of memory.
    if (bytes < hugePage)
        return LargeBuffer(static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(bytes, 1))));
    return LargeBuffer(static_cast<std::uint8_t*>(allocateInHugePages(bytes)));
}

QImage newLargeBitmap(int width, int height)
{
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    if (bytes < hugePage)
        return QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    void* memory = allocateInHugePages(bytes);
    if (!memory)
        return {};
    QImage image(static_cast<uchar*>(memory), width, height, qsizetype(width) * 4, QImage::Format_ARGB32_Premultiplied,
                 [](void* buffer) { std::free(buffer); }, memory);
    // A null image has not taken over the buffer.
    if (image.isNull())
        std::free(memory);
    return image;
}

} // namespace quillet
