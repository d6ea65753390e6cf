// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewers/image/ZoomableImageView.h"

#include "markup/MarkupBounds.h"
#include "markup/ImageComposition.h"
#include "markup/MarkupPainter.h"
#include "markup/RasterEffects.h"
#include "platform/BackgroundWork.h"
#include "platform/SystemColors.h"
#include "viewers/image/TiledImageLayer.h"

#include <QPaintEvent>
#include <QPainter>

namespace quillet {

namespace {
// Below this size on both sides a bitmap is cheap to draw as it is.
constexpr int pyramidThreshold = 1024;
} // namespace

ZoomableImageView::ZoomableImageView(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Tells Qt that the widget paints every pixel it is asked for, so nothing is cleared
    // beforehand; `paintEvent` has to fill the background before any early return.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resetCursorRects();
    // A slider sends a stream of values; the full-resolution result is made once it rests.
    m_previewTimer.setSingleShot(true);
    m_previewTimer.setInterval(300);
    // `setImageAdjustments` restarts the timer with each new value that needs a preview, so this
    // runs 300 ms after the last one and lets go of the preview before the repaint.
    connect(&m_previewTimer, &QTimer::timeout, this, [this] {
        m_previewingAdjustments = false;
        m_previewImage = {};
        update();
    });
}

ZoomableImageView::~ZoomableImageView() = default;

// --- state --------------------------------------------------------------------------------

void ZoomableImageView::setImage(const QImage& image)
{
    // Setting an image clears the other sources, since `imageNominalSize` and `paintEvent` look at
    // the tiled image first and would go on showing it.
    m_image = image;
    m_tiled.reset();
    m_standIn = QImage();
    m_standInSize = QSizeF();
    m_heldStandIn.reset();
    invalidateProcessedImage();
}

void ZoomableImageView::setImage(const QImage& image, QList<QImage> downscaled)
{
    std::optional<HeldStandIn> held;
    if (isShowingStandIn() && !image.isNull() && image.deviceIndependentSize() == m_standInSize)
        held = HeldStandIn{m_standIn, image.cacheKey()};
    setImage(image);
    m_heldStandIn = std::move(held);
    // Copies made beforehand spare the first paint a rebuild, as `rebuildPyramidIfNeeded` finds
    // the pyramid already belonging to this bitmap. An empty list leaves the work to that paint.
    if (!downscaled.isEmpty()) {
        m_pyramid.reset(image);
        m_pyramid.setLevels(image.cacheKey(), std::move(downscaled));
    }
}

QList<QImage> ZoomableImageView::downscaledCopies(const QImage& image)
{
    // Both sides have to be below the limit: 1000 × 1000 returns nothing, while 4000 × 500 gets
    // its copies.
    if (image.width() < pyramidThreshold && image.height() < pyramidThreshold)
        return {};
    return ImagePyramid::buildLevels(image);
}

void ZoomableImageView::setStandIn(const QImage& reduced, QSizeF fullSize)
{
    m_image = QImage();
    m_tiled.reset();
    m_heldStandIn.reset();
    // Without a usable full size there is no place to stretch the pixels over, so they are
    // dropped.
    m_standIn = fullSize.isEmpty() ? QImage() : reduced;
    m_standInSize = fullSize;
    invalidateProcessedImage();
}

QSizeF ZoomableImageView::imageNominalSize() const
{
    // A tiled image counts one point per pixel. An ordinary one is divided by its own device pixel
    // ratio, so 4000 pixels at a ratio of 2 are 2000 points wide.
    if (m_tiled)
        return QSizeF(m_tiled->size());
    return m_image.isNull() ? m_standInSize : m_image.deviceIndependentSize();
}

void ZoomableImageView::setLoadedURL(std::optional<QUrl> url)
{
    m_loadedURL = std::move(url);
    update();
}

void ZoomableImageView::setFitsWindow(bool fits)
{
    m_state.fitsWindow = fits;
    update();
}

void ZoomableImageView::setHasRasterEdits(bool edited)
{
    m_hasRasterEdits = edited;
    update();
}

void ZoomableImageView::setScale(double scale)
{
    m_state.scale = scale;
    update();
}

void ZoomableImageView::setOffset(QPointF offset)
{
    m_state.offset = offset;
    update();
}

void ZoomableImageView::setQuarterTurns(int turns)
{
    m_state.quarterTurns = turns;
    update();
}

void ZoomableImageView::setMirroredHorizontally(bool mirrored)
{
    m_state.isMirroredHorizontally = mirrored;
    update();
}

void ZoomableImageView::setMirroredVertically(bool mirrored)
{
    m_state.isMirroredVertically = mirrored;
    update();
}

void ZoomableImageView::setMarkupEnabled(bool enabled)
{
    m_markupEnabled = enabled;
    resetCursorRects();
    update();
}

void ZoomableImageView::setMarkupTool(MarkupTool tool)
{
    m_markupTool = tool;
    resetCursorRects();
    update();
}

void ZoomableImageView::setMarkupStyle(const MarkupStyle& style)
{
    m_markupStyle = style;
    update();
}

void ZoomableImageView::setImageAdjustments(const ImageAdjustments& adjustments)
{
    if (adjustments == m_state.imageAdjustments) {
        update();
        return;
    }
    m_state.imageAdjustments = adjustments;
    // A redo taken after this would bring back pixels shown with other adjustments.
    m_markupRedoStack.clear();
    const QSize screen = screenPixels();
    // Only an image wider or taller than the screen is previewed first. Neutral adjustments need
    // no preview, so the timer is stopped as well and can't fire for one that is already over.
    const bool largerThanScreen = m_image.width() > screen.width() || m_image.height() > screen.height();
    if (!adjustments.isNeutral() && largerThanScreen) {
        m_previewingAdjustments = true;
        m_previewTimer.start();
    } else {
        m_previewingAdjustments = false;
        m_previewTimer.stop();
    }
    invalidateProcessedImage();
}

void ZoomableImageView::setMarkupItems(QList<MarkupItem> items)
{
    m_state.markupItems = std::move(items);
    update();
}

void ZoomableImageView::setOnMarkupChanged(std::function<void()> callback)
{
    m_onMarkupChanged = std::move(callback);
}

void ZoomableImageView::setOnMarkupStyleSelected(std::function<void(const MarkupStyle&)> callback)
{
    m_onMarkupStyleSelected = std::move(callback);
}

void ZoomableImageView::setMarkupUndoStack(QList<EditSnapshot> stack)
{
    m_markupUndoStack = std::move(stack);
    m_markupRedoStack.clear();
    update();
}

void ZoomableImageView::setProcessedImage(std::optional<QImage> image)
{
    m_processedImage = std::move(image);
    update();
}

// --- geometry -----------------------------------------------------------------------------

CanvasGeometry ZoomableImageView::canvasGeometry() const
{
    CanvasGeometry g;
    static_cast<ImagePlacement&>(g) = m_state;
    g.imageSize = imageNominalSize();
    g.viewSize = QSizeF(size());
    return g;
}

QPointF ZoomableImageView::viewCenter() const
{
    return canvasGeometry().mid();
}

std::optional<QPointF> ZoomableImageView::imagePoint(QPointF viewPoint) const
{
    return canvasGeometry().imagePoint(viewPoint);
}

void ZoomableImageView::recomputeFit()
{
    const CanvasGeometry g = canvasGeometry();
    if (const std::optional<double> fit = g.fitScale()) {
        // The fitted size is noted only when a fit exists. Without one the scale falls back to 1
        // and the remembered size is left alone, so a resize to any other size tries again.
        m_state.scale = *fit;
        m_lastFittedBoundsSize = g.viewSize;
    } else {
        m_state.scale = 1;
    }
    m_state.offset = QPointF();
    update();
}

void ZoomableImageView::constrainOffset()
{
    const CanvasGeometry g = canvasGeometry();
    if (!g.hasImage())
        return;
    setOffset(g.constrainedOffset(m_state.offset));
}

void ZoomableImageView::zoom(double to, QPointF around)
{
    const double newScale = CanvasGeometry::clampScale(to);
    if (newScale == m_state.scale)
        return;
    // Zooming by hand ends the fitting, or the next resize would undo it.
    m_state.fitsWindow = false;
    // The geometry still carries the old scale here, which the new offset is worked out from, so
    // this comes before `m_state.scale` changes. `constrainOffset` needs the new scale and comes
    // after.
    m_state.offset = canvasGeometry().offsetZoomed(newScale, around);
    m_state.scale = newScale;
    constrainOffset();
    update();
}

void ZoomableImageView::prepareToFitWindow()
{
    m_state.fitsWindow = true;
    // An invalid size, which no widget size equals, so the next resize fits the image even if the
    // window is as large as at the last fit.
    m_lastFittedBoundsSize = QSizeF();
    m_state.offset = QPointF();
    m_state.markupItems.clear();
    m_markupUndoStack.clear();
    m_markupRedoStack.clear();
    m_state.imageAdjustments = ImageAdjustments();
    m_state.isMirroredHorizontally = false;
    m_state.isMirroredVertically = false;
    clearMarkupItemSelection();
    clearAreaSelection();
    m_hasRasterEdits = false;
    invalidateProcessedImage();
}

void ZoomableImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_state.fitsWindow && QSizeF(size()) != m_lastFittedBoundsSize)
        recomputeFit();
}

