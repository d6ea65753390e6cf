// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The image canvas: shows one image turned, mirrored, zoomed and panned, paints its markup and
// turns mouse and keyboard input into markup edits. It owns the item list, the undo snapshots,
// the selection, the processed bitmap (adjustments and instant alpha) with its whole-image mosaic
// and blur, and the screen-sized copies of what it shows. Instant alpha for the screen and the
// downscaled copies are made on the thread pool; everything else happens on the main thread. It
// reports through its callbacks, never to the model directly. Main thread only.

#include "markup/AdjustmentPreview.h"
#include "markup/CanvasGeometry.h"
#include "markup/ImageCanvas.h"
#include "markup/ImagePyramid.h"
#include "markup/MarkupItemKind.h"
#include "markup/PrivacyEffectCache.h"
#include "markup/TextTransformMode.h"

#include <QMimeData>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

namespace quillet {

class TiledImageLayer;

class ZoomableImageView : public QWidget, public ImageCanvas {
    Q_OBJECT
    Q_INTERFACES(quillet::ImageCanvas)

public:
    explicit ZoomableImageView(QWidget* parent = nullptr);
    ~ZoomableImageView() override;

    // --- state ------------------------------------------------------------------------------
    QImage image() const override { return m_image; }
    void setImage(const QImage& image) override;
    // The image with the downscaled copies it is drawn from, made beforehand on the pool by
    // downscaledCopies. Replacing a stand-in of its size, it is shown once the copy the present
    // zoom draws from is ready, the stand-in until then: never the full bitmap shrunk unfiltered.
    void setImage(const QImage& image, QList<QImage> downscaled);
    // What setImage takes for `image`: none for a bitmap small enough to be drawn as it is. Any thread.
    static QList<QImage> downscaledCopies(const QImage& image);
    // A reduced decode shown until the image itself arrives; image space already has the
    // image's full nominal size, so fit, zoom and markup need not change when it comes. Without
    // pixels, nothing is drawn meanwhile (the image's size alone is known); without a size, no
    // stand-in.
    void setStandIn(const QImage& reduced, QSizeF fullSize);
    bool isShowingStandIn() const { return m_image.isNull() && !m_tiled && !m_standInSize.isEmpty(); }
    // An image too large for one bitmap, shown by tiles read from its file; setImage or
    // setStandIn end it.
    void setTiledImage(std::shared_ptr<TiledImage> image, qint64 overviewPixels = 16'777'216);
    std::shared_ptr<TiledImage> tiledImage() const override;
    TiledImageLayer* tiledLayer() const { return m_tiled.get(); }
    QSizeF imageNominalSize() const override;
    std::optional<QUrl> loadedURL() const override { return m_loadedURL; }
    void setLoadedURL(std::optional<QUrl> url) override;
    double scale() const override { return m_state.scale; }
    void setScale(double scale) override;
    QPointF offset() const override { return m_state.offset; }
    void setOffset(QPointF offset) override;
    int quarterTurns() const override { return m_state.quarterTurns; }
    void setQuarterTurns(int turns) override;
    bool isMirroredHorizontally() const override { return m_state.isMirroredHorizontally; }
    void setMirroredHorizontally(bool mirrored) override;
    bool isMirroredVertically() const override { return m_state.isMirroredVertically; }
    void setMirroredVertically(bool mirrored) override;
    bool fitsWindow() const override { return m_state.fitsWindow; }
    void setFitsWindow(bool fits) override;
    QSizeF lastFittedBoundsSize() const { return m_lastFittedBoundsSize; }
    bool markupEnabled() const override { return m_markupEnabled; }
    void setMarkupEnabled(bool enabled) override;
    MarkupTool markupTool() const override { return m_markupTool; }
    void setMarkupTool(MarkupTool tool) override;
    const MarkupStyle& markupStyle() const override { return m_markupStyle; }
    void setMarkupStyle(const MarkupStyle& style) override;
    void setNewItemLengthsFollowingZoom(MarkupLengthsFollowingZoom following) override { m_lengthsFollowingZoom = following; }
    // The style an item made now takes: the current one with the lengths that follow the zoom.
    MarkupStyle styleForNewItem() const;
    const ImageAdjustments& imageAdjustments() const override { return m_state.imageAdjustments; }
    void setImageAdjustments(const ImageAdjustments& adjustments) override;
    const QList<MarkupItem>& markupItems() const override { return m_state.markupItems; }
    void setMarkupItems(QList<MarkupItem> items) override;
    const ImageEditState& editState() const override { return m_state; }
    bool hasRasterEdits() const override { return m_hasRasterEdits; }
    void setHasRasterEdits(bool edited) override;
    void setOnMarkupChanged(std::function<void()> callback) override;
    void setOnMarkupStyleSelected(std::function<void(const MarkupStyle&)> callback) override;
    void setOnSelectionChanged(std::function<void()> callback) override { m_onSelectionChanged = std::move(callback); }
    std::optional<int> activeItemIndex() const { return m_activeItemIndex; }
    std::optional<int> selectedItemIndex() const { return m_selectedItemIndex; }
    std::optional<int> movingItemIndex() const { return m_movingItemIndex; }
    std::optional<TextTransformMode> textTransformMode() const { return m_textTransformMode; }
    const QList<EditSnapshot>& markupUndoStack() const override { return m_markupUndoStack; }
    void setMarkupUndoStack(QList<EditSnapshot> stack) override;
    const QList<EditSnapshot>& markupRedoStack() const override { return m_markupRedoStack; }
    std::optional<QRectF> selectionRect() const { return m_selectionRect; }
    const QList<QPointF>& selectionPath() const { return m_selectionPath; }
    MarkupTool selectionTool() const { return m_selectionTool; }
    std::optional<QPointF> selectionStart() const { return m_selectionStart; }
    std::optional<QPointF> lastDragPoint() const { return m_lastDragPoint; }
    const std::optional<QImage>& processedImage() const { return m_processedImage; }
    void setProcessedImage(std::optional<QImage> image);
    PrivacyEffectCache& privacyEffectCache() { return m_privacyEffectCache; }
    bool processedImageIsValid() const { return m_processedImageIsValid; }
    void setProcessedImageIsValid(bool valid) { m_processedImageIsValid = valid; }
    quint64 processingGeneration() const { return m_processingGeneration; }
    std::optional<quint64> processingInFlightGeneration() const { return m_processingInFlightGeneration; }
    void setProcessingInFlightGeneration(std::optional<quint64> generation)
    {
        m_processingInFlightGeneration = generation;
    }

