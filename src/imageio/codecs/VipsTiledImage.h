// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The libvips side of TiledImage: each level a libvips pipeline over the file, made when first
// read. Include only from the codec module's adapters: it pulls in glib.

#include "imageio/TiledImage.h"

class QPainter;

#include <QByteArray>
#include <functional>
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

// `image` (8-bit RGB, three or four bands) with `paint` drawing over the regions that meet
// `bounds`, region by region as libvips asks for them, on its worker threads; the painter's
// coordinates are the image's pixels. Throws vips::VError.
vips::VImage withOverlay(const vips::VImage& image, std::function<void(QPainter&, QRect)> paint, QRect bounds);

} // namespace quillet::VipsTiledImage
