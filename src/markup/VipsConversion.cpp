#include "markup/VipsConversion.h"

#include <cstring>
#include <vector>

namespace quillet::VipsConversion {

QImage toQImage(vips::VImage image)
{
    const bool hasProfile = image.get_typeof(VIPS_META_ICC_NAME) != 0;
    if (hasProfile && (image.interpretation() != VIPS_INTERPRETATION_sRGB || image.format() != VIPS_FORMAT_UCHAR))
        image = image.icc_transform("srgb", vips::VImage::option()->set("embedded", true)->set("depth", 8));
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB
        && image.interpretation() != VIPS_INTERPRETATION_B_W) {
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    }
    if (image.format() != VIPS_FORMAT_UCHAR) {
        // 16-bit greys and colours scale down; others are clipped into range.
        if (image.format() == VIPS_FORMAT_USHORT)
            image = (image / 257).cast(VIPS_FORMAT_UCHAR);
        else
            image = image.cast(VIPS_FORMAT_UCHAR);
    }
    switch (image.bands()) {
    case 1: image = image.bandjoin({image, image}).bandjoin_const({255}); break;
    case 2: {
        vips::VImage grey = image.extract_band(0);
        image = grey.bandjoin({grey, grey, image.extract_band(1)});
        break;
    }
    case 3: image = image.bandjoin_const({255}); break;
    case 4: break;
    default: image = image.extract_band(0, vips::VImage::option()->set("n", 4)); break;
    }

    size_t size = 0;
    void* data = image.write_to_memory(&size);
    const int width = image.width();
    const int height = image.height();
    QImage result(width, height, QImage::Format_RGBA8888);
    if (result.isNull()) {
        g_free(data);
        throw vips::VError("out of memory for the decoded image");
    }
    const auto* source = static_cast<const uchar*>(data);
    const size_t rowBytes = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(result.scanLine(y), source + size_t(y) * rowBytes, rowBytes);
    g_free(data);
    return result;
}

vips::VImage fromQImage(const QImage& image)
{
    const QImage rgba = image.format() == QImage::Format_RGBA8888
        ? image
        : image.convertToFormat(QImage::Format_RGBA8888);
    const int width = rgba.width();
    const int height = rgba.height();
    const size_t rowBytes = size_t(width) * 4;
    std::vector<uchar> packed(rowBytes * size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(packed.data() + size_t(y) * rowBytes, rgba.constScanLine(y), rowBytes);
    VipsImage* copy = vips_image_new_from_memory_copy(packed.data(), packed.size(), width, height, 4,
                                                      VIPS_FORMAT_UCHAR);
    if (!copy)
        throw vips::VError();
    vips::VImage result(copy);
    return result.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

} // namespace quillet::VipsConversion
