// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/codecs/VipsConversion.h"

#include "platform/ThreadHandOff.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QThread>

#include <QRgb>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillet {

namespace VipsLibrary {

namespace {
struct Start {
    QByteArray argv0 = "quillet";
    std::function<void()> afterwards;
    std::once_flag once;
    std::atomic<bool> started = false;
};

Start& start()
{
    static Start state;
    return state;
}
} // namespace

void configure(const char* argv0, std::function<void()> afterwards)
{
    if (argv0)
        start().argv0 = argv0;
    start().afterwards = std::move(afterwards);
}

bool ensureStarted()
{
    Start& state = start();
    std::call_once(state.once, [&state] {
        if (VIPS_INIT(state.argv0.constData()) != 0)
            return;
        if (state.afterwards)
            state.afterwards();
        state.started = true;
    });
    return state.started;
}

bool hasStarted()
{
    return start().started;
}

} // namespace VipsLibrary

VipsThreadRelease::~VipsThreadRelease()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        vips_thread_shutdown();
}

} // namespace quillet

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
    ThreadHandOff::received(context);
    const auto& sink = *static_cast<const RowSink*>(context);
    const bool premultiplied = sink.format == QImage::Format_ARGB32_Premultiplied;
    if (sink.bands == 4)
        premultiplied ? copyArea<4, true>(sink, region, *area) : copyArea<4, false>(sink, region, *area);
    else
        premultiplied ? copyArea<3, true>(sink, region, *area) : copyArea<3, false>(sink, region, *area);
    ThreadHandOff::sent(context);
    return 0;
}

vips::VImage withoutProfile(vips::VImage image)
{
    image = image.copy();
    image.remove(VIPS_META_ICC_NAME);
    return image;
}

// The embedded profile as a colour space Qt can convert from, when it describes RGB numbers
// this image has (not CMYK, not grey).
QColorSpace ownRgbSpace(const vips::VImage& image)
{
    if (image.get_typeof(VIPS_META_ICC_NAME) != VIPS_TYPE_BLOB || image.bands() < 3)
        return {};
    const VipsInterpretation interpretation = image.interpretation();
    if (interpretation != VIPS_INTERPRETATION_sRGB && interpretation != VIPS_INTERPRETATION_RGB16
        && interpretation != VIPS_INTERPRETATION_RGB)
        return {};
    size_t length = 0;
    const void* data = image.get_blob(VIPS_META_ICC_NAME, &length);
    // Invalid for a profile Qt cannot convert from.
    return QColorSpace::fromIccProfile(QByteArray(static_cast<const char*>(data), qsizetype(length)));
}

} // namespace