// --- drawing ------------------------------------------------------------------------------

bool ZoomableImageView::isDisplayPyramidReady() const
{
    const QImage& source = m_pyramid.source();
    if (source.isNull())
        return false;
    return m_pyramid.hasLevels();
}

ImagePyramid& ZoomableImageView::pyramid(PyramidSlot slot)
{
    switch (slot) {
    case PyramidSlot::mosaic:
        return m_mosaicPyramid;
    case PyramidSlot::blur:
        return m_blurPyramid;
    case PyramidSlot::image:
        break;
    }
    return m_pyramid;
}

void ZoomableImageView::rebuildPyramidIfNeeded(PyramidSlot slot, const QImage& bitmap)
{
    ImagePyramid& levels = pyramid(slot);
    // The cache key changes when a bitmap's pixels do, so a match means the levels are made or
    // already under way, and the paints in between start no second build.
    if (levels.sourceKey() == bitmap.cacheKey())
        return;
    levels.reset(bitmap);
    const qint64 key = bitmap.cacheKey();
    // Small bitmaps are handled at once on the main thread; one that needs no conversion gets no
    // levels and is drawn as it is.
    if (bitmap.width() < pyramidThreshold && bitmap.height() < pyramidThreshold) {
        levels.setLevels(key, ImagePyramid::needsScreenConversion(bitmap) ? ImagePyramid::buildLevels(bitmap) : QList<QImage>());
        return;
    }
    // The halvings of a large bitmap take a while: they are made on the pool and the full
    // bitmap is drawn until they arrive.
    BackgroundWork::run(
        this, [bitmap] { return ImagePyramid::buildLevels(bitmap); },
        [slot, key](ZoomableImageView* self, QList<QImage> built) {
            // The pyramid is looked up again by its slot, and the key goes along to say which
            // bitmap the levels were made from, as the slot may hold another one by now.
            self->pyramid(slot).setLevels(key, std::move(built));
            self->update();
        });
}

