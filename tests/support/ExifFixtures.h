// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// EXIF on test files, through exiv2: the camera model and GPS position that saving must keep.

#include <QString>
#include <string>

namespace quillet::fixtures {

// Writes the camera model "QuilletCam 1" and a GPS latitude into the file's EXIF.
void addCameraMetadata(const QString& path);
// The tag's value as exiv2 prints it; empty when the file has no such tag.
std::string exifValue(const QString& path, const char* key);

} // namespace quillet::fixtures
