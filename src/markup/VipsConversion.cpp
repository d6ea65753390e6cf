#include "markup/VipsConversion.h"

#include <QtEndian>
#include <cstring>
#include <vector>

namespace quillet::VipsConversion {

namespace {

struct RowSink {
    uchar* bits;
    qsizetype bytesPerLine;
};

int copyRows(VipsRegion* region, VipsRect* area, void* context)
{
    const auto* sink = static_cast<const RowSink*>(context);
    const size_t rowBytes = size_t(area->width) * 4;
    for (int y = area->top; y < area->top + area->height; ++y) {
        std::memcpy(sink->bits + y * sink->bytesPerLine + size_t(area->left) * 4,
                    VIPS_REGION_ADDR(region, area->left, y), rowBytes);
    }
    return 0;
}

vips::VImage withoutProfile(vips::VImage image)
{
    image = image.copy();
    image.remove(VIPS_META_ICC_NAME);
    return image;
}

} // namespace

vips::VImage toSRGB8(vips::VImage image)
{
    if (image.get_typeof(VIPS_META_ICC_NAME) != 0) {
        // Always through the profile: an 8-bit "sRGB" JPEG may carry Adobe RGB or Display P3.
        try {
            image = image.icc_transform("srgb", vips::VImage::option()->set("embedded", true)->set("depth", 8));
        } catch (const vips::VError&) {
            // A damaged or mismatched profile: show the numbers as they are rather than nothing.
            vips_error_clear();
            image = withoutProfile(image);
        }
    }
    const VipsInterpretation interpretation = image.interpretation();
    const bool grey = interpretation == VIPS_INTERPRETATION_B_W || interpretation == VIPS_INTERPRETATION_GREY16;
    if (!grey && interpretation != VIPS_INTERPRETATION_sRGB) {
        try {
            image = image.colourspace(VIPS_INTERPRETATION_sRGB);
        } catch (const vips::VError&) {
            vips_error_clear();
        }
    }
    if (image.format() != VIPS_FORMAT_UCHAR) {
        if (image.format() == VIPS_FORMAT_USHORT)
            image = (image / 257).cast(VIPS_FORMAT_UCHAR);
        else
            image = image.cast(VIPS_FORMAT_UCHAR);
    }
    switch (image.bands()) {
    case 1: image = vips::VImage::bandjoin({image, image, image}); break;
    case 2: {
        vips::VImage level = image.extract_band(0);
        image = vips::VImage::bandjoin({level, level, level, image.extract_band(1)});
        break;
    }
    case 3:
    case 4: break;
    default: image = image.extract_band(0, vips::VImage::option()->set("n", 4)); break;
    }
    return image;
}

QImage toQImage(vips::VImage image, QImage::Format format)
{
    image = toSRGB8(image);
    const bool hasAlpha = image.bands() == 4;
    QImage::Format written = QImage::Format_RGBA8888;
    if (format == QImage::Format_ARGB32_Premultiplied) {
        // ARGB32 is one native-endian word per pixel: B, G, R, A in memory on little-endian.
        // (The member bandjoin taking a list ignores the image it is called on: use the static one.)
        const vips::VImage alpha = hasAlpha ? image.extract_band(3) : image.extract_band(0).new_from_image(255);
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
            image = vips::VImage::bandjoin({image.extract_band(2), image.extract_band(1), image.extract_band(0), alpha});
        else
            image = vips::VImage::bandjoin({alpha, image.extract_band(0), image.extract_band(1), image.extract_band(2)});
        // Opaque pixels are already premultiplied; only real alpha needs the conversion below.
        written = hasAlpha ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied;
    } else if (!hasAlpha) {
        image = image.bandjoin_const({255});
    }
    image = image.cast(VIPS_FORMAT_UCHAR);

    QImage result(image.width(), image.height(), written);
    if (result.isNull())
        throw vips::VError("out of memory for the decoded image");
    RowSink sink{result.bits(), result.bytesPerLine()};
    if (vips_sink_disc(image.get_image(), copyRows, &sink) != 0)
        throw vips::VError();
    if (written != format)
        result.convertTo(format);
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
    VipsImage* copy = nullptr;
    if (size_t(rgba.bytesPerLine()) == rowBytes) {
        copy = vips_image_new_from_memory_copy(rgba.constBits(), rowBytes * size_t(height), width, height, 4,
                                               VIPS_FORMAT_UCHAR);
    } else {
        std::vector<uchar> packed(rowBytes * size_t(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(packed.data() + size_t(y) * rowBytes, rgba.constScanLine(y), rowBytes);
        copy = vips_image_new_from_memory_copy(packed.data(), packed.size(), width, height, 4, VIPS_FORMAT_UCHAR);
    }
    if (!copy)
        throw vips::VError();
    vips::VImage result(copy);
    return result.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

} // namespace quillet::VipsConversion
