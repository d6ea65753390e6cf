// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ImageLoading's share of the codec module (see imageio/CodecModule.h): the libvips adapter for
// files, imageio/codecs/VipsImageCodecs.cpp, is built into the module and hands these functions over as a
// table (the entry point imageCodecsEntry). The functions of ImageLoading.h call through it and
// keep the process-wide cache, which the module is given to fill.

#include "imageio/ImageLoading.h"

namespace quillet {

struct ImageCodecsTable {
    static constexpr int currentVersion = 5;
    int version;
    // Before anything else: what libvips starts with, and the cache full decodes go into.
    void (*configure)(const char* argv0, ImageCache* cache);
    bool (*start)();
    void (*shutdown)();
    QImage (*loadOriented)(const QUrl& url);
    std::optional<ImageLoading::ImagePreview> (*loadPreview)(const QUrl& url, QSize cover);
    QImage (*loadThumbnail)(const QUrl& url, int maxPixelSize);
    std::optional<ImageWritingError> (*write)(const QImage& image, const QUrl& url, const std::optional<QUrl>& source,
                                              std::optional<double> dpi);
    std::variant<bool, ImageWritingError> (*writeTurnedJpeg)(const QUrl& source, const QUrl& url, ImageOrientation edits);
    std::variant<QByteArray, ImageWritingError> (*encodeExportImage)(const QImage& image, const QString& extension,
                                                                      double dpi);
    void (*setLargestBitmapPixelCount)(qint64 pixels);
    std::shared_ptr<TiledImage> (*openTiled)(const QUrl& url);
    std::optional<ImageWritingError> (*writeTiled)(const QUrl& source, const QUrl& url,
                                                   const ImageLoading::TiledWrite& request);
};

inline constexpr const char* imageCodecsEntry = "quillet_image_codecs";

} // namespace quillet
