// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the libvips adapters share: moving pixels between QImage and libvips, and releasing
// libvips' per-thread buffers. Include only from the .cpp files of the adapters: it pulls in glib.
// Images in memory are 8-bit RGB with alpha, in sRGB or tagged with their own profile.

#include <QColorSpace>
#include <QImage>
#include <functional>
#include <vips/vips8>

namespace quillet {

// libvips starts on first use, on whichever thread needs it first: a start-up or a session
// that only shows PDFs never pays for it or for the modules it loads.
namespace VipsLibrary {
// What it starts with; `afterwards` runs once right after it started, on the same thread.
// Call before any libvips work.
void configure(const char* argv0, std::function<void()> afterwards);
// Starts it unless it has started already; false when it cannot start.
bool ensureStarted();
bool hasStarted();
} // namespace VipsLibrary

// Put first in a function that does libvips work: it starts libvips when needed, and threads
// libvips did not create (our pool's) release its per-thread buffers on the way out; the main
// thread keeps them.
struct VipsThreadRelease {
    VipsThreadRelease() { VipsLibrary::ensureStarted(); }
    ~VipsThreadRelease();
};

} // namespace quillet

namespace quillet::VipsConversion {

enum class ColourSpace {
    own,  // an RGB image keeps the numbers of its embedded profile, when Qt can describe it
    sRGB, // everything converted to sRGB through its profile (what reaches the screen)
};

// Any libvips image as 8-bit RGB with three bands, or four when it has alpha: in its own RGB
// profile (returned in `kept`, else invalid) or in sRGB. Other images with a profile (CMYK,
// grey, profiles Qt cannot read) are converted to sRGB through it.
vips::VImage toRGB8(vips::VImage image, ColourSpace target, QColorSpace* kept = nullptr);

// Any libvips image as a deep-copied QImage in `format`: Format_RGBA8888 (straight alpha) or
// Format_ARGB32_Premultiplied (the fastest for QPainter), turned and mirrored as EXIF
// `orientation` (1–8) asks, tagged with its own profile's QColorSpace when it keeps one.
// Pixels are streamed straight into place in the QImage, so a sequential decode never needs a
// second full-size buffer. Throws vips::VError on failure, like the rest of the libvips C++ API.
QImage toQImage(vips::VImage image, QImage::Format format = QImage::Format_RGBA8888, int orientation = 1,
                ColourSpace target = ColourSpace::sRGB);

// `area` of an 8-bit RGB(A) region (three or four bands) written into `target`
// (Format_ARGB32_Premultiplied or Format_RGBA8888), turned as EXIF `orientation` asks for an
// image stored at `stored` size; `targetOrigin` is where target's top-left pixel lies upright.
void copyRegion(VipsRegion* region, const VipsRect& area, QImage& target, int orientation, QSize stored,
                QPoint targetOrigin);

// A QImage as an 8-bit sRGB libvips image owning a copy of the pixels, straight alpha: four
// bands, or three when dropOpaqueAlpha is set and every pixel is opaque.
vips::VImage fromQImage(const QImage& image, bool dropOpaqueAlpha = false);

} // namespace quillet::VipsConversion