void ZoomableImageView::buildLevelWhenDrawn(PyramidSlot slot, const QImage& bitmap, int divisor)
{
    const qint64 key = bitmap.cacheKey();
    BackgroundWork::run(
        this, [bitmap, divisor] { return ImagePyramid::buildLevel(bitmap, divisor); },
        [slot, key](ZoomableImageView* self, QImage level) {
            self->pyramid(slot).addLevel(key, std::move(level));
            self->update();
        });
}

bool ZoomableImageView::drawsFiltered(const QImage& display)
{
    rebuildPyramidIfNeeded(PyramidSlot::image, display);
    const double ratio = devicePixelsPerSourcePixel(display);
    if (const int divisor = m_pyramid.takeLevelRequest(ratio))
        buildLevelWhenDrawn(PyramidSlot::image, display, divisor);
    if (m_heldStandIn && !m_pyramid.hasLevelFor(ratio))
        return false;
    m_heldStandIn.reset();
    return true;
}

double ZoomableImageView::devicePixelsPerSourcePixel(const QImage& display) const
{
    // A bitmap of 4000 pixels with a nominal width of 2000 points, at scale 0.5 on a screen with a
    // ratio of 2, gives 0.5 × 2 × 2000 / 4000 = 0.5. Dividing by the width of `display` keeps the
    // result right for a bitmap of another resolution than the image's, and the max avoids a
    // division by zero.
    return m_state.scale * devicePixelRatioF() * imageNominalSize().width() / std::max(display.width(), 1);
}