vips::VImage toRGB8(vips::VImage image, ColourSpace target, QColorSpace* kept)
{
    const QColorSpace own = target == ColourSpace::own ? ownRgbSpace(image) : QColorSpace();
    if (!own.isValid() && image.get_typeof(VIPS_META_ICC_NAME) != 0) {
        // Always through the profile: an 8-bit "sRGB" JPEG may carry Adobe RGB or Display P3.
        try {
            image = image.icc_transform("srgb", vips::VImage::option()->set("embedded", true)->set("depth", 8));
        } catch (const vips::VError&) {
            // A damaged or mismatched profile: show the numbers as they are rather than nothing.
            vips_error_clear();
            image = withoutProfile(image);
        }
    }
    if (kept)
        *kept = own;
    const VipsInterpretation interpretation = image.interpretation();
    const bool grey = interpretation == VIPS_INTERPRETATION_B_W || interpretation == VIPS_INTERPRETATION_GREY16;
    const bool rgb = interpretation == VIPS_INTERPRETATION_sRGB || interpretation == VIPS_INTERPRETATION_RGB16
        || interpretation == VIPS_INTERPRETATION_RGB;
    if (!grey && !rgb) {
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

QImage toQImage(vips::VImage image, QImage::Format format, int orientation, ColourSpace target)
{
    Q_ASSERT(format == QImage::Format_RGBA8888 || format == QImage::Format_ARGB32_Premultiplied);
    QColorSpace own;
    image = toRGB8(image, target, &own);
    if (orientation < 1 || orientation > 8)
        orientation = 1;
    const bool swapsSides = orientation >= 5;
    QImage result(swapsSides ? image.height() : image.width(), swapsSides ? image.width() : image.height(), format);
    if (result.isNull())
        throw vips::VError("out of memory for the decoded image");
    RowSink sink{result.bits(), result.bytesPerLine(), image.bands(), format,
                 placementFor(orientation, image.width(), image.height())};
    // libvips's workers call copyRows and are waited for by means the thread sanitizer does
    // not see.
    ThreadHandOff::sent(&sink);
    const int failed = vips_sink_disc(image.get_image(), copyRows, &sink);
    ThreadHandOff::received(&sink);
    if (failed != 0)
        throw vips::VError();
    if (own.isValid())
        result.setColorSpace(own);
    return result;
}

void copyRegion(VipsRegion* region, const VipsRect& area, QImage& target, int orientation, QSize stored,
                QPoint targetOrigin)
{
    Q_ASSERT(target.format() == QImage::Format_RGBA8888 || target.format() == QImage::Format_ARGB32_Premultiplied);
    Placement placement = placementFor(orientation < 1 || orientation > 8 ? 1 : orientation, stored.width(), stored.height());
    placement.u0 -= targetOrigin.x();
    placement.v0 -= targetOrigin.y();
    RowSink sink{target.bits(), target.bytesPerLine(), region->im->Bands, target.format(), placement};
    VipsRect copied = area;
    copyRows(region, &copied, &sink);
}

namespace {

// Runs fn(firstRow, endRow) over `height` rows split across the cores; pixel loops here are
// bound by memory bandwidth, which one core does not saturate.
void forRowBands(int height, const std::function<void(int, int)>& fn)
{
    const int workers = std::clamp(height / 256, 1, std::max(1, QThread::idealThreadCount()));
    if (workers == 1) {
        fn(0, height);
        return;
    }
    std::vector<std::thread> threads;
    const int step = (height + workers - 1) / workers;
    for (int first = 0; first < height; first += step)
        threads.emplace_back(fn, first, std::min(height, first + step));
    for (std::thread& thread : threads)
        thread.join();
}

bool isOpaque(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return true;
    std::atomic<bool> opaque{true};
    forRowBands(image.height(), [&](int first, int end) {
        for (int y = first; y < end && opaque.load(std::memory_order_relaxed); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            quint32 all = 0xFFFFFFFFu;
            for (int x = 0; x < image.width(); ++x)
                all &= row[x];
            if (qAlpha(all) != 255)
                opaque = false;
        }
    });
    return opaque;
}

void freeBuffer(VipsImage*, void* buffer)
{
    g_free(buffer);
}

} // namespace

vips::VImage fromQImage(const QImage& image, bool dropOpaqueAlpha)
{
    if (image.isNull())
        throw vips::VError("no pixels");
    // Read as native 32-bit words; other layouts are converted once (losslessly) first.
    const QImage::Format format = image.format();
    const QImage words = format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_ARGB32
            || format == QImage::Format_RGB32
        ? image
        : image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const bool premultiplied = words.format() == QImage::Format_ARGB32_Premultiplied;
    const int bands = dropOpaqueAlpha && isOpaque(words) ? 3 : 4;
    const int width = words.width();
    const int height = words.height();
    const size_t rowBytes = size_t(width) * size_t(bands);
    auto* buffer = static_cast<uchar*>(g_try_malloc(rowBytes * size_t(height)));
    if (!buffer)
        throw vips::VError("out of memory for the image to encode");
    forRowBands(height, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(words.constScanLine(y));
            uchar* out = buffer + size_t(y) * rowBytes;
            for (int x = 0; x < width; ++x, out += bands) {
                QRgb pixel = in[x];
                if (premultiplied && bands == 4 && qAlpha(pixel) != 255)
                    pixel = qUnpremultiply(pixel);
                out[0] = uchar(qRed(pixel));
                out[1] = uchar(qGreen(pixel));
                out[2] = uchar(qBlue(pixel));
                if (bands == 4)
                    out[3] = uchar(qAlpha(pixel));
            }
        }
    });
    VipsImage* wrapped = vips_image_new_from_memory(buffer, rowBytes * size_t(height), width, height, bands,
                                                    VIPS_FORMAT_UCHAR);
    if (!wrapped) {
        g_free(buffer);
        throw vips::VError();
    }
    g_signal_connect(wrapped, "postclose", G_CALLBACK(freeBuffer), buffer);
    vips::VImage result(wrapped);
    return result.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

} // namespace quillet::VipsConversion
