// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ImageFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <cstdlib>

using vips::VImage;

namespace quillet::fixtures {

// Makes test pictures with libvips, saves them to a temporary folder, and checks decoded images by
// colour. The generators give 8-bit images marked as sRGB, and the quadrant picture is joined from
// solid ones. The checks work on QImage with positions given as fractions, so the same check fits
// an image decoded at another size.
VImage solid(int width, int height, QColor colour)
{
    std::vector<double> bands{double(colour.red()), double(colour.green()), double(colour.blue())};
    if (colour.alpha() < 255)
        bands.push_back(colour.alpha());
    VImage image = VImage::black(width, height).new_from_image(bands).cast(VIPS_FORMAT_UCHAR);
    return image.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

VImage quadrants(int width, int height)
{
    // The right and bottom parts take what is left, so an odd width of 5 splits into 2 and 3 and
    // the total stays exact.
    const int halfW = width / 2;
    const int halfH = height / 2;
    VImage top = solid(halfW, halfH, Qt::red).join(solid(width - halfW, halfH, Qt::green), VIPS_DIRECTION_HORIZONTAL);
    VImage bottom = solid(halfW, height - halfH, Qt::blue)
                        .join(solid(width - halfW, height - halfH, Qt::white), VIPS_DIRECTION_HORIZONTAL);
    return top.join(bottom, VIPS_DIRECTION_VERTICAL)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

VImage detailed(int width, int height)
{
    const VImage xyz = VImage::xyz(width, height);
    // The fixed seed gives the same noise on every run.
    const VImage noise = VImage::gaussnoise(width, height, VImage::option()->set("sigma", 30)->set("seed", 7));
    // The second band gets the noise turned by half a circle, so the bands do not all vary
    // together. The cast clips values outside 0 to 255.
    return VImage::bandjoin({xyz[0] * 3 + noise, xyz[1] * 4 + noise.rot180(), (xyz[0] + xyz[1]) + noise})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

QString save(const VImage& image, const QTemporaryDir& dir, const QString& nameWithOptions)
{
    const QString path = dir.filePath(nameWithOptions);
    image.write_to_file(QFile::encodeName(path).constData());
    // The options in brackets are for the saver and not part of the file's name: "a.jpg[Q=90]" is
    // written to "a.jpg".
    const qsizetype bracket = path.indexOf(QLatin1Char('['));
    return bracket < 0 ? path : path.left(bracket);
}

QUrl url(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

QColor colourAt(const QImage& image, double fractionX, double fractionY)
{
    // A fraction of 1.0 would land one past the last pixel, so it is held to the last column, as
    // with the row below.
    const int x = std::min(image.width() - 1, int(image.width() * fractionX));
    const int y = std::min(image.height() - 1, int(image.height() * fractionY));
    return image.pixelColor(x, y);
}

bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

bool showsQuadrantsUpright(const QImage& image)
{
    // Samples the middle of each quadrant, far from the seams where lossy compression mixes
    // colours. The tolerance of 40 allows for the rest.
    return near(colourAt(image, 0.25, 0.25), Qt::red, 40) && near(colourAt(image, 0.75, 0.25), Qt::green, 40)
        && near(colourAt(image, 0.25, 0.75), Qt::blue, 40) && near(colourAt(image, 0.75, 0.75), Qt::white, 40);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

} // namespace quillet::fixtures
