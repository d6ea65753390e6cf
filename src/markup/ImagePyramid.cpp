// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/ImagePyramid.h"

#include <QColorSpace>

namespace quillet {

namespace {
QImage inPaintFormat(QImage image)
{
    if (image.isNull() || image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32)
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// The power of two whose copy a drawing ratio below a half needs: the smallest copy with at least
// `ratio` of its own pixels per source pixel.
int wantedDivisor(double ratio)
{
    int divisor = 2;
    while (divisor < (1 << 20) && 1.0 / (divisor * 2) >= ratio)
        divisor *= 2;
    return divisor;
}
} // namespace

bool ImagePyramid::needsScreenConversion(const QImage& source)
{
    return source.colorSpace().isValid() && source.colorSpace() != QColorSpace(QColorSpace::SRgb);
}

QList<QImage> ImagePyramid::buildLevels(const QImage& source, int smallestSide, qint64 largestPixels)
{
    QList<QImage> levels;
    QImage current = source;
    if (needsScreenConversion(source)) {
        current = source.convertedToColorSpace(QColorSpace::SRgb);
        if (current.isNull())
            return levels;
        levels.append(current);
    }
    // There is no half-size copy: it would cost a quarter of the bitmap again, and between half
    // and full size the bitmap itself is drawn, shrunk by less than half.
    int divisor = 4;
    while (qint64(current.width() / divisor) * (current.height() / divisor) > largestPixels)
        divisor *= 2;
    while (current.width() / divisor >= smallestSide && current.height() / divisor >= smallestSide) {
        // Smooth scaling averages each block: no aliasing, and every level costs a quarter of
        // the one before.
        QImage next = inPaintFormat(current.scaled(current.width() / divisor, current.height() / divisor,
                                                   Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        divisor = 2;
        if (next.isNull())
            break;
        levels.append(next);
        current = next;
    }
    return levels;
}

QImage ImagePyramid::buildLevel(const QImage& source, int divisor)
{
    QImage level = source.scaled(source.width() / divisor, source.height() / divisor, Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
    if (!level.isNull() && needsScreenConversion(source))
        level = level.convertedToColorSpace(QColorSpace::SRgb);
    return inPaintFormat(std::move(level));
}

void ImagePyramid::reset(const QImage& source)
{
    m_source = source;
    m_levels.clear();
    m_requested.clear();
    m_levelsReady = false;
}

void ImagePyramid::setLevels(qint64 key, QList<QImage> levels)
{
    if (key != sourceKey())
        return;
    m_levels = std::move(levels);
    m_levelsReady = true;
}

void ImagePyramid::addLevel(qint64 key, QImage level)
{
    if (key != sourceKey() || level.isNull())
        return;
    auto at = m_levels.begin();
    while (at != m_levels.end() && at->width() > level.width())
        ++at;
    m_levels.insert(at, std::move(level));
}

int ImagePyramid::divisorOf(const QImage& level) const
{
    return qRound(double(m_source.width()) / std::max(level.width(), 1));
}

int ImagePyramid::takeLevelRequest(double ratio)
{
    if (!m_levelsReady || ratio >= 0.5 || m_levels.isEmpty() || m_levels.back().size() == m_source.size())
        return 0;
    const int wanted = wantedDivisor(ratio);
    // Past the smallest copy there is nothing smaller to make.
    if (wanted > divisorOf(m_levels.back()) || m_requested.contains(wanted))
        return 0;
    for (const QImage& level : m_levels)
        if (divisorOf(level) == wanted)
            return 0;
    m_requested.append(wanted);
    return wanted;
}

const QImage& ImagePyramid::levelFor(double ratio) const
{
    // A full-size sRGB copy stands in for the source itself.
    const QImage* best = !m_levels.isEmpty() && m_levels.front().size() == m_source.size() ? &m_levels.front() : &m_source;
    if (ratio >= 0.5)
        return *best;
    const int wanted = wantedDivisor(ratio);
    for (const QImage& level : m_levels) {
        if (level.size() == m_source.size())
            continue;
        best = &level;
        if (divisorOf(level) >= wanted)
            break;
    }
    return *best;
}

} // namespace quillet
