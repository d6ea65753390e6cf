#include "model/JpegTransform.h"

#include <turbojpeg.h>

#include <memory>

namespace quillet::JpegTransform {

namespace {

struct HandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

int operationCode(Operation operation)
{
    switch (operation) {
    case Operation::none: return TJXOP_NONE;
    case Operation::mirrorHorizontally: return TJXOP_HFLIP;
    case Operation::mirrorVertically: return TJXOP_VFLIP;
    case Operation::transpose: return TJXOP_TRANSPOSE;
    case Operation::transverse: return TJXOP_TRANSVERSE;
    case Operation::turn90: return TJXOP_ROT90;
    case Operation::turn180: return TJXOP_ROT180;
    case Operation::turn270: return TJXOP_ROT270;
    }
    return TJXOP_NONE;
}

} // namespace

std::optional<QByteArray> transformed(const QByteArray& jpeg, Operation operation)
{
    const Handle handle(tjInitTransform());
    if (!handle || jpeg.isEmpty())
        return std::nullopt;
    tjtransform transform{};
    transform.op = operationCode(operation);
    // Refuse rather than trim: a partial edge block cannot be moved to the other side.
    transform.options = TJXOPT_PERFECT;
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
