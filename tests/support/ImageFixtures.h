// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Image files for tests, made with libvips in a temporary folder, and pixel checks.

#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <vips/vips8>

namespace quillet::fixtures {

// An image in four solid quadrants: red top-left, green top-right, blue bottom-left, white
// bottom-right, so any turn or mirror shows.
vips::VImage quadrants(int width, int height);
// Gradients under noise, like a photograph: every pixel differs from its neighbours, so a
// second compression shows.
vips::VImage detailed(int width, int height);
// One colour all over (3 bands, or 4 with alpha when alpha < 255).
vips::VImage solid(int width, int height, QColor colour);

// Saves through the saver libvips picks by suffix, e.g. ".jpg[Q=90]".
QString save(const vips::VImage& image, const QTemporaryDir& dir, const QString& nameWithOptions);
QUrl url(const QString& path);

QColor colourAt(const QImage& image, double fractionX, double fractionY);
// Each channel (alpha included) within tolerance.
bool near(QColor a, QColor b, int tolerance);
// Checks the four quadrant colours of an upright image.
bool showsQuadrantsUpright(const QImage& image);

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& bytes);

} // namespace quillet::fixtures