    // --- geometry ---------------------------------------------------------------------------
    CanvasGeometry canvasGeometry() const;
    QPointF viewCenter() const override;
    std::optional<QPointF> imagePoint(QPointF viewPoint) const;
    void recomputeFit() override;
    void constrainOffset() override;
    void zoom(double to, QPointF around) override;
    void prepareToFitWindow() override;

    // --- drawing ----------------------------------------------------------------------------
    void redraw() override { update(); }
    // The bitmap painted for the image: the processed one once it is ready, the adjusted one
    // while instant alpha runs in the background, a screen-sized preview while the adjustments
    // are changing. Null without an image.
    QImage displayCGImage();
    void invalidateProcessedImage() override;
    // Mosaic and blur items in list order, in the turned and mirrored context where image point p
    // lies at p × scale; `visible` is the exposed area in that context.
    void drawPrivacyEffects(QPainter& painter, const QImage& display, QRectF visible);
    // True while a brush effect is being made on the pool.
    bool isMakingPrivacyEffect() const { return !m_privacyEffectJobs.empty(); }
    // True while a change of the adjustments is shown from the screen-sized preview.
    bool isPreviewingAdjustments() const { return m_previewingAdjustments; }
    void drawSelectedMarkup(QPainter& painter);
    Qt::CursorShape currentCursor() const;
    void resetCursorRects() override;
    // True once the downscaled copies of the shown bitmap are ready (or none are needed).
    bool isDisplayPyramidReady() const;
    // Whether the image may have pixels one sees through, which a checkerboard then shows: its
    // own alpha (found on the pool for a large image) or instant-alpha items.
    bool showsTransparency();

    // --- pixels for saving -----------------------------------------------------------------
    QImage processedCGImageForSaving() override;
    QImage composedCGImage(const QImage& processed) override;
    QImage imageApplyingQuarterTurns(const QImage& image) const override;
    static QImage imageByMirroring(const QImage& image, bool horizontally, bool vertically);
    bool resizeImage(int pixelWidth, int pixelHeight) override;
    bool cropToAreaSelection(bool clearOutside) override;
    void commitSavedImage(const QImage& saved) override;
    void commitSavedTiledImage(std::shared_ptr<TiledImage> saved) override;

