// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A PNG writer for big bitmaps that uses every core: the rows are filtered and deflated in bands
// in parallel, each band an independent deflate stream ended by a full flush, joined into the one
// zlib stream PNG requires with a combined Adler-32. A grey bitmap is written as grey, an opaque
// one as RGB, one with transparency as straight RGBA; at 16 bits a sample when the bitmap holds
// more than 8 a channel, else at 8. No metadata but the resolution. Any thread.

#include <QByteArray>
#include <QImage>
#include <optional>

namespace quillet::PngEncoder {

// The PNG bytes of `image` with `dpi` recorded (none when it is not positive and finite; held to
// the 1 … 2³¹ − 1 pixels per metre the format can record); none when zlib fails.
std::optional<QByteArray> encode(const QImage& image, double dpi);

} // namespace quillet::PngEncoder
