// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The exiv2 adapter: EXIF blocks cleaned for saving, and EXIF and GPS directories added to
// encoded TIFF files (the TIFF writer of libvips stores none). Built into the codec module, whose
// writers are its only users. Any thread, once initialize() has run.

#include <QByteArray>
#include <QSize>
#include <QString>
#include <optional>

namespace quillet::ExifMetadata {

// Prepares exiv2 for use from several threads and silences its console warnings.
void initialize();

// `tiff` with the EXIF and GPS tags of the source added: taken from `exifBlob` (an EXIF block
// as image decoders hand it out) or else read from the file at sourcePath. Orientation becomes 1,
// the pixel dimensions `size` and the colour space sRGB; the embedded thumbnail is left behind.
// `tiff` unchanged when the source has no EXIF; none when the bytes cannot be rewritten.
std::optional<QByteArray> embedInTiff(const QByteArray& tiff, const QByteArray& exifBlob, const QString& sourcePath,
                                QSize size);

// A JPEG whose pixels were turned without re-encoding, with its EXIF and XMP made to match:
// orientation 1, the pixel dimensions `size`, no embedded thumbnail (it shows the old
// orientation). Every other marker is kept as it was. Unchanged without EXIF and XMP; none when
// the metadata cannot be rewritten.
std::optional<QByteArray> uprightJpeg(const QByteArray& jpeg, QSize size);

// An XMP packet with its orientation 1 and its pixel dimensions `size`, where it records them.
QByteArray uprightXmp(const QByteArray& xmp, QSize size);

// An EXIF block (as image decoders hand it out, with or without its "Exif" header) without the
// embedded thumbnail and its directory: the thumbnail still shows the old pixels. Unchanged
// when it cannot be parsed.
QByteArray withoutThumbnail(const QByteArray& exifBlob);

} // namespace quillet::ExifMetadata
