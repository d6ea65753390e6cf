// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One page of a PdfDocument, used on its document's thread. Geometry in points (1/72 inch).

#include <QImage>
#include <QRectF>
#include <QSizeF>

namespace quillet {

class PdfDocument;

class PdfPage {
public:
    virtual ~PdfPage() = default;

    // The crop box, unrotated, with its origin at (0, 0).
    virtual QRectF bounds() const = 0;
    // The crop box's size as displayed (width and height swapped at 90 and 270).
    QSizeF displayedSize() const
    {
        const QSizeF size = bounds().size();
        return rotation() % 180 == 0 ? size : size.transposed();
    }
    // Degrees clockwise, one of 0, 90, 180, 270.
    virtual int rotation() const = 0;
    // Takes any multiple of 90 (normalised into 0–270).
    virtual void setRotation(int degrees) = 0;
    // The page rendered, rotated, to fit the given size in points times devicePixelRatio.
    virtual QImage thumbnail(const QSizeF& size, double devicePixelRatio = 1) const = 0;
    // The page rendered, rotated, at the given resolution.
    virtual QImage render(double dpiX, double dpiY) const = 0;
};

} // namespace quillet
