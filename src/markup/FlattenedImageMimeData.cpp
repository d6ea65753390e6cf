// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/FlattenedImageMimeData.h"

#include "markup/ImageComposition.h"
#include "imageio/png/PngEncoder.h"

#include <QBuffer>
#include <QColorSpace>

namespace quillet {

const QString FlattenedImageMimeData::pngMimeType = QStringLiteral("image/png");

FlattenedImageMimeData::FlattenedImageMimeData(const QImage& image, QSizeF nominalSize, const ImageEditState& edits,
                                               const std::optional<QUrl>& file)
    : m_image(image)
    , m_nominalSize(nominalSize)
    , m_edits(edits)
{
    // The base class stores the URL and lists its format itself, which is why formats() and
    // retrieveData() fall back on it.
    if (file)
        setUrls({*file});
}

QStringList FlattenedImageMimeData::formats() const
{
    QStringList all = QMimeData::formats();
    // PNG is offered before any bytes exist; flattening waits until retrieveData() is asked for
    // them.
    all.prepend(pngMimeType);
    return all;
}

QByteArray FlattenedImageMimeData::png() const
{
    // An engaged but empty value is a remembered failure, so a picture that could not be made is
    // not tried again.
    if (m_png)
        return *m_png;
    QImage shown = ImageComposition::flattened(m_image, m_nominalSize, m_edits);
    // Other applications take pasted pixels as sRGB.
    if (!shown.isNull() && shown.colorSpace().isValid() && shown.colorSpace() != QColorSpace(QColorSpace::SRgb))
        shown.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    QByteArray bytes;
    if (!shown.isNull()) {
        // A dpi of 0 records no resolution. If the parallel encoder fails, Qt's own PNG writer
        // takes over, and bytes it wrote before failing are dropped.
        if (const std::optional<QByteArray> encoded = PngEncoder::encode(shown, 0)) {
            bytes = *encoded;
        } else {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (!shown.save(&buffer, "PNG"))
                bytes.clear();
        }
    }
    m_png = bytes;
    return bytes;
}

QVariant FlattenedImageMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (mimeType == pngMimeType) {
        const QByteArray bytes = png();
        // An invalid QVariant tells the asker there is no data, where an empty array would pass
        // for a PNG of no bytes.
        return bytes.isEmpty() ? QVariant() : QVariant(bytes);
    }
    return QMimeData::retrieveData(mimeType, type);
}

} // namespace quillet
