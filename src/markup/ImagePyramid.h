#pragma once
// Downscaled copies of the bitmap the canvas shows, from a quarter of its size down, each half
// the size of the one before, so a huge image is painted from a copy close to its on-screen
// size while costing only a twelfth more than an sRGB bitmap. The levels are made by
// buildLevels (any thread, on copies) and handed back to the owner, which lives on the main
// thread; until then the full bitmap is used. The levels are what reaches the screen, so a bitmap
// in another colour space than sRGB is converted for them (a full-size sRGB copy comes first).

#include <QImage>
#include <QList>

namespace quillet {

class ImagePyramid {
public:
    // Whether `source`'s numbers must be converted before they are shown.
    static bool needsScreenConversion(const QImage& source);
    // The quarter-size and smaller copies of `source` in sRGB, largest first, stopping before a
    // side drops below `smallestSide` pixels, after a full-size sRGB copy when `source` needs
    // one; empty for an sRGB bitmap too small to need any.
    static QList<QImage> buildLevels(const QImage& source, int smallestSide = 256);

    // The half-size copy, made only once the canvas is drawn between a quarter and half size.
    static QImage buildHalf(const QImage& source);

    // Starts over for a new bitmap; its levels are expected from setLevels.
    void reset(const QImage& source);
    // Ignored unless `sourceKey` names the current bitmap (a stale build).
    void setLevels(qint64 sourceKey, QList<QImage> levels);
    void setHalf(qint64 sourceKey, QImage half);
    // True once for a drawing ratio that the half-size copy would serve and that is still
    // missing; the caller then builds it. Until it arrives, the quarter-size copy is drawn.
    bool takeHalfRequest(double devicePixelsPerSourcePixel);

    qint64 sourceKey() const { return m_source.isNull() ? 0 : m_source.cacheKey(); }
    const QImage& source() const { return m_source; }
    bool hasLevels() const { return m_levelsReady; }
    // The smallest copy that still has at least `devicePixelsPerSourcePixel` of its own pixels
    // per source pixel, so drawing only ever shrinks it by less than half; while the half-size
    // copy is missing, the quarter-size one, enlarged by less than twice.
    const QImage& levelFor(double devicePixelsPerSourcePixel) const;

private:
    QImage m_source;
    QImage m_half;
    QList<QImage> m_levels;
    bool m_levelsReady = false;
    bool m_halfRequested = false;

    const QImage* largestReduced() const;
};

} // namespace quillet
