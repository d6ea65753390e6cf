#include "markup/ImagePyramid.h"

namespace quillet {

QList<QImage> ImagePyramid::buildLevels(const QImage& source, int smallestSide)
{
    QList<QImage> levels;
    QImage current = source;
    // There is no half-size copy: it would cost a quarter of the bitmap again, and between half
    // and full size the bitmap itself is drawn, shrunk by less than half.
    int divisor = 4;
    while (current.width() / divisor >= smallestSide && current.height() / divisor >= smallestSide) {
        // Smooth scaling averages each block: no aliasing, and every level costs a quarter of
        // the one before.
        QImage next = current.scaled(current.width() / divisor, current.height() / divisor,
                                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        divisor = 2;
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

QImage ImagePyramid::buildHalf(const QImage& source)
{
    QImage half = source.scaled(source.width() / 2, source.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!half.isNull() && half.format() != QImage::Format_ARGB32_Premultiplied && half.format() != QImage::Format_RGB32)
        half = half.convertToFormat(half.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return half;
}

void ImagePyramid::reset(const QImage& source)
{
    m_source = source;
    m_half = QImage();
    m_levels.clear();
    m_levelsReady = false;
    m_halfRequested = false;
}

void ImagePyramid::setHalf(qint64 key, QImage half)
{
    if (key == sourceKey())
        m_half = std::move(half);
}

bool ImagePyramid::takeHalfRequest(double ratio)
{
    if (m_halfRequested || !m_half.isNull() || m_levels.isEmpty() || ratio >= 0.5)
        return false;
    if (double(m_levels.first().width()) / m_source.width() >= ratio)
        return false;
    m_halfRequested = true;
    return true;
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
    if (!m_levels.isEmpty() && ratio < 0.5) {
        if (m_half.isNull())
            best = &m_levels.first();
        else
            best = &m_half;
    }
    for (const QImage& level : m_levels) {
        if (double(level.width()) / m_source.width() < ratio)
            break;
        best = &level;
    }
    return *best;
}

} // namespace quillet
