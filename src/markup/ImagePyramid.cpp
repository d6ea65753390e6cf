// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/ImagePyramid.h"

#include "platform/ParallelFor.h"

#include <QColorSpace>

#include <algorithm>
#include <vector>

namespace quillet {

namespace {
QImage inPaintFormat(QImage image)
{
    if (image.isNull() || image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32)
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// `source` with sides 1/`divisor` as long (rounded down), each pixel the mean of the square it
// stands for, on every core: Qt's smooth scaling runs on one core inside a pool job, where the
// copies are made, and a photo's would hold up its first frame by tens of milliseconds. Other
// formats, and divisors too large for the sums, go to Qt's.
QImage shrunk(const QImage& source, int divisor)
{
    const int width = source.width() / divisor;
    const int height = source.height() / divisor;
    const bool plain = source.format() == QImage::Format_ARGB32_Premultiplied || source.format() == QImage::Format_RGB32;
    if (!plain || divisor > 256 || width < 1 || height < 1)
        return source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out(width, height, source.format());
    if (out.isNull())
        return out;
    out.setColorSpace(source.colorSpace());
    const quint32 area = quint32(divisor) * quint32(divisor);
    constexpr int rowsPerItem = 8;
    parallelFor((height + rowsPerItem - 1) / rowsPerItem, [&](int item) {
        std::vector<quint32> sums(std::size_t(width) * 4);
        for (int y = item * rowsPerItem; y < std::min(height, (item + 1) * rowsPerItem); ++y) {
            std::fill(sums.begin(), sums.end(), 0u);
            for (int row = y * divisor; row < (y + 1) * divisor; ++row) {
                const auto* in = reinterpret_cast<const quint8*>(source.constScanLine(row));
                for (int x = 0; x < width; ++x) {
                    quint32* sum = sums.data() + std::size_t(x) * 4;
                    for (const quint8* pixel = in + std::size_t(x) * divisor * 4, *end = pixel + divisor * 4; pixel < end; pixel += 4) {
                        sum[0] += pixel[0];
                        sum[1] += pixel[1];
                        sum[2] += pixel[2];
                        sum[3] += pixel[3];
                    }
                }
            }
            auto* target = reinterpret_cast<quint8*>(out.scanLine(y));
            for (std::size_t i = 0; i < sums.size(); ++i)
                target[i] = quint8((sums[i] + area / 2) / area);
        }
    });
    return out;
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
        QImage next = inPaintFormat(shrunk(current, divisor));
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
    QImage level = shrunk(source, divisor);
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

bool ImagePyramid::hasLevelFor(double ratio) const
{
    if (!m_levelsReady)
        return false;
    if (ratio >= 0.5 || m_levels.isEmpty() || m_levels.back().size() == m_source.size())
        return true;
    const int wanted = wantedDivisor(ratio);
    if (wanted > divisorOf(m_levels.back()))
        return true;
    return std::any_of(m_levels.cbegin(), m_levels.cend(),
                       [&](const QImage& level) { return level.size() != m_source.size() && divisorOf(level) == wanted; });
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
