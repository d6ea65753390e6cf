// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Downscaled copies of the bitmap the canvas shows, each half the size of the one before, so a
// huge image is painted from a copy close to its on-screen size. The copies from a quarter of the
// bitmap's size down are made at once, costing a twelfth more than an sRGB bitmap at most; the
// half-size copy, and for the biggest photos the larger quarters too, only once the canvas is drawn
// at their size. The copies are made by buildLevels and buildLevel (any thread, on copies) and
// handed back to the owner, which lives on the main thread; until then the full bitmap is used.
// The copies are what reaches the screen, so a bitmap in another colour space than sRGB is
// converted for them (a full-size sRGB copy comes first).

#include <QImage>
#include <QList>

namespace quillet {

class ImagePyramid {
public:
    // Larger copies are made once drawn at their size: a 100-megapixel photo's quarter would
    // cost 24 MiB beside its bitmap, for zooms a window fitting the photo never shows.
    static constexpr qint64 largestMadeAtOncePixels = 4'000'000;

    // Whether `source`'s numbers must be converted before they are shown.
    static bool needsScreenConversion(const QImage& source);
    // The copies made at once of `source`, in sRGB, largest first: from the first halving of at
    // most a quarter of its sides and `largestPixels`, stopping before a side drops below
    // `smallestSide` pixels, after a full-size sRGB copy when `source` needs one; empty for an
    // sRGB bitmap too small to need any.
    static QList<QImage> buildLevels(const QImage& source, int smallestSide = 256,
                                     qint64 largestPixels = largestMadeAtOncePixels);

    // The copy with sides 1/`divisor` of the source's (a power of two), made when the canvas is
    // drawn at its size.
    static QImage buildLevel(const QImage& source, int divisor);

    // Starts over for a new bitmap; its levels are expected from setLevels.
    void reset(const QImage& source);
    // Ignored unless `sourceKey` names the current bitmap (a stale build).
    void setLevels(qint64 sourceKey, QList<QImage> levels);
    void addLevel(qint64 sourceKey, QImage level);
    // Once for a drawing ratio whose copy is still missing and not made at once, the divisor of
    // that copy (the caller then builds it); else 0. Until it arrives, the next smaller copy is drawn.
    int takeLevelRequest(double devicePixelsPerSourcePixel);

    qint64 sourceKey() const { return m_source.isNull() ? 0 : m_source.cacheKey(); }
    const QImage& source() const { return m_source; }
    bool hasLevels() const { return m_levelsReady; }
    // Whether levelFor(devicePixelsPerSourcePixel) is the copy meant for that ratio, made, rather
    // than a smaller one enlarged or the source before any copy is made.
    bool hasLevelFor(double devicePixelsPerSourcePixel) const;
    // Below half size, the smallest copy that still has at least `devicePixelsPerSourcePixel` of
    // its own pixels per source pixel, so drawing only ever shrinks it by less than half; while
    // that copy is missing, the next smaller one, enlarged.
    const QImage& levelFor(double devicePixelsPerSourcePixel) const;

private:
    QImage m_source;
    QList<QImage> m_levels; // largest first
    QList<int> m_requested; // divisors
    bool m_levelsReady = false;

    int divisorOf(const QImage& level) const;
};

} // namespace quillet
