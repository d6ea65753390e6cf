#pragma once
// A PNG writer for big bitmaps that uses every core: the rows are filtered and deflated in bands
// in parallel, each band an independent deflate stream ended by a full flush, joined into the one
// zlib stream PNG requires with a combined Adler-32. An opaque bitmap is written as RGB, one
// with transparency as straight RGBA. No metadata but the resolution. Any thread.

#include <QByteArray>
#include <QImage>
#include <optional>

namespace quillet::PngEncoder {

// The PNG bytes of `image` with `dpi` recorded (none when dpi ≤ 0); none when zlib fails.
std::optional<QByteArray> encode(const QImage& image, double dpi);

} // namespace quillet::PngEncoder
