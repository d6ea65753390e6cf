#include "markup/VipsConversion.h"

#include <QRgb>
#include <algorithm>
#include <cstring>
#include <vector>

namespace quillet::VipsConversion {

namespace {

// Where stored pixel (x, y) lands: u = ux·x + uy·y + u0, v = vx·x + vy·y + v0, for EXIF
// orientations 1–8 of a stored image `width` × `height`.
struct Placement {
    int ux, uy, u0, vx, vy, v0;
};

Placement placementFor(int orientation, int width, int height)
{
    switch (orientation) {
    case 2: return {-1, 0, width - 1, 0, 1, 0};
    case 3: return {-1, 0, width - 1, 0, -1, height - 1};
    case 4: return {1, 0, 0, 0, -1, height - 1};
    case 5: return {0, 1, 0, 1, 0, 0};
    case 6: return {0, -1, height - 1, 1, 0, 0};
    case 7: return {0, -1, height - 1, -1, 0, width - 1};
    case 8: return {0, 1, 0, -1, 0, width - 1};
    default: return {1, 0, 0, 0, 1, 0};
    }
}

// Rows of 3- or 4-band 8-bit RGB(A) written, turned into place, into a QImage of `format`.
// libvips calls this on one background thread, in order, while its workers decode the next
// rows, so widening, reordering and turning here overlap the decode instead of adding passes.
struct RowSink {
    uchar* bits;
    qsizetype bytesPerLine;
    int bands;
    QImage::Format format;
    Placement placement;
};

template <int Bands, bool Premultiplied>
inline quint32 pixelFrom(const uchar* in)
{
    const uchar alpha = Bands == 4 ? in[3] : 255;
    if constexpr (Premultiplied) {
        const QRgb argb = qRgba(in[0], in[1], in[2], alpha);
        return Bands == 4 ? qPremultiply(argb) : argb;
    } else {
        // RGBA8888 is bytes R, G, B, A in memory whatever the machine's byte order.
        quint32 word;
        const uchar bytes[4] = {in[0], in[1], in[2], alpha};
        std::memcpy(&word, bytes, 4);
        return word;
    }
}

template <int Bands, bool Premultiplied>
void copyArea(const RowSink& sink, VipsRegion* region, const VipsRect& area)
{
    const Placement& p = sink.placement;
    if (p.uy == 0) {
        // Rows stay rows (orientations 1–4): each one is written in a single run.
        for (int y = area.top; y < area.top + area.height; ++y) {
            const auto* in = static_cast<const uchar*>(VIPS_REGION_ADDR(region, area.left, y));
            auto* row = reinterpret_cast<quint32*>(sink.bits + qsizetype(p.vy * y + p.v0) * sink.bytesPerLine);
            for (int x = area.left; x < area.left + area.width; ++x, in += Bands)
                row[p.ux * x + p.u0] = pixelFrom<Bands, Premultiplied>(in);
        }
        return;
    }
    // Rows become columns: go in strips of 64 stored columns, so the output rows being
    // written stay in the cache across the stored rows of the area.
    constexpr int strip = 64;
    for (int x0 = area.left; x0 < area.left + area.width; x0 += strip) {
        const int x1 = std::min(area.left + area.width, x0 + strip);
        for (int y = area.top; y < area.top + area.height; ++y) {
            const auto* in = static_cast<const uchar*>(VIPS_REGION_ADDR(region, x0, y));
            const int u = p.uy * y + p.u0;
            for (int x = x0; x < x1; ++x, in += Bands) {
                auto* row = reinterpret_cast<quint32*>(sink.bits + qsizetype(p.vx * x + p.v0) * sink.bytesPerLine);
                row[u] = pixelFrom<Bands, Premultiplied>(in);
            }
        }
    }
}

int copyRows(VipsRegion* region, VipsRect* area, void* context)
{
    const auto& sink = *static_cast<const RowSink*>(context);
    const bool premultiplied = sink.format == QImage::Format_ARGB32_Premultiplied;
    if (sink.bands == 4)
        premultiplied ? copyArea<4, true>(sink, region, *area) : copyArea<4, false>(sink, region, *area);
    else
        premultiplied ? copyArea<3, true>(sink, region, *area) : copyArea<3, false>(sink, region, *area);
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

QImage toQImage(vips::VImage image, QImage::Format format, int orientation)
{
    Q_ASSERT(format == QImage::Format_RGBA8888 || format == QImage::Format_ARGB32_Premultiplied);
    image = toSRGB8(image);
    if (orientation < 1 || orientation > 8)
        orientation = 1;
    const bool swapsSides = orientation >= 5;
    QImage result(swapsSides ? image.height() : image.width(), swapsSides ? image.width() : image.height(), format);
    if (result.isNull())
        throw vips::VError("out of memory for the decoded image");
    RowSink sink{result.bits(), result.bytesPerLine(), image.bands(), format,
                 placementFor(orientation, image.width(), image.height())};
    if (vips_sink_disc(image.get_image(), copyRows, &sink) != 0)
        throw vips::VError();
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
