// SPDX-License-Identifier: GPL-3.0-or-later
// Per-file image state (remembered while the user looks at another file), edit tracking, and the
// commands that act on the selected image or PDF.

#include "model/DocumentModel.h"

#include "markup/CanvasGeometry.h"
#include "markup/ImageCanvas.h"
#include "markup/ImageCanvasOperations.h"
#include "imageio/ImageLoading.h"
#include "markup/FlattenedImageMimeData.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "pdf/PdfPageView.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

namespace quillet {

// Remembers how each open image was edited and viewed, and carries out commands on the selected
// image or PDF. Image commands change the canvas first; the model then copies the result back.
// updateImageEditState stores the canvas state under the file's URL and works out the edited mark,
// while followCanvas only refreshes the adjustments and the commands on offer.
// restoreImageViewState goes the other way and puts a stored state onto a canvas. Commands that
// suit both kinds of file go through withCurrentViewer, which picks the PDF view or the canvas.
bool DocumentModel::selectedIsImage() const
{
    const std::optional<OpenFile> selected = selectedFile();
    return selected && selected->kind == DocKind::image;
}

bool DocumentModel::isCurrentDocumentEdited() const
{
    const std::optional<OpenFile> selected = selectedFile();
    return selected && m_editedURLs.contains(selected->url);
}

// A file already in the set returns early, so setEditedURLs is called only when the set really
// grows. The set is copied and handed over whole, which leaves the comparison of old and new to
// the setter's side.
void DocumentModel::markCurrentDocumentEdited()
{
    const std::optional<OpenFile> selected = selectedFile();
    if (!selected || m_editedURLs.contains(selected->url))
        return;
    QSet<QUrl> edited = m_editedURLs;
    edited.insert(selected->url);
    setEditedURLs(std::move(edited));
}

// Stores the state under the file's URL, replacing what was stored before. An empty nominal size
// means there is no image to remember, and then an earlier state is left as it was.
void DocumentModel::saveImageViewState(const QUrl& url, const ImageCanvas& view)
{
    // A canvas still showing the reduced decode has the full image's geometry and any markup.
    if (view.imageNominalSize().isEmpty())
        return;
    // The canvas may still hold a file that has been closed. Saving it would leave an entry in the
    // map for a file no longer in the list.
    const bool isOpen = std::any_of(m_openFiles.cbegin(), m_openFiles.cend(),
                                    [&](const OpenFile& file) { return file.url == url; });
    if (!isOpen)
        return;
    // Pixels are kept only when they were changed. Otherwise the state has no image, and restoring
    // relies on the canvas already holding the one read from the file.
    const std::optional<QImage> raster = view.hasRasterEdits() ? std::optional(view.image()) : std::nullopt;
    m_imageViewStates.insert(url, ImageViewState {view.editState(), raster, view.tiledImage() != nullptr});
}

// Returns false and leaves the canvas alone when nothing was stored for the URL. Without stored
// pixels the canvas must already show this file's image, because only turns, mirroring, markup,
// adjustments and view are put back.
bool DocumentModel::restoreImageViewState(const QUrl& url, ImageCanvas& view)
{
    const auto found = m_imageViewStates.constFind(url);
    if (found == m_imageViewStates.cend())
        return false;
    const ImageViewState state = *found;
    // The raster flag is set in both branches, since the canvas may carry the flag of the file it
    // showed before. A wrong flag would make the next saveImageViewState keep, or drop, the
    // pixels.
    if (state.rasterImage) {
        view.setImage(*state.rasterImage);
        view.invalidateProcessedImage();
        view.setHasRasterEdits(true);
    } else {
        view.setHasRasterEdits(false);
    }
    view.setQuarterTurns(state.quarterTurns);
    view.setMarkupItems(state.markupItems);
    view.setMirroredHorizontally(state.isMirroredHorizontally);
    view.setMirroredVertically(state.isMirroredVertically);
    // The undo stack is emptied, so that steps taken on the file shown before cannot be applied to
    // this one.
    view.setMarkupUndoStack({});
    view.setImageAdjustments(state.imageAdjustments);
    view.setFitsWindow(state.fitsWindow);
    view.invalidateProcessedImage();
    // A fitted image is fitted anew, because the window may have changed size since the state was
    // stored. Scale and offset are put back only where the image was not fitted.
    if (state.fitsWindow) {
        view.recomputeFit();
    } else {
        view.setScale(CanvasGeometry::clampScale(state.scale));
        view.setOffset(state.offset);
    }
    followCanvas(view);
    return true;
}

// Canvases are compared by address: one that is not the model's current canvas changes nothing
// here, so callers need not check first.
void DocumentModel::followCanvas(const ImageCanvas& view)
{
    if (imageCanvas() != &view)
        return;
    setImageAdjustments(view.imageAdjustments());
    // Filled by position: has an image, can undo, can redo, has markup, has selected markup, has
    // an area selection. The order must match the fields of MarkupCommandState, as swapped
    // booleans would still compile.
    const MarkupCommandState commands {!view.image().isNull(), view.canUndo(), view.canRedo(), !view.markupItems().isEmpty(),
                                       view.hasSelectedMarkup(), view.hasAreaSelection()};
    setMarkupCommands(commands);
}

// The edited mark is worked out from the canvas each time and not just added, so a canvas back in
// its neutral state loses it. The mark is updated even when saveImageViewState returned early.
void DocumentModel::updateImageEditState(const QUrl& url, const ImageCanvas& view)
{
    saveImageViewState(url, view);
    followCanvas(view);
    QSet<QUrl> edited = m_editedURLs;
    if (ImageCanvasOperations::isInNeutralState(view))
        edited.remove(url);
    else
        edited.insert(url);
    setEditedURLs(std::move(edited));
}

void DocumentModel::toggleMarkup()
{
    if (!selectedIsImage())
        return;
    setMarkupEnabled(!m_isMarkupEnabled);
    if (ImageCanvas* canvas = imageCanvas()) {
        // The canvas gets the model's value as it stands after the setter, not a negation of its
        // own, so the two cannot drift apart.
        canvas->setMarkupEnabled(m_isMarkupEnabled);
        canvas->resetCursorRects();
        canvas->redraw();
    }
}

void DocumentModel::selectMarkupTool(MarkupTool tool)
{
    // The order matters: refusesWholeBitmapTool also sets an error message, so it is asked only
    // for tools that need the whole bitmap.
    if (!selectedIsImage() || (needsWholeBitmap(tool) && refusesWholeBitmapTool(label(tool))))
        return;
    setMarkupTool(tool);
    setMarkupEnabled(true);
    if (ImageCanvas* canvas = imageCanvas()) {
        canvas->setMarkupEnabled(true);
        canvas->resetCursorRects();
        canvas->redraw();
        canvas->setMarkupTool(tool);
        canvas->resetCursorRects();
    }
}

// The model is reset even without a canvas. The comparison keeps a canvas that is already neutral
// from being processed and stored again.
void DocumentModel::resetImageAdjustments()
{
    const ImageAdjustments neutral;
    setImageAdjustments(neutral);
    if (ImageCanvas* canvas = imageCanvas(); canvas && !(canvas->imageAdjustments() == neutral)) {
        canvas->setImageAdjustments(neutral);
        canvas->invalidateProcessedImage();
        if (const std::optional<QUrl> url = canvas->loadedURL())
            updateImageEditState(*url, *canvas);
    }
}

void DocumentModel::applyMarkupStyle(const MarkupStyle& style)
{
    // Compared before setMarkupStyle replaces the old style, or no difference would be left to
    // see. A length the user changes stops following the zoom while the other goes on: a line
    // width changed from 2 to 4 leaves the font size following.
    if (style.lineWidth != m_markupStyle.lineWidth)
        m_lengthsFollowingZoom.lineWidth = false;
    if (style.fontSize != m_markupStyle.fontSize)
        m_lengthsFollowingZoom.fontSize = false;
    setMarkupStyle(style);
    if (ImageCanvas* canvas = imageCanvas()) {
        canvas->setNewItemLengthsFollowingZoom(m_lengthsFollowingZoom);
        canvas->applyMarkupStyle(m_markupStyle);
    }
}

void DocumentModel::applyImageAdjustments(const ImageAdjustments& adjustments)
{
    // Neutral adjustments pass even for an image too large for one bitmap, so resetting is not
    // refused.
    if (!adjustments.isNeutral() && refusesWholeBitmapTool(QStringLiteral("调整颜色"))) {
        // The panel's sliders go back to where the image is.
        if (ImageCanvas* canvas = imageCanvas())
            followCanvas(*canvas);
        return;
    }
    ImageCanvas* canvas = imageCanvas();
    if (!canvas)
        return;
    if (!(canvas->imageAdjustments() == adjustments)) {
        canvas->setImageAdjustments(adjustments);
        // Adjustments alone make a file edited too.
        if (const std::optional<QUrl> url = canvas->loadedURL())
            return updateImageEditState(*url, *canvas);
    }
    followCanvas(*canvas);
}

void DocumentModel::undoMarkup()
{
    if (!selectedIsImage())
        return;
    if (ImageCanvas* canvas = imageCanvas()) {
        canvas->undoLastMarkup();
        followCanvas(*canvas);
    }
}

void DocumentModel::redoMarkup()
{
    if (!selectedIsImage())
        return;
    if (ImageCanvas* canvas = imageCanvas()) {
        canvas->redoLastMarkup();
        followCanvas(*canvas);
    }
}

namespace {
// The formats whose files keep what a crop makes transparent.
bool keepsTransparency(const QUrl& url)
{
    // The suffix is what follows the last dot, in lower case: "scan.v2.TIFF" gives "tiff" and is
    // found, "photo.jpg" is not.
    static const QSet<QString> formats {QStringLiteral("png"), QStringLiteral("webp"), QStringLiteral("tif"),
                                        QStringLiteral("tiff"), QStringLiteral("heic"), QStringLiteral("heif"),
                                        QStringLiteral("gif")};
    return formats.contains(QFileInfo(url.path()).suffix().toLower());
}
} // namespace

void DocumentModel::cutSelectedMarkup()
{
    if (ImageCanvas* canvas = selectedIsImage() ? imageCanvas() : nullptr) {
        canvas->cutSelectedMarkup();
        followCanvas(*canvas);
    }
}

void DocumentModel::copySelection()
{
    const std::optional<OpenFile> selected = selectedFile();
    if (selected && selected->kind == DocKind::pdf) {
        if (PdfPageView* view = pdfPageView())
            view->copySelectedText();
        return;
    }
    ImageCanvas* canvas = selectedIsImage() ? imageCanvas() : nullptr;
    // Copying markup is tried last in the condition and ends the command when it succeeds. Only
    // then is the whole image with its edits copied. A canvas still showing another file copies
    // nothing, and a canvas here implies a selected file, so selected can be dereferenced.
    if (!canvas || canvas->loadedURL() != selected->url || canvas->copySelectedMarkup())
        return;
    // The clipboard takes ownership of the mime data object, so it is not deleted here.
    if (const std::optional<ImageSaveInput> input = imageSaveInput(selected->url); input && !input->base.isNull())
        QGuiApplication::clipboard()->setMimeData(
            new FlattenedImageMimeData(input->base, input->nominalSize, input->edits, selected->url));
}

void DocumentModel::pasteMarkup()
{
    if (ImageCanvas* canvas = selectedIsImage() ? imageCanvas() : nullptr) {
        canvas->pasteCopiedMarkup();
        followCanvas(*canvas);
    }
}

void DocumentModel::selectAll()
{
    const std::optional<OpenFile> selected = selectedFile();
    if (selected && selected->kind == DocKind::pdf) {
        if (PdfPageView* view = pdfPageView())
            view->selectAllText();
    } else if (ImageCanvas* canvas = selectedIsImage() ? imageCanvas() : nullptr) {
        canvas->selectAllMarkup();
    }
}

// Selected markup goes first, and the file is touched only if there was none to delete: an image
// is asked to be trashed, another kind is closed. With a single PDF open nothing happens.
void DocumentModel::deleteSelection()
{
    const std::optional<OpenFile> selected = selectedFile();
    if (!selected)
        return;
    if (ImageCanvas* canvas = selected->kind == DocKind::image ? imageCanvas() : nullptr;
        canvas && canvas->deleteSelectedMarkup()) {
        followCanvas(*canvas);
        return;
    }
    if (selected->kind == DocKind::image)
        requestTrashSelectedImage();
    else if (m_openFiles.size() > 1)
        requestCloseSelected();
}

void DocumentModel::cropToSelection()
{
    const std::optional<OpenFile> selected = selectedFile();
    ImageCanvas* canvas = selectedIsImage() ? imageCanvas() : nullptr;
    if (!canvas || m_viewerMode != ViewerMode::single)
        return;
    // The canvas is told whether the file's format can hold transparent pixels. The commands are
    // refreshed even if nothing was cropped.
    if (canvas->cropToAreaSelection(keepsTransparency(selected->url)))
        markCurrentDocumentEdited();
    followCanvas(*canvas);
}

// At most one callback runs, and none without a selection or a viewer. It runs before this
// returns, so callers may capture their locals by reference.
void DocumentModel::withCurrentViewer(const std::function<void(PdfPageView&)>& onPageView,
                                      const std::function<void(ImageCanvas&, const OpenFile&)>& onCanvas)
{
    const std::optional<OpenFile> selected = selectedFile();
    if (!selected)
        return;
    if (selected->kind == DocKind::pdf) {
        if (PdfPageView* view = pdfPageView())
            onPageView(*view);
    } else if (ImageCanvas* canvas = imageCanvas()) {
        onCanvas(*canvas, *selected);
    }
}

void DocumentModel::zoomStep(double direction)
{
    withCurrentViewer([&](PdfPageView& view) { direction > 0 ? view.zoomIn() : view.zoomOut(); },
                      [&](ImageCanvas& canvas, const OpenFile&) {
                          // The factors are reciprocal, so a step in and a step out cancel: 1 ×
                          // 1.25 × 0.8 = 1. Only the sign of direction counts, and zero zooms out.
                          const double factor = direction > 0 ? 1.25 : 0.8;
                          canvas.zoom(canvas.scale() * factor, canvas.viewCenter());
                      });
}

void DocumentModel::resetZoom()
{
    withCurrentViewer(
        [](PdfPageView& view) {
            view.setAutoScales(false);
            view.setScaleFactor(1);
        },
        [](ImageCanvas& canvas, const OpenFile&) {
            // With the flag left on, a later rotate would fit the image again and lose the scale
            // of 1.
            canvas.setFitsWindow(false);
            canvas.setScale(1);
            canvas.setOffset({0, 0});
            canvas.redraw();
        });
}

void DocumentModel::zoomToFit()
{
    withCurrentViewer(
        [](PdfPageView& view) {
            if (view.currentPageIndex() < 0)
                return;
            // The page is noted before the scale changes and shown again afterwards, so fitting
            // does not move the reader to another page.
            const int page = view.currentPageIndex();
            view.setScaleFactor(view.scaleFactorForSizeToFit());
            view.goToPage(page);
        },
        [](ImageCanvas& canvas, const OpenFile&) {
            canvas.setFitsWindow(true);
            canvas.recomputeFit();
        });
}

void DocumentModel::rotate()
{
    withCurrentViewer(
        [this](PdfPageView& view) {
            const std::shared_ptr<PdfDocument> document = view.document();
            if (!document)
                return;
            document->rotateAllPages(90);
            view.layoutDocumentView();
            // Four turns leave the pages as they were, but the file is rewritten all the same.
            markCurrentDocumentEdited();
        },
        [this](ImageCanvas& canvas, const OpenFile& selected) {
            // The snapshot is taken before the turn, so that undo leads back to the earlier
            // orientation. Turns run from 0 to 3, and a turn from 3 gives 0.
            canvas.pushMarkupUndoSnapshot();
            canvas.setQuarterTurns((canvas.quarterTurns() + 1) % 4);
            canvas.redraw();
            // A quarter turn swaps width and height, so the old fit or offset no longer suits the
            // image.
            if (canvas.fitsWindow())
                canvas.recomputeFit();
            else
                canvas.constrainOffset();
            updateImageEditState(selected.url, canvas);
        });
}

void DocumentModel::mirror(bool horizontally)
{
    if (!selectedIsImage() || m_viewerMode != ViewerMode::single)
        return;
    ImageCanvas* canvas = imageCanvas();
    if (!canvas)
        return;
    // Taken before the flip for the same reason as in rotate: a later snapshot would hold the
    // mirrored state.
    canvas->pushMarkupUndoSnapshot();
    if (horizontally)
        canvas->setMirroredHorizontally(!canvas->isMirroredHorizontally());
    else
        canvas->setMirroredVertically(!canvas->isMirroredVertically());
    canvas->redraw();
    updateImageEditState(selectedFile()->url, *canvas);
}

void DocumentModel::mirrorHorizontally()
{
    mirror(true);
}

void DocumentModel::mirrorVertically()
{
    mirror(false);
}

// Tries the cheapest source first: the tiled image's known size, then the processed bitmap, and at
// last a fresh decode of the file. The canvas counts only if it shows the selected file.
std::optional<QSizeF> DocumentModel::currentImagePixelSize() const
{
    const std::optional<OpenFile> selected = selectedFile();
    ImageCanvas* canvas = imageCanvas();
    const std::optional<QUrl> selectedURL = selected ? std::optional(selected->url) : std::nullopt;
    if (canvas && canvas->loadedURL() == selectedURL && canvas->tiledImage()) {
        const QSizeF size(canvas->tiledImage()->size());
        // The stored size ignores turns, so an odd number of them swaps the sides: 4000 × 3000
        // with one turn is reported as 3000 × 4000, with two turns unchanged.
        return canvas->quarterTurns() % 2 == 1 ? size.transposed() : size;
    }
    if (canvas && canvas->loadedURL() == selectedURL) {
        const QImage processed = canvas->processedCGImageForSaving();
        if (!processed.isNull()) {
            const QSizeF size = processed.size();
            return canvas->quarterTurns() % 2 == 1 ? size.transposed() : size;
        }
    }
    if (selected) {
        const QImage loaded = ImageLoading::loadOriented(selected->url);
        if (!loaded.isNull())
            return QSizeF(loaded.size());
    }
    return std::nullopt;
}

bool DocumentModel::resizeCurrentImage(int pixelWidth, int pixelHeight, bool resample)
{
    const std::optional<OpenFile> selected = selectedFile();
    if (!selected || selected->kind != DocKind::image)
        return false;
    // Without resampling no pixel changes, and this counts as success.
    if (!resample)
        return true;
    // The refusal has already set its own message, so this returns before the general one below
    // could replace it.
    if (refusesWholeBitmapTool(QStringLiteral("调整图像大小")))
        return false;
    if (ImageCanvas* canvas = imageCanvas();
        canvas && canvas->resizeImage(pixelWidth, pixelHeight)) {
        markCurrentDocumentEdited();
        updateImageEditState(selected->url, *canvas);
        return true;
    }
    setErrorMessage(QStringLiteral("无法调整当前图像的尺寸"));
    return false;
}

QString DocumentModel::currentImageDescription() const
{
    const std::optional<OpenFile> selected = selectedFile();
    return selected ? m_imageDescriptions.value(selected->url) : QString();
}

void DocumentModel::updateImageDescription(const QString& text)
{
    if (!selectedIsImage())
        return;
    // An empty text is stored as well, and currentImageDescription then answers the same as for a
    // file without an entry.
    m_imageDescriptions.insert(selectedFile()->url, text);
    Q_EMIT changed();
}

} // namespace quillet