    // --- editing ----------------------------------------------------------------------------
    std::optional<int> markupItemIndex(QPointF at) const;
    bool markupItem(const MarkupItem& item, QPointF contains) const;
    void selectMarkupItem(int index);
    // Several items at once; the current style stays. One item is selected as selectMarkupItem does.
    void selectMarkupItems(const QList<int>& indices);
    void selectAllMarkup() override;
    bool hasSelectedMarkup() const override;
    // Every selected item, in list order.
    QList<int> selectedIndices() const;
    void clearMarkupItemSelection() override;
    void clearAreaSelection() override;
    bool hasAreaSelection() const override { return (m_selectionRect && !m_selectionRect->isEmpty()) || m_selectionPath.size() > 2; }
    std::optional<TextTransformMode> hitTextTransformHandle(QPointF at, const MarkupItem& item) const;
    void beginTextTransform(TextTransformMode mode, int index, QPointF at);
    void promptForText(QPointF at, bool note, std::optional<int> editingIndex);
    void pushMarkupUndoSnapshot() override;
    void undoLastMarkup() override;
    void redoLastMarkup() override;
    bool canUndo() const override;
    bool canRedo() const override;
    bool deleteSelectedMarkup() override;
    bool cutSelectedMarkup() override;
    void applyMarkupStyle(const MarkupStyle& style) override;
    bool copySelectedMarkup() override;
    bool pasteCopiedMarkup() override;

    // The image as shown and its file, as a drag with Ctrl held gives them to other
    // applications; none without an image. The caller owns it.
    QMimeData* imageDragData() const;

Q_SIGNALS:
    // The tiled image's file proved unreadable part way; the canvas shows nothing of it now.
    void tiledImageFailed();
    // A stand-in with pixels has just been painted.
    void standInDrawn();

public Q_SLOTS:
    // The edit menu's actions; they ignore whether anything was copied or pasted.
    void copy() { copySelectedMarkup(); }
    void paste() { pasteCopiedMarkup(); }

Q_SIGNALS:
    // A double click while markup is off, which edits nothing: the window may go full screen.
    void viewingDoubleClicked();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void mouseDown(QPointF viewPoint, int clickCount);
    void markupPress(QPointF imagePoint, int clickCount);
    void mouseDragged(QPointF viewPoint);
    void mouseUp();
    void pan(QPointF viewPoint);
    void startImageDrag();
    void commitPromptedText(QPointF at, bool note, std::optional<int> editingIndex, const QString& text);
    bool isValidIndex(std::optional<int> index) const;
    void notifyMarkupChanged();
    void notifySelectionChanged();
    EditSnapshot snapshot(bool withPixels) const;
    void restoreSnapshot(const EditSnapshot& taken);
    void recordUndoStep(EditSnapshot before);
    void trimEditHistory();
    // Claims Ctrl+C and Ctrl+V when they act, so the menu's own shortcut runs otherwise.
    bool handleShortcutOverride(QKeyEvent* event);
    enum class PyramidSlot { image, mosaic, blur };
    ImagePyramid& pyramid(PyramidSlot slot);
    void rebuildPyramidIfNeeded(PyramidSlot slot, const QImage& bitmap);
    void buildLevelWhenDrawn(PyramidSlot slot, const QImage& bitmap, int divisor);
    // Asks for the copies of the shown bitmap the present zoom draws from when they are missing;
    // false while they are and the image's stand-in is held for the meantime.
    bool drawsFiltered(const QImage& display);
    double devicePixelsPerSourcePixel(const QImage& display) const;
    QSize screenPixels() const;
    QImage adjustedImage();
    QImage adjustmentPreviewImage();
    void startInstantAlphaJob(const QImage& adjusted, quint64 generation);
    void acceptInstantAlphaResult(quint64 generation, const QImage& result, const QImage& adjusted);
    // Makes `image` the canvas's, fitted, with no items, turns, mirrors or adjustments.
    void adoptImage(QImage image, bool hasRasterEdits, bool forgetHistory);
    void drawPrivacyItem(QPainter& painter, const MarkupItem& item, qsizetype index,
                         const QImage& level, QRectF visible);
    // The checkerboard under the image's place on screen, `image` given in view points.
    void drawCheckerboard(QPainter& painter, QRectF image, QRect exposed) const;

