/*
 * Allocates 32-bit bitmaps, leaving those under 2 MiB to QImage and backing larger ones with an
 * aligned buffer that the image frees.
 */
#include "model/LargeBitmap.h"

#include <cstdlib>
#include <sys/mman.h>

namespace quillet {

QImage newLargeBitmap(int width, int height)
{
    constexpr size_t hugePage = size_t(2) << 20;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (bytes < hugePage)
        return QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    void* memory = nullptr;
    // Rounded up to whole huge pages: 1000 × 600 pixels need 2,400,000 bytes and get 4,194,304.
    if (posix_memalign(&memory, hugePage, (bytes + hugePage - 1) / hugePage * hugePage) != 0)
        return {};
    madvise(memory, bytes, MADV_HUGEPAGE);
    QImage image(static_cast<uchar*>(memory), width, height, qsizetype(width) * 4, QImage::Format_ARGB32_Premultiplied,
                 [](void* buffer) { std::free(buffer); }, memory);
    if (image.isNull())
        std::free(memory);
    return image;
}

} // namespace quillet
