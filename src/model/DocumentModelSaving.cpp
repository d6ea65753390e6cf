// SPDX-License-Identifier: GPL-3.0-or-later
// Saving in place and under a new name, saving every edit of the window, and removing files from
// the window or moving images to the trash without losing edits by surprise.

#include "model/DocumentModel.h"

#include "markup/ImageCanvas.h"
#include "markup/ImageComposition.h"
#include "markup/MarkupPainter.h"
#include "imageio/ImageLoading.h"
#include "imageio/ImageWritingError.h"
#include "model/FailureWording.h"
#include "platform/ParallelFor.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPageView.h"
#include "platform/BackgroundWork.h"
#include "platform/DesktopServices.h"

#include <QFileInfo>

#include <atomic>
#include <memory>
#include <utility>

namespace quillet {

namespace {
QString nameOf(const QUrl& url)
{
    return QFileInfo(url.path()).fileName();
}
} // namespace

void DocumentModel::selectEntry(const QUuid& id)
{
    setSelectedID(id);
}

// Changes a copy and hands the whole set to setEditedURLs; a URL that is not marked returns early,
// so the setter is not run for nothing.
void DocumentModel::removeEditedURL(const QUrl& url)
{
    if (!m_editedURLs.contains(url))
        return;
    QSet<QUrl> edited = m_editedURLs;
    edited.remove(url);
    setEditedURLs(std::move(edited));
}

// The URL is marked as rewritten even when no thumbnail is cached for it; the signals go out only
// when one was really removed.
void DocumentModel::dropThumbnail(const QUrl& url)
{
    // Written within the second of an earlier thumbnail, the file could still match it.
    m_rewrittenThumbnailURLs.insert(url);
    if (m_thumbnailCache.remove(url) > 0) {
        Q_EMIT thumbnailCacheChanged();
        Q_EMIT changed();
    }
}

// Collects what a save or a print needs of an image. The canvas comes first, as it holds the
// newest edits; failing that, the state remembered for the file. A null base without readByTiles
// tells the job to load the file's own pixels. No value at all means there are no edits known for
// this URL, which writeEditedImage reports as an error.
std::optional<DocumentModel::ImageSaveInput> DocumentModel::imageSaveInput(const QUrl& url) const
{
    if (const ImageCanvas* canvas = imageCanvas(); canvas && canvas->loadedURL() == url) {
        if (!canvas->image().isNull())
            return ImageSaveInput {canvas->image(), canvas->imageNominalSize(), canvas->editState()};
        // Too large for one bitmap: the base stays null and readByTiles is set, which sends the
        // save to runTiledSave instead of loading the whole file.
        if (canvas->tiledImage())
            return ImageSaveInput {QImage(), canvas->imageNominalSize(), canvas->editState(), true};
    }
    // Not on screen: the remembered state, over the file's own pixels unless it has raster edits
    // (those are decoded by the save job, off the main thread).
    const auto state = m_imageViewStates.constFind(url);
    if (state == m_imageViewStates.cend())
        return std::nullopt;
    ImageSaveInput input;
    input.edits = *state;
    input.readByTiles = state->readByTiles;
    if (state->rasterImage) {
        input.base = *state->rasterImage;
        input.nominalSize = state->rasterImage->deviceIndependentSize();
    }
    return input;
}

// Tells whether the edits are nothing but turns and mirrors, so that a save may try moving a
// JPEG's blocks. Raster edits, markup or adjustments change pixels and give no value, which is no
// error: the save then flattens and encodes. Like imageSaveInput, it asks the canvas before the
// remembered state.
std::optional<ImageOrientation> DocumentModel::turnsAndMirrorsOnly(const QUrl& url) const
{
    if (const ImageCanvas* canvas = imageCanvas(); canvas && canvas->loadedURL() == url && !canvas->image().isNull()) {
        if (canvas->hasRasterEdits() || !canvas->markupItems().isEmpty() || !canvas->imageAdjustments().isNeutral())
            return std::nullopt;
        return ImageOrientation::fromEdits(canvas->quarterTurns(), canvas->isMirroredHorizontally(),
                                           canvas->isMirroredVertically());
    }
    const auto state = m_imageViewStates.constFind(url);
    // No remembered state counts as "cannot tell" and goes the ordinary way too.
    if (state == m_imageViewStates.cend() || state->rasterImage || !state->markupItems.isEmpty()
        || !state->imageAdjustments.isNeutral()) {
        return std::nullopt;
    }
    return ImageOrientation::fromEdits(state->quarterTurns, state->isMirroredHorizontally,
                                       state->isMirroredVertically);
}

namespace {

// Everything a background image save needs, copied on the main thread.
struct ImageSaveJob {
    QUrl source;
    QUrl destination;
    // The edits, with the base pixels if they were in memory.
    DocumentModel::ImageSaveInput input;
    // Set only when turns and mirrors are the sole edits and the image is not read by tiles.
    std::optional<ImageOrientation> losslessTurn;
    bool bitmapWanted = true;
    QString unreadableFailure; // when the file's own pixels cannot be read
    QString renderFailure;     // when the edits cannot be flattened
    // A write by tiles tells how far it has come (any thread) and stops once this is set.
    std::function<void(int percent)> progress;
    // Set by the sheet's stop button on the main thread and read by the job on its own.
    // runTiledSave reads it without a null check, so it must be there whenever readByTiles is set.
    std::shared_ptr<std::atomic<bool>> stopped;
};

// Success is told by whether `saved` holds a value, not by whether its image is null. Without a
// value, `failure` says why, or is empty when the user stopped the save.
struct ImageSaveResult {
    std::optional<QImage> saved; // null after a lossless write whose bitmap was not wanted
    QString failure;
};

// An image too large for one bitmap, written from its file a few tiles at a time, its markup
// painted over each as it passes.
ImageSaveResult runTiledSave(const ImageSaveJob& job)
{
    const ImageEditState& edits = job.input.edits;
    QSizeF nominal = job.input.nominalSize;
    // Not on screen, its size is read from the file.
    if (nominal.isEmpty()) {
        const std::shared_ptr<TiledImage> image = ImageLoading::openTiled(job.source);
        if (!image)
            return {std::nullopt, job.unreadableFailure};
        nominal = QSizeF(image->size());
    }
    const QSize pixels = nominal.toSize();
    ImageLoading::TiledWrite request;
    request.edits = ImageOrientation::fromEdits(edits.quarterTurns, edits.isMirroredHorizontally, edits.isMirroredVertically);
    // Without markup no overlay is set, and the write only has the turns and mirrors to apply.
    if (!edits.markupItems.isEmpty()) {
        const QTransform mapping = ImageComposition::pixelMapping(pixels, nominal);
        QRectF painted;
        for (const MarkupItem& item : edits.markupItems)
            painted |= MarkupPainter::paintedExtent(item, mapping, 1);
        // Rounded outwards to whole pixels, then cut to the image: an extent from x = -3.5 to 16.5
        // becomes -4 to 17, and then 0 to 17.
        request.overlayBounds = painted.toAlignedRect() & QRect(QPoint(), pixels);
        // The items are copied into the callback, so it does not depend on the job's own list.
        request.overlay = [items = edits.markupItems, mapping](QPainter& painter, QRect region) {
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
            MarkupPainter::drawMarkup(painter, items, mapping, 1, QRectF(region));
        };
    }
    // The return value steers the write: false, once the stop flag is set, asks it to end.
    request.progress = [progress = job.progress, stopped = job.stopped](int percent) {
        if (progress)
            progress(percent);
        return !*stopped;
    };
    // After a stop, the error is only the stop itself, so the failure stays empty and no message
    // is shown.
    if (const std::optional<ImageWritingError> error = ImageLoading::writeTiled(job.source, job.destination, request))
        return {std::nullopt, *job.stopped ? QString() : describe(*error)};
    // A null image that is still a value: saved, but with no bitmap to hand back.
    return {QImage(), {}};
}

// Flattens and encodes on a pool thread; touches nothing but its copies and the files.
ImageSaveResult runImageSave(ImageSaveJob job)
{
    if (job.input.readByTiles)
        return runTiledSave(job);
    // Only the remembered edits were known, so the file is decoded here, away from the main
    // thread. The nominal size comes from the same pixels, as flattening needs the two to match.
    if (job.input.base.isNull()) {
        job.input.base = ImageLoading::loadOriented(job.source);
        if (job.input.base.isNull())
            return {std::nullopt, job.unreadableFailure};
        job.input.nominalSize = job.input.base.deviceIndependentSize();
    }
    const auto flatten = [&] { return ImageComposition::flattened(job.input.base, job.input.nominalSize, job.input.edits); };
    // Turns and mirrors alone move a JPEG's coded blocks, so its pixels never lose quality. The
    // bitmap is flattened meanwhile on another core: reading the blocks keeps one busy for long.
    QImage rendered;
    // The two tasks write to different variables, which are read only after both are done. The
    // turn has three outcomes: an error ends the save, true means the file is written, and false
    // means the blocks could not be moved this way, so the code goes on to encode pixels.
    if (job.losslessTurn) {
        std::variant<bool, ImageWritingError> turned = false;
        parallelFor(2, [&](int task) {
            if (task == 0)
                turned = ImageLoading::writeTurnedJpeg(job.source, job.destination, *job.losslessTurn);
            else if (job.bitmapWanted)
                rendered = flatten();
        });
        if (const ImageWritingError* error = std::get_if<ImageWritingError>(&turned))
            return {std::nullopt, describe(*error)};
        if (std::get<bool>(turned))
            return {rendered, {}};
    }
    // Still null when there was no turn to try, or when the turn fell through and the caller had
    // not wanted a bitmap; a bitmap made alongside the turn is used as it is.
    if (rendered.isNull())
        rendered = flatten();
    if (rendered.isNull())
        return {std::nullopt, job.renderFailure};
    if (const std::optional<ImageWritingError> error = ImageLoading::write(rendered, job.destination, job.source))
        return {std::nullopt, describe(*error)};
    return {rendered, {}};
}

} // namespace

// Gathers the edits on the main thread, runs the save in the background and calls `written` on the
// main thread. `written` gets no value on failure, on a stop, or when the model is gone. With
// nothing to save it is called before this method returns, so callers must be ready for both.
void DocumentModel::writeEditedImage(const QUrl& url, const QUrl& destination, const QString& unreadableFailure,
                                     const QString& renderFailure, bool bitmapWanted,
                                     std::function<void(std::optional<QImage>)> written)
{
    std::optional<ImageSaveInput> input = imageSaveInput(url);
    if (!input) {
        setErrorMessage(unreadableFailure);
        written(std::nullopt);
        return;
    }
    // Read before the input is moved into the job below.
    const bool byTiles = input->readByTiles;
    // Turning a JPEG's coded blocks holds them all: not for an image too large for one bitmap.
    ImageSaveJob job {url, destination, std::move(*input), byTiles ? std::nullopt : turnsAndMirrorsOnly(url),
                      bitmapWanted, unreadableFailure, renderFailure, {}, std::make_shared<std::atomic<bool>>(false)};

    ProgressRequest progress;
    progress.text = QStringLiteral("正在存储「") + nameOf(destination) + QStringLiteral("」…");
    progress.parentWindow = dialogWindow();
    // Written by tiles, a save takes long enough to be followed and stopped.
    if (byTiles)
        progress.stopTitle = QStringLiteral("停止");
    std::shared_ptr<ProgressSheet> sheet
        = DesktopServices::shared().beginProgress(progress, [stopped = job.stopped] { *stopped = true; });
    // The job holds the sheet only weakly: a late percentage finds it gone and does nothing, and
    // the job cannot keep it alive on its own thread.
    if (byTiles)
        job.progress = [model = QPointer<DocumentModel>(this), sheet = std::weak_ptr<ProgressSheet>(sheet),
                        text = progress.text](int percent) {
            BackgroundWork::toMainThread(model, [sheet, text, percent](DocumentModel*) {
                if (const std::shared_ptr<ProgressSheet> shown = sheet.lock())
                    shown->setText(text + QStringLiteral(" ") + QString::number(percent) + QStringLiteral("%"));
            });
        };
    // Balanced by saveEnded() in the completion below; the early return above comes before it, so
    // it must not count.
    ++m_savesRunning;

    // The sheet travels back with the result, wanted or not: it must end on the main thread.
    BackgroundWork::run(
        this, [job = std::move(job)]() mutable { return runImageSave(std::move(job)); },
        [sheet = std::move(sheet), written = std::move(written)](DocumentModel* receiver, ImageSaveResult result) mutable {
            // `written` may end up destroying the model, so it is checked again before
            // saveEnded().
            const QPointer<DocumentModel> model(receiver);
            sheet.reset();
            // A save the user stopped has nothing to report.
            if (model && !result.saved && !result.failure.isEmpty())
                model->setErrorMessage(result.failure);
            // The caller continues first, so whoever waits for the save sees its outcome.
            written(model ? result.saved : std::nullopt);
            if (model)
                model->saveEnded();
        },
        BackgroundWork::Options().handedBackEvenWhenGone());
}

// Ends one save; the tasks put off by whenNoSaveRunning run when the last one is done. With two
// running, the first only brings the count to 1.
void DocumentModel::saveEnded()
{
    if (--m_savesRunning > 0)
        return;
    // The list is taken out before the tasks run, so a task that asks to wait again joins a fresh
    // list and not the one being walked.
    const QList<std::function<void()>> waiting = std::exchange(m_waitingForSaves, {});
    for (const auto& task : waiting)
        task();
}

// Runs the task at once when no save is under way, otherwise from the last saveEnded(). The caller
// cannot rely on it having run on return.
void DocumentModel::whenNoSaveRunning(std::function<void()> task)
{
    if (m_savesRunning == 0)
        task();
    else
        m_waitingForSaves.append(std::move(task));
}

void DocumentModel::commitSavedTiledImageToCanvas(const QUrl& url, const QUrl& written)
{
    // The save ran in the background, and the canvas may show another file by now; it must not be
    // given this one's pixels.
    auto* canvas = imageCanvas();
    if (!canvas || canvas->loadedURL() != url)
        return;
    // There is no bitmap to hand over, so the canvas gets the written file, opened again by tiles.
    canvas->commitSavedTiledImage(ImageLoading::openTiled(written));
}

void DocumentModel::commitSavedImageToCanvas(const QUrl& url, const QImage& saved)
{
    auto* canvas = imageCanvas();
    if (!canvas || canvas->loadedURL() != url)
        return;
    canvas->commitSavedImage(saved);
    // The saved pixels carry the adjustments now; the canvas starts again from neutral.
    followCanvas(*canvas);
}

// Carries the canvas's URL and the PDF's open document, view state and password over to a new URL,
// so that a file saved under another name goes on as the same open file. Image view states are not
// moved: save() drops them once they are in the written pixels.
void DocumentModel::moveFileState(const QUrl& from, const QUrl& to)
{
    // Readings are settled first, before the document they may concern changes its key in the
    // cache.
    settlePDFReadings();
    if (auto* canvas = imageCanvas())
        canvas->setLoadedURL(to);
    // Without the check, take() would yield an empty value and the insert would overwrite what the
    // new URL may already have.
    if (m_pdfDocumentCache.contains(from))
        m_pdfDocumentCache.insert(to, m_pdfDocumentCache.take(from));
    if (m_pdfViewStates.contains(from))
        m_pdfViewStates.insert(to, m_pdfViewStates.take(from));
    if (m_pdfPasswords.contains(from))
        m_pdfPasswords.insert(to, m_pdfPasswords.take(from));
}

// Writes on the calling thread and reports its own failure, so callers only pass the false on.
bool DocumentModel::writePdf(const std::shared_ptr<PdfDocument>& document, const QUrl& destination)
{
    // Set beforehand, so a null document, for which nothing is written, gets the general message.
    PdfFailure failure = PdfFailure::of(PdfFailure::Kind::nothingWritten);
    if (document && document->write(destination.toLocalFile(), &failure))
        return true;
    if (failure.kind == PdfFailure::Kind::modificationForbidden)
        setErrorMessage(QStringLiteral("无法存储「") + nameOf(destination) + QStringLiteral("」：此 PDF 不允许修改"));
    else
        setErrorMessage(QStringLiteral("无法保存 ") + nameOf(destination));
    return false;
}

// Saves the selected file to `destination`. A PDF is written before this returns, and the
// completion has run by then; an image is saved in the background and the completion is called
// later. replacingCurrentURL makes the open entry follow to the new file. An empty completion is
// allowed.
void DocumentModel::save(const QUrl& destination, bool replacingCurrentURL, SaveCompletion completion)
{
    const auto answer = [completion = std::move(completion)](bool saved) {
        if (completion)
            completion(saved);
    };
    const std::optional<OpenFile> selected = selectedFile();
    if (!selected)
        return answer(false);
    const QUrl current = selected->url;

    if (selected->kind == DocKind::pdf) {
        // The document is about to be written, so readings still under way on it are settled
        // first.
        settlePDFReadings();
        std::shared_ptr<PdfDocument> document = m_pdfDocumentCache.value(current);
        if (!document) {
            if (auto* view = pdfPageView())
                document = view->document();
        }
        if (!writePdf(document, destination))
            return answer(false);
        finishSave(selected->id, current, destination, replacingCurrentURL);
        return answer(true);
    }

    const QString renderFailure = QStringLiteral("无法生成要保存的图片");
    // The written bitmap is wanted only by a canvas showing the file.
    const ImageCanvas* canvas = imageCanvas();
    const bool shown = canvas && canvas->loadedURL() == current;
    const bool shownByTiles = shown && canvas->tiledImage();
    QPointer<DocumentModel> model(this);
    // Both failures carry the same message here. The entry's id and URL are captured now, as the
    // selection may have changed by the time the save ends.
    writeEditedImage(current, destination, renderFailure, renderFailure, shown,
                     [model, id = selected->id, current, destination, replacingCurrentURL, shown, shownByTiles,
                      answer](std::optional<QImage> saved) {
                         if (!model || !saved)
                             return answer(false);
                         // The destination may have been cached with the pixels it held before
                         // this write.
                         ImageLoading::imageCache().remove(current);
                         ImageLoading::imageCache().remove(destination);
                         // A tiled save brings no bitmap, so it is told apart before the image is
                         // looked at; otherwise the null image would have the whole file decoded
                         // at once.
                         if (shownByTiles)
                             model->commitSavedTiledImageToCanvas(current, destination);
                         else if (shown)
                             model->commitSavedImageToCanvas(
                                 current, saved->isNull() ? ImageLoading::loadOriented(destination) : *saved);
                         // These edits are in the written pixels now. A state left behind would
                         // lay them over the file a second time at the next save.
                         model->m_imageViewStates.remove(current);
                         model->finishSave(id, current, destination, replacingCurrentURL);
                         answer(true);
                     });
}

// What follows every successful save of the selected file, PDF or image: the edited mark goes, the
// entry may take the new URL, and thumbnails are renewed. The mark is removed under the old URL,
// so this has to come before the entry is given the new one.
void DocumentModel::finishSave(const QUuid& id, const QUrl& current, const QUrl& destination, bool replacingCurrentURL)
{
    removeEditedURL(current);
    dropThumbnail(current);

    const QUrl standardizedDestination = standardizedURL(destination);
    // Both sides are compared in standardized form, so "Save As" onto the same file, spelled
    // differently, does not count as a move.
    if (replacingCurrentURL && standardizedDestination != standardizedURL(current)) {
        QList<OpenFile> files = m_openFiles;
        for (OpenFile& file : files) {
            if (file.id == id) {
                file.url = standardizedDestination;
                // The state is moved before the list changes, so it is already found under the new
                // URL when the entry carries it.
                moveFileState(current, standardizedDestination);
                setOpenFiles(std::move(files));
                // The list was moved from just above, so the loop must end here.
                break;
            }
        }
    }

    dropThumbnail(destination);
    // Asks for the thumbnail of whatever is selected now, under the URL it has after a possible
    // move.
    if (const std::optional<OpenFile> now = selectedFile())
        requestThumbnail(*now);
}

// Saves in place: the destination is the file's own URL, so the entry stays as it is. Nothing
// selected counts as a failed save.
void DocumentModel::save(SaveCompletion completion)
{
    const std::optional<OpenFile> selected = selectedFile();
    if (!selected) {
        if (completion)
            completion(false);
        return;
    }
    save(selected->url, false, std::move(completion));
}

void DocumentModel::saveAs()
{
    const std::optional<OpenFile> selected = selectedFile();
    if (!selected)
        return;
    SavePanelRequest request;
    request.directory = QFileInfo(selected->url.toLocalFile()).absolutePath();
    request.suggestedFileName = nameOf(selected->url);
    request.parentWindow = dialogWindow();
    if (selected->kind == DocKind::pdf)
        request.nameFilters = {QStringLiteral("PDF (*.pdf)")};
    else
        request.nameFilters = {QStringLiteral("PNG (*.png)"), QStringLiteral("JPEG (*.jpg *.jpeg)"),
                               QStringLiteral("HEIC (*.heic)"), QStringLiteral("TIFF (*.tiff *.tif)")};
    QPointer<DocumentModel> model(this);
    DesktopServices::shared().chooseSaveDestination(request, [model](std::optional<QUrl> destination) {
        // True makes the open entry follow to the new file, so later saves go there and not to the
        // original.
        if (model && destination)
            model->save(*destination, true, {});
    });
}

// Works from a copied list, as each successful save takes its URL out of m_editedURLs. The set has
// no order, and neither have the saves.
void DocumentModel::saveAllEdits(SaveCompletion completion)
{
    saveEdits(QList<QUrl>(m_editedURLs.cbegin(), m_editedURLs.cend()), std::move(completion));
}

void DocumentModel::saveEdits(QList<QUrl> remaining, SaveCompletion completion)
{
    const auto answer = [&completion](bool saved) {
        if (completion)
            completion(saved);
    };
    QPointer<DocumentModel> model(this);
    // Goes on with the files after the first of `remaining` once that one is saved.
    const auto continuation = [&] {
        // The list is copied when the continuation is made, so files already removed by the loop
        // are not saved again.
        return [model, remaining, completion](bool saved) mutable {
            // A model that is gone counts as a failure, even if this one file was written.
            if (!saved || !model) {
                if (completion)
                    completion(saved && model);
                return;
            }
            remaining.removeFirst();
            model->saveEdits(std::move(remaining), std::move(completion));
        };
    };
    while (!remaining.isEmpty()) {
        const QUrl url = remaining.first();
        const std::optional<OpenFile> selected = selectedFile();
        // The selected file goes through save(), which also brings the canvas up to date with what
        // was written.
        if (selected && selected->url == url)
            return save(selected->url, false, continuation());
        const auto entry = std::find_if(m_openFiles.cbegin(), m_openFiles.cend(),
                                        [&](const OpenFile& file) { return file.url == url; });
        // An edited mark without an open entry has nothing left to save; it is dropped and does
        // not fail the whole run.
        if (entry == m_openFiles.cend()) {
            removeEditedURL(url);
            remaining.removeFirst();
            continue;
        }
        // A copy, since the saves below outlast the iterator into m_openFiles.
        const OpenFile file = *entry;
        if (file.kind == DocKind::none) {
            remaining.removeFirst();
            continue;
        }
        if (file.kind == DocKind::pdf) {
            settlePDFReadings();
            if (!writePdf(m_pdfDocumentCache.value(url), url))
                return answer(false);
            finishBackgroundSave(file);
            remaining.removeFirst();
            continue;
        }
        const QString name = nameOf(url);
        // The file is not on screen, so no bitmap is asked for. A JPEG with turns alone then needs
        // no flattening unless its blocks cannot be moved.
        return writeEditedImage(url, url, QStringLiteral("无法还原 ") + name + QStringLiteral(" 的编辑状态"),
                                QStringLiteral("无法生成 ") + name, false,
                                [model, file, next = continuation()](std::optional<QImage> saved) mutable {
                                    // The state is cleared before the continuation, which may
                                    // start the next save or tell the caller that everything is
                                    // done.
                                    if (model && saved) {
                                        ImageLoading::imageCache().remove(file.url);
                                        model->m_imageViewStates.remove(file.url);
                                        model->finishBackgroundSave(file);
                                    }
                                    next(saved.has_value());
                                });
    }
    answer(true);
}

// The counterpart of finishSave for a file that is not selected: it was written to its own URL, so
// no entry or state has to move.
void DocumentModel::finishBackgroundSave(const OpenFile& file)
{
    removeEditedURL(file.url);
    dropThumbnail(file.url);
    requestThumbnail(file);
}

// An edited file is not closed but put down as pending; savePendingFileAndRemove or
// removePendingFileWithoutSaving then settles it.
void DocumentModel::requestCloseSelected()
{
    const std::optional<OpenFile> selected = selectedFile();
    if (!selected)
        return;
    if (m_editedURLs.contains(selected->url))
        setFilePendingRemoval(selected);
    else
        closeSelected();
}

void DocumentModel::savePendingFileAndRemove()
{
    const std::optional<OpenFile> pending = m_filePendingRemoval;
    if (!pending)
        return;
    // save() works on the selected file, so the pending one has to be selected first.
    selectEntry(pending->id);
    QPointer<DocumentModel> model(this);
    save([model, id = pending->id](bool saved) {
        // After a failed or stopped save the file stays open and pending, with its edits.
        if (!model || !saved)
            return;
        model->setFilePendingRemoval(std::nullopt);
        // An image is saved in the background, so meanwhile the entry may have gone or another
        // been selected. It is looked up and selected again, or closeSelected() would close the
        // wrong file.
        if (model->entryWithID(id)) {
            model->selectEntry(id);
            model->closeSelected();
        }
    });
}

// Gives up the edits: the mark is removed before the file is selected and closed.
void DocumentModel::removePendingFileWithoutSaving()
{
    const std::optional<OpenFile> pending = m_filePendingRemoval;
    if (!pending)
        return;
    setFilePendingRemoval(std::nullopt);
    removeEditedURL(pending->url);
    selectEntry(pending->id);
    closeSelected();
}

void DocumentModel::requestTrashSelectedImage()
{
    const std::optional<OpenFile> selected = selectedFile();
    if (!selected || selected->kind != DocKind::image)
        return;
    if (m_editedURLs.contains(selected->url))
        setImagePendingTrash(selected);
    else
        trashImage(*selected, true);
}

void DocumentModel::savePendingImageAndTrash()
{
    const std::optional<OpenFile> pending = m_imagePendingTrash;
    if (!pending)
        return;
    selectEntry(pending->id);
    QPointer<DocumentModel> model(this);
    save([model, pending = *pending](bool saved) {
        if (!model || !saved)
            return;
        model->setImagePendingTrash(std::nullopt);
        // Trash what the entry refers to now.
        model->trashImage(model->entryWithID(pending.id).value_or(pending), false);
    });
}

void DocumentModel::trashPendingImageWithoutSaving()
{
    const std::optional<OpenFile> pending = m_imagePendingTrash;
    if (!pending)
        return;
    setImagePendingTrash(std::nullopt);
    trashImage(*pending, false);
}

// Moves the file to the trash and then closes its entry. Every failure returns before the model is
// touched, so the entry stays listed with its edited mark.
void DocumentModel::trashImage(const OpenFile& file, bool undoable)
{
    const QString path = file.url.toLocalFile();
    const QFileInfo info(path);
    // A path that exists but is no regular file, such as a folder, is refused; a missing one is
    // reported further down with its own reason.
    if (info.exists() && !info.isFile()) {
        setErrorMessage(QStringLiteral("只能删除图片文件，不能删除文件夹"));
        return;
    }
    std::optional<QString> failure;
    if (!info.exists())
        failure = QStringLiteral("文件不存在");
    else if (const std::optional<PlatformFailure> refused = DesktopServices::shared().moveToTrash(path))
        failure = describe(*refused);
    if (failure) {
        setErrorMessage(QStringLiteral("无法将「") + nameOf(file.url) + QStringLiteral("」移到废纸篓：") + *failure);
        return;
    }
    removeEditedURL(file.url);
    const auto entry = std::find_if(m_openFiles.cbegin(), m_openFiles.cend(),
                                    [&](const OpenFile& open) { return open.id == file.id; });
    // Taken before closeSelected(), so that undoTrash knows where the entry stood.
    const qsizetype index = entry - m_openFiles.cbegin();
    selectEntry(file.id);
    closeSelected();
    // Without undo, this also clears an earlier one, so undoTrash only ever concerns the latest
    // image trashed.
    setUndoableTrash(undoable ? std::optional(TrashedImage {file, index}) : std::nullopt);
}

void DocumentModel::undoTrash()
{
    const std::optional<TrashedImage> trashed = m_undoableTrash;
    if (!trashed)
        return;
    // Cleared before the attempt, so a restore that fails is not offered again. The copy above
    // keeps the details needed from here on.
    setUndoableTrash(std::nullopt);
    if (const std::optional<PlatformFailure> failure = DesktopServices::shared().restoreFromTrash(trashed->file.url.toLocalFile())) {
        setErrorMessage(QStringLiteral("无法将「") + nameOf(trashed->file.url) + QStringLiteral("」放回原处：") + describe(*failure));
        return;
    }
    QList<OpenFile> files = m_openFiles;
    // The same file may have been opened again meanwhile; it is then only selected, not listed
    // twice.
    const bool listed = std::any_of(files.cbegin(), files.cend(), [&](const OpenFile& file) { return file.url == trashed->file.url; });
    if (!listed) {
        // The list may have grown shorter since: an old index of 3 with one file left puts the
        // entry at 1, the end.
        files.insert(std::clamp<qsizetype>(trashed->index, 0, files.size()), trashed->file);
        setOpenFiles(std::move(files));
        if (m_openFiles.size() > 1)
            setShowSidebar(true);
    }
    for (const OpenFile& file : m_openFiles)
        if (file.url == trashed->file.url)
            setSelectedID(file.id);
}

// Returns a copy, which later changes to the list do not touch. Callbacks use it to see whether an
// entry is still open and which URL it has by then.
std::optional<OpenFile> DocumentModel::entryWithID(const QUuid& id) const
{
    for (const OpenFile& file : m_openFiles)
        if (file.id == id)
            return file;
    return std::nullopt;
}

// Reads the size on disk, so unsaved edits do not show in it. 0 stands for no selection and for a
// missing file as well as for an empty one.
qint64 DocumentModel::currentFileByteSize() const
{
    const std::optional<OpenFile> selected = selectedFile();
    if (!selected)
        return 0;
    const QFileInfo info(selected->url.toLocalFile());
    return info.exists() ? info.size() : 0;
}

} // namespace quillet
