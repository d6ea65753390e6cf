#pragma once
// Moving pixels between QImage and libvips. Include only from the .cpp files of the libvips
// adapters: it pulls in glib. Images in memory are 8-bit sRGB with alpha.

#include <QImage>
#include <vips/vips8>

namespace quillet::VipsConversion {

// Any libvips image as an 8-bit, four-band (RGBA, straight alpha) QImage, deep-copied.
// Images with an embedded profile are converted to sRGB through it (CMYK and 16-bit included).
// Throws vips::VError on failure, like the rest of the libvips C++ API.
QImage toQImage(vips::VImage image);

// A QImage as a four-band 8-bit sRGB libvips image owning a copy of the pixels (straight alpha).
vips::VImage fromQImage(const QImage& image);

} // namespace quillet::VipsConversion
