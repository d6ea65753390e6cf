/*
 * Turns and mirrors an in-memory JPEG with TurboJPEG's lossless transform. An orientation is first
 * reduced to a single operation code, then applied through a handle that is destroyed on every
 * return path. An empty input, a missing handle or a status other than 0 gives no result.
 */
#include "model/JpegTransform.h"

#include <turbojpeg.h>

#include <memory>

namespace quillet::JpegTransform {

namespace {

struct HandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Turned clockwise, then mirrored left to right: the transform TurboJPEG names for it.
int operationCode(ImageOrientation orientation)
{
    static constexpr int unmirrored[] = {TJXOP_NONE, TJXOP_ROT90, TJXOP_ROT180, TJXOP_ROT270};
    static constexpr int mirrored[] = {TJXOP_HFLIP, TJXOP_TRANSPOSE, TJXOP_VFLIP, TJXOP_TRANSVERSE};
    // The remainder keeps the sign of a negative count, so 4 is added and the remainder taken
    // again: -1 stays -1, then becomes 3, the 270 degree entry.
    const int turns = ((orientation.clockwiseTurns % 4) + 4) % 4;
    return orientation.mirrored ? mirrored[turns] : unmirrored[turns];
}

} // namespace

std::optional<QByteArray> transformed(const QByteArray& jpeg, ImageOrientation orientation)
{
    const Handle handle(tjInitTransform());
    if (!handle || jpeg.isEmpty())
        return std::nullopt;
    tjtransform transform{};
    transform.op = operationCode(orientation);
    // Refuse rather than trim: a partial edge block cannot be moved to the other side.
    transform.options = TJXOPT_PERFECT;
    // Left null so that TurboJPEG allocates the output itself; the bytes are copied into the
    // result before tjFree releases them.
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    const int status = tjTransform(handle.get(), reinterpret_cast<const unsigned char*>(jpeg.constData()),
                                   static_cast<unsigned long>(jpeg.size()), 1, &output, &outputSize, &transform,
                                   TJFLAG_STOPONWARNING);
    std::optional<QByteArray> result;
    if (status == 0 && output && outputSize > 0)
        result = QByteArray(reinterpret_cast<const char*>(output), qsizetype(outputSize));
    tjFree(output);
    return result;
}

} // namespace quillet::JpegTransform
