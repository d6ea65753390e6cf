#include "markup/ImagePyramid.h"

#include <QColorSpace>

namespace quillet {

bool ImagePyramid::needsScreenConversion(const QImage& source)
{
    return source.colorSpace().isValid() && source.colorSpace() != QColorSpace(QColorSpace::SRgb);
}

QList<QImage> ImagePyramid::buildLevels(const QImage& source, int smallestSide)
{
    QList<QImage> levels;
    QImage current = source;
    if (needsScreenConversion(source)) {
        current = source.convertedToColorSpace(QColorSpace::SRgb);
        if (current.isNull())
            return levels;
        levels.append(current);
    }
    while (current.width() / 2 >= smallestSide && current.height() / 2 >= smallestSide) {
        // Halving with smooth scaling averages each 2 × 2 block: no aliasing, and every level
        // costs a quarter of the one before.
        QImage next = current.scaled(current.width() / 2, current.height() / 2,
                                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (next.isNull())
            break;
        if (next.format() != QImage::Format_ARGB32_Premultiplied
            && next.format() != QImage::Format_RGB32)
            next = next.convertToFormat(next.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_RGB32);
        levels.append(next);
        current = next;
    }
    return levels;
}

void ImagePyramid::reset(const QImage& source)
{
    m_source = source;
    m_levels.clear();
    m_levelsReady = false;
}

void ImagePyramid::setLevels(qint64 key, QList<QImage> levels)
{
    if (key != sourceKey())
        return;
    m_levels = std::move(levels);
    m_levelsReady = true;
}

const QImage& ImagePyramid::levelFor(double ratio) const
{
    // A full-size sRGB copy stands in for the source itself.
    const QImage* best = !m_levels.isEmpty() && m_levels.front().size() == m_source.size() ? &m_levels.front() : &m_source;
    for (const QImage& level : m_levels) {
        if (double(level.width()) / m_source.width() < ratio)
            break;
        best = &level;
    }
    return *best;
}

} // namespace quillet