void ZoomableImageView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), SystemColors::windowBackground());
    if (m_image.isNull() && m_standIn.isNull() && !m_tiled)
        return;
    // Until the image can be drawn filtered, its stand-in is; a stand-in without pixels is the
    // background.
    if (m_heldStandIn && m_heldStandIn->imageKey != m_image.cacheKey())
        m_heldStandIn.reset();
    const QImage display = m_image.isNull() ? QImage() : displayCGImage();
    if (!m_image.isNull() && display.isNull())
        return;

    const CanvasGeometry g = canvasGeometry();
    const QSizeF nominal = g.imageSize;
    const double s = m_state.scale;
    painter.save();
    painter.setTransform(g.viewContext());

    // The target is centred on the origin and already scaled, so the transform is left to place it
    // in the view. An image 2000 points wide at scale 0.5 spans -500 to 500.
    const QRectF target(-nominal.width() * s / 2, -nominal.height() * s / 2, nominal.width() * s,
                        nominal.height() * s);
    // The exposed area taken back into those coordinates, so that drawing can be limited to it;
    // under a rotation `mapRect` gives the bounds of the turned rectangle.
    const QRectF visible = g.viewContext().inverted().mapRect(QRectF(event->rect()));
    if (showsTransparency())
        drawCheckerboard(painter, g.viewContext().mapRect(target), event->rect());
    if (m_tiled) {
        m_tiled->draw(painter, target, visible, s * devicePixelRatioF());
        painter.setRenderHint(QPainter::Antialiasing);
    } else if (display.isNull()) {
        // The reduced decode, stretched over the full image's place until the image arrives;
        // brush effects wait for the image's own pixels.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_standIn);
        painter.setRenderHint(QPainter::Antialiasing);
        Q_EMIT standInDrawn();
    } else if (!drawsFiltered(display)) {
        // `drawsFiltered` returns false only while `m_heldStandIn` is set, so it can be read here
        // without a check.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!m_heldStandIn->pixels.isNull())
            painter.drawImage(target, m_heldStandIn->pixels);
        painter.setRenderHint(QPainter::Antialiasing);
    } else {
        const double ratio = devicePixelsPerSourcePixel(display);
        const QImage& level = m_pyramid.levelFor(ratio);
        // Smooth while pixels are small; at large zoom the pixels themselves are what one looks at.
        const double levelMagnification = ratio * display.width() / std::max(level.width(), 1);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, levelMagnification < 4);
        painter.drawImage(target, level);
        painter.setRenderHint(QPainter::Antialiasing);
        drawPrivacyEffects(painter, display, visible);
    }

    MarkupPainter::drawMarkup(painter, m_state.markupItems, QTransform::fromScale(s, s), s, visible);
    drawSelectedMarkup(painter);

    QPen outline(SystemColors::accent(), 1.5);
    // Qt measures dashes in pen widths, so dividing by 1.5 gives dashes of 5 points and gaps of 4.
    outline.setDashPattern({5 / 1.5, 4 / 1.5});
    outline.setDashOffset(0);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    // Selections are kept in image points and scaled here, which leaves the outline's width the
    // same at every zoom. A rectangle takes precedence over a path, and a path needs two points to
    // show.
    if (m_selectionRect) {
        const QRectF r(m_selectionRect->topLeft() * s, m_selectionRect->size() * s);
        if (m_selectionTool == MarkupTool::ellipticalSelection)
            painter.drawEllipse(r);
        else
            painter.drawRect(r);
    } else if (m_selectionPath.size() > 1) {
        QPolygonF polygon;
        for (const QPointF& p : m_selectionPath)
            polygon << p * s;
        painter.drawPolygon(polygon);
    }
    painter.restore();
}

