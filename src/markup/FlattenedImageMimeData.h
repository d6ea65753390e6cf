// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An image as the user sees it, for the clipboard and for drags: the file's URL, and the picture
// with its edits flattened as PNG, made only when another application asks for it (a paste, a
// drop), from a copy of the pixels and edits taken when the data was made. Main thread.

#include "markup/ImageEditState.h"

#include <QImage>
#include <QMimeData>
#include <QSizeF>
#include <QUrl>
#include <optional>

namespace quillet {

class FlattenedImageMimeData : public QMimeData {
    Q_OBJECT

public:
    static const QString pngMimeType; // "image/png"

    FlattenedImageMimeData(const QImage& image, QSizeF nominalSize, const ImageEditState& edits,
                           const std::optional<QUrl>& file);

    QStringList formats() const override;
    // The PNG bytes, made once; empty when the picture cannot be flattened or encoded.
    QByteArray png() const;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QImage m_image;
    QSizeF m_nominalSize;
    ImageEditState m_edits;
    mutable std::optional<QByteArray> m_png;
};

} // namespace quillet
