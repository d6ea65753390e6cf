#pragma once
// The libvips side of TiledImage: each level a libvips pipeline over the file, made when first
// read. Include only from the codec module's adapters: it pulls in glib.

#include "imageio/TiledImage.h"

#include <QByteArray>
#include <memory>
#include <vips/vips8>

namespace quillet::VipsTiledImage {

struct Opening {
    QByteArray path;
    QByteArray loader;   // libvips' loader for the file, by its type name
    VipsFailOn failOn = VIPS_FAIL_ON_ERROR;
    int orientation = 1; // EXIF orientation still to apply
    QSize stored;        // as the file stores it
};

// Reads nothing but headers. Throws vips::VError when they cannot be read.
std::shared_ptr<TiledImage> open(const Opening& opening);

} // namespace quillet::VipsTiledImage
