// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/ImageSizeUnit.h"

namespace quillet {

// Holds the unit lists and the text of each unit for the image size fields. Both lists are
// function-local statics, built on the first call and returned by reference, so callers share one
// list in a fixed order, with pixels and pixels per inch first. The rawValue overloads turn a unit
// into its text through a switch over its enum.
const QList<ImageSizeUnit>& allImageSizeUnits()
{
    static const QList<ImageSizeUnit> units{ImageSizeUnit::pixels,      ImageSizeUnit::percent,
                                            ImageSizeUnit::inches,      ImageSizeUnit::centimeters,
                                            ImageSizeUnit::millimeters, ImageSizeUnit::points};
    return units;
}

const QList<ImageResolutionUnit>& allImageResolutionUnits()
{
    static const QList<ImageResolutionUnit> units{ImageResolutionUnit::pixelsPerInch,
                                                  ImageResolutionUnit::pixelsPerCentimeter};
    return units;
}

QString rawValue(ImageSizeUnit unit)
{
    switch (unit) {
    case ImageSizeUnit::pixels: return QStringLiteral("像素");
    case ImageSizeUnit::percent: return QStringLiteral("%");
    case ImageSizeUnit::inches: return QStringLiteral("英寸");
    case ImageSizeUnit::centimeters: return QStringLiteral("厘米");
    case ImageSizeUnit::millimeters: return QStringLiteral("毫米");
    case ImageSizeUnit::points: return QStringLiteral("点");
    }
    // Reached only by a value outside the enum; without a default case the compiler can warn when
    // a new unit lacks its text.
    return {};
}

QString rawValue(ImageResolutionUnit unit)
{
    switch (unit) {
    case ImageResolutionUnit::pixelsPerInch: return QStringLiteral("像素/英寸");
    case ImageResolutionUnit::pixelsPerCentimeter: return QStringLiteral("像素/厘米");
    }
    return {};
}

} // namespace quillet
