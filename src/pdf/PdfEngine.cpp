// SPDX-License-Identifier: GPL-3.0-or-later
// What every engine shares; the engines themselves come from the PDF engine module, whose
// factory PdfEngine::create calls (pdf/PdfEngineModule.cpp).
#include "pdf/PdfEngine.h"

#include "pdf/PdfSource.h"

#include <algorithm>

namespace quillet {

// Holds the source, password and page count common to the engines, and builds thumbnails and
// rotation geometry on top of the virtual pageInfo() and render().
PdfEngine::PdfEngine(std::shared_ptr<const PdfSource> source, const QByteArray& password, bool encrypted,
                     int pageCount)
    : m_source(std::move(source))
    , m_password(password)
    , m_encrypted(encrypted)
    , m_pageCount(pageCount)
{
}

PdfEngine::~PdfEngine() = default;

std::optional<QByteArray> PdfEngine::bytes(PdfFailure* failure) const
{
    return m_source->readAll(failure);
}

QImage PdfEngine::thumbnail(int pageIndex, int rotation, const QSizeF& size, double devicePixelRatio) const
{
    const QSizeF unrotated = pageInfo(pageIndex).size;
    const QSizeF shown = normalizedPdfRotation(rotation) % 180 == 0 ? unrotated : unrotated.transposed();
    // Guards the divisions below; the negated comparison also rejects a NaN ratio.
    if (shown.isEmpty() || size.isEmpty() || !(devicePixelRatio > 0))
        return {};
    // The tighter side decides. A 600 by 800 page turned by 90 shows as 800 by 600; fitted to 400
    // by 400 at ratio 2, it gives 72 * 0.5 * 2 = 72 dpi.
    const double dpi = 72 * std::min(size.width() / shown.width(), size.height() / shown.height()) * devicePixelRatio;
    QImage image = render(pageIndex, rotation, dpi, dpi);
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

int normalizedPdfRotation(int degrees)
{
    // Division truncates toward zero, so 135 becomes 90 and -45 becomes 0. The remainder keeps its
    // sign: -450 leaves -90, returned as 270.
    int r = (degrees / 90 * 90) % 360;
    return r < 0 ? r + 360 : r;
}

QTransform pdfDisplayTransform(const QSizeF& size, int rotation)
{
    const double w = size.width();
    const double h = size.height();
    switch (normalizedPdfRotation(rotation)) {
    case 90:
        // Maps (x, y) to (h - y, x): the top-left corner of a 600 by 800 page lands at (800, 0),
        // the top right.
        return QTransform(0, 1, -1, 0, h, 0);
    case 180:
        return QTransform(-1, 0, 0, -1, w, h);
    case 270:
        return QTransform(0, -1, 1, 0, 0, w);
    default:
        return QTransform();
    }
}


} // namespace quillet
