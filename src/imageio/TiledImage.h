// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A picture too large for one bitmap, read from its file a region at a time by the codec module
// (imageio/ImageCodecs.h): libvips regions for formats that can be read so (tiled TIFF), else a
// temporary copy libvips decodes once, and shrink-on-load where the decoder reduces as it reads.
// Level 0 is the image upright at full size; level k is it reduced 2^k times, sides rounded up.
// Every function may be called from any thread, several reads at once.

#include <QImage>
#include <QRect>
#include <QSize>
#include <functional>

namespace quillet {

class TiledImage {
public:
    virtual ~TiledImage() = default;

    // Upright, in pixels.
    virtual QSize size() const = 0;
    static QSize levelSize(QSize size, int level)
    {
        const qint64 divisor = qint64(1) << level;
        return QSize(int((size.width() + divisor - 1) / divisor), int((size.height() + divisor - 1) / divisor));
    }
    QSize levelSize(int level) const { return levelSize(size(), level); }

    enum class Read { pixels, notYet, failed };
    // `rect` of `level` (in its own upright pixels, within it) as an sRGB
    // Format_ARGB32_Premultiplied bitmap. notYet while another call is still decoding the file
    // whole for that level (formats read only from start to end): ask again later.
    virtual Read read(int level, QRect rect, QImage* pixels) const = 0;

    // `level` whole, read once from the start of the file to its end, each band handed over as
    // soon as it is decoded with its place in the upright level. False when the file proves
    // damaged or unreadable part way, when `band` answers false, or after cancel().
    virtual bool readLevel(int level, const std::function<bool(QRect place, const QImage& band)>& band) const = 0;

    // Stops the reads and decodes under way (they fail) and every later one.
    virtual void cancel() = 0;
};

} // namespace quillet
