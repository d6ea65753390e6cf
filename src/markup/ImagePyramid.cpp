#include "markup/ImagePyramid.h"

namespace quillet {

QList<QImage> ImagePyramid::buildLevels(const QImage& source, int smallestSide)
{
    QList<QImage> levels;
    QImage current = source;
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
    const QImage* best = &m_source;
    for (const QImage& level : m_levels) {
        if (double(level.width()) / m_source.width() < ratio)
            break;
        best = &level;
    }
    return *best;
}

} // namespace quillet
