// SPDX-License-Identifier: GPL-3.0-or-later
// What an image too large for one bitmap cannot have: the edits that work on all its pixels at
// once (brushes, instant alpha, colour adjustments, resampling) are refused with a message.

#include "model/DocumentModel.h"

#include "imageio/ImageLoading.h"
#include "markup/ImageCanvas.h"

namespace quillet {

namespace {
// The bitmap limit as a reader counts: 3 亿, 5000 万.
QString pixelCountInWords(qint64 pixels)
{
    if (pixels >= 100'000'000 && pixels % 100'000'000 == 0)
        return QString::number(pixels / 100'000'000) + QStringLiteral(" 亿");
    if (pixels >= 10'000 && pixels % 10'000 == 0)
        return QString::number(pixels / 10'000) + QStringLiteral(" 万");
    return QString::number(pixels);
}
} // namespace

bool DocumentModel::needsWholeBitmap(MarkupTool tool)
{
    return isPrivacyTool(tool) || tool == MarkupTool::instantAlpha;
}

bool DocumentModel::refusesWholeBitmapTool(const QString& tool)
{
    const ImageCanvas* canvas = imageCanvas();
    if (!canvas || !canvas->tiledImage())
        return false;
    setErrorMessage(QStringLiteral("图片太大，无法使用「") + tool + QStringLiteral("」：此功能只能用于 ")
                    + pixelCountInWords(ImageLoading::largestBitmapPixelCount()) + QStringLiteral("像素以内的图片"));
    return true;
}

} // namespace quillet
