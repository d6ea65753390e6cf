// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small bitmaps for pixel tests, and byte-exact reading of them.

#include <QImage>

#include <array>
#include <functional>
#include <ostream>

namespace quillet::test {

struct Rgba : std::array<int, 4> {};

inline std::ostream& operator<<(std::ostream& out, const Rgba& p)
{
    return out << '(' << p[0] << ',' << p[1] << ',' << p[2] << ',' << p[3] << ')';
}

// A straight-alpha RGBA8888 bitmap whose pixels come from colour(x, y).
inline QImage makeImage(int width, int height, const std::function<Rgba(int, int)>& colour)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const Rgba p = colour(x, y);
            for (int i = 0; i < 4; ++i)
                row[x * 4 + i] = uchar(p[i]);
        }
    }
    return image;
}

inline QImage makeFilled(int width, int height, Rgba colour)
{
    return makeImage(width, height, [colour](int, int) { return colour; });
}

// The stored bytes of a pixel, as premultiplied RGBA.
inline Rgba premultipliedAt(const QImage& image, int x, int y)
{
    const QImage rgba = image.format() == QImage::Format_RGBA8888_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const uchar* p = rgba.constScanLine(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A pixel with its alpha divided out.
inline Rgba straightAt(const QImage& image, int x, int y)
{
    const QImage rgba = image.format() == QImage::Format_RGBA8888
        ? image
        : image.convertToFormat(QImage::Format_RGBA8888);
    const uchar* p = rgba.constScanLine(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

} // namespace quillet::test