    QImage m_image;
    std::unique_ptr<TiledImageLayer> m_tiled;
    QImage m_standIn;
    QSizeF m_standInSize;
    // The stand-in of the image set, still drawn until that image can be drawn filtered.
    struct HeldStandIn {
        QImage pixels;
        qint64 imageKey = 0;
    };
    std::optional<HeldStandIn> m_heldStandIn;
    std::optional<QUrl> m_loadedURL;
    ImageEditState m_state;
    QSizeF m_lastFittedBoundsSize;
    bool m_markupEnabled = false;
    MarkupTool m_markupTool = MarkupTool::draw;
    MarkupStyle m_markupStyle;
    MarkupLengthsFollowingZoom m_lengthsFollowingZoom;
    bool m_hasRasterEdits = false;
    std::function<void()> m_onMarkupChanged;
    std::function<void(const MarkupStyle&)> m_onMarkupStyleSelected;
    std::function<void()> m_onSelectionChanged;
    std::optional<int> m_activeItemIndex;
    std::optional<int> m_selectedItemIndex;
    // Items selected together with m_selectedItemIndex (select all, a paste of several).
    QList<int> m_alsoSelected;
    std::optional<int> m_movingItemIndex;
    std::optional<QPointF> m_moveStartPoint;
    // Each moving item with its points at the start.
    QList<std::pair<int, QList<QPointF>>> m_moveOriginalPoints;
    bool m_moveUndoRecorded = false;
    std::optional<TextTransformMode> m_textTransformMode;
    std::optional<int> m_textTransformIndex;
    std::optional<QPointF> m_textTransformAnchor;
    double m_textTransformStartDistance = 1;
    double m_textTransformStartAngle = 0;
    double m_textTransformOriginalFontSize = 24;
    double m_textTransformOriginalRotation = 0;
    bool m_textTransformUndoRecorded = false;
    QList<EditSnapshot> m_markupUndoStack;
    QList<EditSnapshot> m_markupRedoStack;
    std::optional<QRectF> m_selectionRect;
    QList<QPointF> m_selectionPath;
    MarkupTool m_selectionTool = MarkupTool::rectangularSelection;
    std::optional<QPointF> m_selectionStart;
    std::optional<QPointF> m_lastDragPoint;
    // Where a press with Ctrl began, until it becomes a drag of the image or is released.
    std::optional<QPointF> m_dragOutStart;
    std::optional<QImage> m_processedImage;
    PrivacyEffectCache m_privacyEffectCache;
    bool m_processedImageIsValid = false;
    quint64 m_processingGeneration = 0;
    std::optional<quint64> m_processingInFlightGeneration;

    // The adjusted bitmap kept for the image and adjustments it was made from, so a draw while
    // instant alpha runs does not adjust the full image again.
    QImage m_adjustedImage;
    qint64 m_adjustedSourceKey = 0;
    ImageAdjustments m_adjustedWith;
    AdjustmentPreview m_adjustmentPreview;
    QImage m_previewImage;
    quint64 m_previewGeneration = 0;
    QSize m_previewScreenPixels;
    bool m_previewingAdjustments = false;
    QTimer m_previewTimer;
    // A brush item masked onto the part of an effect level it covers near the screen.
    struct PrivacyPiece {
        MarkupItem item;
        qint64 levelKey = 0;
        QRect region;
        QImage image;
    };
    std::vector<PrivacyPiece> m_privacyPieces;
    // The brush effects being made on the pool, by kind: the source bitmap and parameters of each.
    struct PrivacyEffectJob {
        qint64 sourceKey = 0;
        PrivacyEffectParameters parameters;
    };
    std::map<MarkupItemKind, PrivacyEffectJob> m_privacyEffectJobs;
    // Starts making the effect of `kind` for `source` on the pool unless it is already being made.
    void startPrivacyEffect(MarkupItemKind kind, const QImage& source, const PrivacyEffectParameters& parameters);
    qsizetype m_privacyPieceBytes = 0;
    ImagePyramid m_pyramid;
    ImagePyramid m_mosaicPyramid;
    ImagePyramid m_blurPyramid;
    bool m_pyramidBuildPending = false;
    // The bitmap whose pixels were looked at for transparency, and what was found.
    qint64 m_transparencyKey = 0;
    bool m_hasTransparentPixels = false;
    qint64 m_transparencyScanKey = 0;
    bool m_promptPending = false;
    bool m_swallowShortcutKey = false;
};

} // namespace quillet
