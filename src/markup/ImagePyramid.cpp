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
} // namespace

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
    // There is no half-size copy: it would cost a quarter of the bitmap again, and between half
    // and full size the bitmap itself is drawn, shrunk by less than half.
    int divisor = 4;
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

QImage ImagePyramid::buildHalf(const QImage& source)
{
    QImage half = source.scaled(source.width() / 2, source.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!half.isNull() && needsScreenConversion(source))
        half = half.convertedToColorSpace(QColorSpace::SRgb);
    return inPaintFormat(std::move(half));
}

void ImagePyramid::reset(const QImage& source)
{
    m_source = source;
    m_half = QImage();
    m_levels.clear();
    m_levelsReady = false;
    m_halfRequested = false;
}

void ImagePyramid::setLevels(qint64 key, QList<QImage> levels)
{
    if (key != sourceKey())
        return;
    m_levels = std::move(levels);
    m_levelsReady = true;
}

void ImagePyramid::setHalf(qint64 key, QImage half)
{
    if (key == sourceKey())
        m_half = std::move(half);
}

const QImage* ImagePyramid::largestReduced() const
{
    for (const QImage& level : m_levels)
        if (level.size() != m_source.size())
            return &level;
    return nullptr;
}

bool ImagePyramid::takeHalfRequest(double ratio)
{
    const QImage* quarter = largestReduced();
    if (m_halfRequested || !m_half.isNull() || !quarter || ratio >= 0.5
        || double(quarter->width()) / m_source.width() >= ratio)
        return false;
    m_halfRequested = true;
    return true;
}

const QImage& ImagePyramid::levelFor(double ratio) const
{
    // A full-size sRGB copy stands in for the source itself.
    const QImage* best = !m_levels.isEmpty() && m_levels.front().size() == m_source.size() ? &m_levels.front() : &m_source;
    const QImage* quarter = largestReduced();
    if (quarter && ratio < 0.5)
        best = m_half.isNull() ? quarter : &m_half;
    for (const QImage& level : m_levels) {
        if (level.size() == m_source.size())
            continue;
        if (double(level.width()) / m_source.width() < ratio)
            break;
        best = &level;
    }
    return *best;
}

} // namespace quillet
