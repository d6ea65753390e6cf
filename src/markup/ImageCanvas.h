// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the document model and the image viewer bridge need of an image canvas: its view and
// markup state as getters and setters (every setter redraws) and the geometry and editing
// operations. A Qt interface: the canvas widget declares it with Q_INTERFACES, and the model
// reaches it through its typed weak handle. Main thread only.
//
// The canvas owns the edit state of the file it shows (editState(), the image and its undo
// history); the model reads it, through the markup callback and after its own commands, and
// sets it only when it hands a remembered file back (restoring) or commits a save.

#include "markup/EditSnapshot.h"
#include "imageio/TiledImage.h"
#include "markup/ImageAdjustments.h"
#include "markup/ImageEditState.h"
#include "markup/MarkupItem.h"
#include "markup/MarkupStyle.h"
#include "markup/MarkupTool.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace quillet {

class ImageCanvas {
public:
    virtual ~ImageCanvas() = default;

    // The image; null when there is none. Its device-independent size is its nominal size,
    // which defines image space.
    virtual QImage image() const = 0;
    virtual void setImage(const QImage& image) = 0;
    virtual QSizeF imageNominalSize() const = 0;
    // An image too large for one bitmap is shown from its file by tiles instead: image() is then
    // null. Null otherwise.
    virtual std::shared_ptr<TiledImage> tiledImage() const = 0;
    virtual std::optional<QUrl> loadedURL() const = 0;
    virtual void setLoadedURL(std::optional<QUrl> url) = 0;

    virtual double scale() const = 0;
    virtual void setScale(double scale) = 0;
    virtual QPointF offset() const = 0;
    virtual void setOffset(QPointF offset) = 0;
    virtual int quarterTurns() const = 0;
    virtual void setQuarterTurns(int turns) = 0;
    virtual bool isMirroredHorizontally() const = 0;
    virtual void setMirroredHorizontally(bool mirrored) = 0;
    virtual bool isMirroredVertically() const = 0;
    virtual void setMirroredVertically(bool mirrored) = 0;
    virtual bool fitsWindow() const = 0;
    virtual void setFitsWindow(bool fits) = 0;
    // Centre of the canvas bounds, where zoom steps are taken about.
    virtual QPointF viewCenter() const = 0;

    virtual bool markupEnabled() const = 0;
    virtual void setMarkupEnabled(bool enabled) = 0;
    virtual MarkupTool markupTool() const = 0;
    virtual void setMarkupTool(MarkupTool tool) = 0;
    virtual const MarkupStyle& markupStyle() const = 0;
    virtual void setMarkupStyle(const MarkupStyle& style) = 0;
    // Which of the style's lengths new items scale with the zoom.
    virtual void setNewItemLengthsFollowingZoom(MarkupLengthsFollowingZoom following) = 0;
    virtual const ImageAdjustments& imageAdjustments() const = 0;
    virtual void setImageAdjustments(const ImageAdjustments& adjustments) = 0;
    virtual const QList<MarkupItem>& markupItems() const = 0;
    virtual void setMarkupItems(QList<MarkupItem> items) = 0;
    // A snapshot of everything the setters above and below describe but the image itself.
    virtual const ImageEditState& editState() const = 0;
    virtual bool hasRasterEdits() const = 0;
    virtual void setHasRasterEdits(bool edited) = 0;
    // The edit history, oldest first; replacing the undo side empties the redo side.
    virtual const QList<EditSnapshot>& markupUndoStack() const = 0;
    virtual void setMarkupUndoStack(QList<EditSnapshot> stack) = 0;
    virtual const QList<EditSnapshot>& markupRedoStack() const = 0;
    // Records the items, turns and mirrors before an edit; a new edit empties the redo side.
    virtual void pushMarkupUndoSnapshot() = 0;

    // Told that the items or the image changed in a way that may need saving.
    virtual void setOnMarkupChanged(std::function<void()> callback) = 0;
    // Told the style of an item just selected or transformed, to become the current style.
    virtual void setOnMarkupStyleSelected(std::function<void(const MarkupStyle&)> callback) = 0;
    // Told that the selected items or the area outline changed.
    virtual void setOnSelectionChanged(std::function<void()> callback) = 0;

    virtual void redraw() = 0;
    // Shows the pointer for the current markup mode and tool at once.
    virtual void resetCursorRects() = 0;

    virtual void invalidateProcessedImage() = 0;
    // The save pipeline, step by step: processed (adjustments, instant alpha; computed at once),
    // composed (privacy brushes and markup burnt in), turned; mirroring is
    // RasterEffects::imageByMirroring with the canvas's flags. Each gives null when it fails.
    virtual QImage processedCGImageForSaving() = 0;
    virtual QImage composedCGImage(const QImage& processed) = 0;
    virtual QImage imageApplyingQuarterTurns(const QImage& image) const = 0;
    // Bakes every edit into the pixels and rescales to exactly that size, a raster edit;
    // reports through the markup callback. False for an empty size or a failed step.
    virtual bool resizeImage(int pixelWidth, int pixelHeight) = 0;
    // Crops to the bounds of the area outline, a raster edit: items move with the image, and
    // with `clearOutside` what lies outside an elliptical or lasso outline becomes transparent.
    // False without an outline that covers some of the image.
    virtual bool cropToAreaSelection(bool clearOutside) = 0;
    // Adopts a saved bitmap as the unedited image, fitted, with no edits left. No callback.
    virtual void commitSavedImage(const QImage& saved) = 0;
    // The same for an image written by tiles, now read from the written file (none: nothing shown).
    virtual void commitSavedTiledImage(std::shared_ptr<TiledImage> saved) = 0;
    virtual void recomputeFit() = 0;
    virtual void constrainOffset() = 0;
    virtual void zoom(double to, QPointF around) = 0;
    virtual void prepareToFitWindow() = 0;

    virtual void clearMarkupItemSelection() = 0;
    virtual void selectAllMarkup() = 0;
    virtual bool hasSelectedMarkup() const = 0;
    // Removes a rectangular, elliptical or lasso outline.
    virtual void clearAreaSelection() = 0;
    virtual bool hasAreaSelection() const = 0;
    // Takes back the last step (first an area outline, if one is shown), or takes it again.
    virtual void undoLastMarkup() = 0;
    virtual void redoLastMarkup() = 0;
    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    virtual bool deleteSelectedMarkup() = 0;
    // Copies the selected items, then deletes them.
    virtual bool cutSelectedMarkup() = 0;
    virtual void applyMarkupStyle(const MarkupStyle& style) = 0;
    virtual bool copySelectedMarkup() = 0;
    virtual bool pasteCopiedMarkup() = 0;
};

} // namespace quillet

Q_DECLARE_INTERFACE(quillet::ImageCanvas, "com.local.quillet.ImageCanvas")
