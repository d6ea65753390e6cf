// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ApplicationIcon.h"

#include "platform/BackgroundWork.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

static void initApplicationResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace quillet::ApplicationIcon {

namespace {
// Drawn by our own renderer rather than through QIcon's SVG engine: that engine is a plugin, and
// loading it holds the loader's lock, which stalls every thread being started meanwhile.
std::vector<QImage> drawArtwork()
{
    initApplicationResources();
    QSvgRenderer renderer(QStringLiteral(":/quillet/ModernQuilletRuntime.svg"));
    std::vector<QImage> images;
    if (!renderer.isValid())
        return images;
    for (const int side : {16, 24, 32, 48, 64, 128}) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        images.push_back(std::move(image));
    }
    return images;
}

std::mutex drawingMutex;
std::optional<std::shared_future<std::vector<QImage>>> drawing;
} // namespace

void prepare()
{
    const std::lock_guard lock(drawingMutex);
    if (drawing)
        return;
    drawing = BackgroundWork::future(drawArtwork);
}

QIcon image()
{
    prepare();
    std::shared_future<std::vector<QImage>> drawn;
    {
        const std::lock_guard lock(drawingMutex);
        drawn = *drawing;
    }
    QIcon icon;
    for (const QImage& image : drawn.get())
        icon.addPixmap(QPixmap::fromImage(image));
    return icon.isNull() ? QIcon::fromTheme(QStringLiteral("quillet")) : icon;
}

} // namespace quillet::ApplicationIcon
