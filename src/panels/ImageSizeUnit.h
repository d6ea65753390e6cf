// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The units of the image size fields and of their resolution; each name is also its label.

#include <QList>
#include <QString>

namespace quillet {

enum class ImageSizeUnit { pixels, percent, inches, centimeters, millimeters, points };
enum class ImageResolutionUnit { pixelsPerInch, pixelsPerCentimeter };

const QList<ImageSizeUnit>& allImageSizeUnits();
const QList<ImageResolutionUnit>& allImageResolutionUnits();
QString rawValue(ImageSizeUnit unit);
QString rawValue(ImageResolutionUnit unit);

} // namespace quillet
