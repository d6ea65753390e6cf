// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ExifFixtures.h"

#include <QFile>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace quillet::fixtures {

// Writes and reads EXIF tags of image files on disk through exiv2, so tests can compare metadata
// before and after a save.
void addCameraMetadata(const QString& path)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    // Existing tags are loaded first so that writing back keeps them.
    image->readMetadata();
    image->exifData()["Exif.Image.Model"] = "QuilletCam 1";
    image->exifData()["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    // Degrees, minutes and seconds as fractions: 2400/100 is 24 seconds.
    image->exifData()["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 2400/100";
    image->writeMetadata();
}

std::string exifValue(const QString& path, const char* key)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    const auto found = image->exifData().findKey(Exiv2::ExifKey(key));
    return found == image->exifData().end() ? std::string() : found->toString();
}

} // namespace quillet::fixtures
