#pragma once
// The TurboJPEG adapter: quarter turns and mirrors of a JPEG done on its coded blocks, so no
// pixel is decoded or compressed again. Any thread; no shared state.

#include "model/ImageOrientation.h"

#include <QByteArray>
#include <optional>

namespace quillet::JpegTransform {

// The JPEG with its stored pixels laid as `orientation` says, every marker of the original
// (EXIF, XMP, ICC, comments) copied. None when the bytes are not a readable JPEG, or the turn
// would move a partial block at the right or bottom edge (those edge pixels would be dropped).
std::optional<QByteArray> transformed(const QByteArray& jpeg, ImageOrientation orientation);

} // namespace quillet::JpegTransform
