#pragma once
// The TurboJPEG adapter: quarter turns and mirrors of a JPEG done on its coded blocks, so no
// pixel is decoded or compressed again. Any thread; no shared state.

#include <QByteArray>
#include <optional>

namespace quillet::JpegTransform {

// The eight ways of laying an image on its side or mirroring it. Turns are clockwise.
enum class Operation { none, mirrorHorizontally, mirrorVertically, transpose, transverse, turn90, turn180, turn270 };

// The JPEG with `operation` applied and every marker of the original (EXIF, XMP, ICC, comments)
// copied. None when the bytes are not a readable JPEG, or the operation would move a partial
// block at the right or bottom edge (those edge pixels would have to be dropped).
std::optional<QByteArray> transformed(const QByteArray& jpeg, Operation operation);

} // namespace quillet::JpegTransform
