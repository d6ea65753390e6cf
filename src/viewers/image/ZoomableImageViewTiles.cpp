// SPDX-License-Identifier: GPL-3.0-or-later
// The canvas showing an image too large for one bitmap: the tiled layer it draws from, and the
// file written by tiles that takes its place after a save.
#include "viewers/image/ZoomableImageView.h"

#include "viewers/image/TiledImageLayer.h"

namespace quillet {

void ZoomableImageView::setTiledImage(std::shared_ptr<TiledImage> image, qint64 overviewPixels)
{
    setImage(QImage());
    if (!image)
        return;
    m_tiled = std::make_unique<TiledImageLayer>(std::move(image), overviewPixels);
    connect(m_tiled.get(), &TiledImageLayer::changed, this, qOverload<>(&QWidget::update));
    connect(m_tiled.get(), &TiledImageLayer::failed, this, &ZoomableImageView::tiledImageFailed);
    update();
}

std::shared_ptr<TiledImage> ZoomableImageView::tiledImage() const
{
    return m_tiled ? m_tiled->image() : nullptr;
}

void ZoomableImageView::commitSavedTiledImage(std::shared_ptr<TiledImage> saved)
{
    setTiledImage(std::move(saved));
    adoptImage(QImage(), false, true);
}

} // namespace quillet