void ZoomableImageView::drawSelectedMarkup(QPainter& painter)
{
    const QList<int> selected = selectedIndices();
    const QColor accent = SystemColors::accent();
    for (int index : selected) {
        const MarkupItem& item = m_state.markupItems[index];
        const std::optional<QRectF> bounds = MarkupBounds::markupBounds(item, m_state.scale);
        if (!bounds)
            continue;
        // The padding is added after scaling and so stays at 6 and 5 points whatever the zoom.
        const QRectF r = QRectF(bounds->topLeft() * m_state.scale, bounds->size() * m_state.scale)
                             .adjusted(-6, -5, 6, 5);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(accent, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawEllipse(QPointF(r.left(), r.center().y()), 4, 4);
        painter.drawEllipse(QPointF(r.right(), r.center().y()), 4, 4);
        // Only a lone text item can be turned by its handle.
        if (isTextKind(item.kind) && selected.size() == 1) {
            const QPointF top(r.center().x(), r.top());
            const QPointF handle = top - QPointF(0, 22);
            painter.setPen(QPen(accent, 1.5));
            painter.drawLine(top, handle);
            painter.setBrush(SystemColors::windowBackground());
            painter.drawEllipse(handle, 5, 5);
        }
        painter.restore();
    }
}

bool ZoomableImageView::showsTransparency()
{
    if (!ImageComposition::instantAlphaSeeds(m_state.markupItems).isEmpty())
        return true;
    const QImage& bitmap = m_image.isNull() ? m_standIn : m_image;
    if (bitmap.isNull() || !bitmap.hasAlphaChannel())
        return false;
    const qint64 key = bitmap.cacheKey();
    // This runs on every paint, so the answer is kept together with the key of the bitmap it was
    // worked out for.
    if (key == m_transparencyKey)
        return m_hasTransparentPixels;
    if (bitmap.width() < pyramidThreshold && bitmap.height() < pyramidThreshold) {
        m_transparencyKey = key;
        m_hasTransparentPixels = RasterEffects::hasTransparentPixels(bitmap);
        return m_hasTransparentPixels;
    }
    // Reading every pixel of a photo would hold up its first frame: it is done on the pool, and
    // the image shows without the checkerboard until then.
    if (m_transparencyScanKey != key) {
        // Set before the scan starts, so that repaints coming while it runs don't start another
        // for the same bitmap.
        m_transparencyScanKey = key;
        BackgroundWork::run(
            this, [bitmap] { return RasterEffects::hasTransparentPixels(bitmap); },
            [key](ZoomableImageView* self, bool transparent) {
                self->m_transparencyKey = key;
                self->m_hasTransparentPixels = transparent;
                // The frames so far were drawn without the checkerboard, so only a positive answer
                // needs a repaint.
                if (transparent)
                    self->update();
            });
    }
    return false;
}

void ZoomableImageView::drawCheckerboard(QPainter& painter, QRectF image, QRect exposed) const
{
    // Squares of 8 points in two light greys, as image editors show what one sees through.
    constexpr int square = 8;
    const double ratio = devicePixelRatioF();
    // The tile is made in device pixels, 32 × 32 at a ratio of 2, so the squares keep sharp edges.
    // Grey at top right and bottom left makes it repeat as a checkerboard.
    QPixmap tile(QSize(2 * square, 2 * square) * ratio);
    tile.setDevicePixelRatio(ratio);
    tile.fill(QColor(255, 255, 255));
    {
        QPainter tilePainter(&tile);
        tilePainter.fillRect(QRectF(square, 0, square, square), QColor(214, 214, 214));
        tilePainter.fillRect(QRectF(0, square, square, square), QColor(214, 214, 214));
    }
    QBrush brush(tile);
    // Anchored at the image's corner, so the squares move with the image as it pans.
    brush.setTransform(QTransform::fromTranslate(image.left(), image.top()));
    painter.save();
    // The rectangle and the brush are in widget coordinates; under the canvas's transform the
    // squares would turn with the image.
    painter.resetTransform();
    painter.fillRect(image.intersected(QRectF(exposed)), brush);
    painter.restore();
}

Qt::CursorShape ZoomableImageView::currentCursor() const
{
    if (!m_markupEnabled)
        return Qt::OpenHandCursor;
    return isTextEntryTool(m_markupTool) ? Qt::IBeamCursor : Qt::CrossCursor;
}

void ZoomableImageView::resetCursorRects()
{
    // The cursor depends on the markup mode and the tool, so the setters of both have to call
    // this.
    setCursor(currentCursor());
}

} // namespace quillet
