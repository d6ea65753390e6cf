// Saving in place and under a new name, saving every edit of the window, and removing files from
// the window or moving images to the trash without losing edits by surprise.

#include "model/DocumentModel.h"

#include "markup/ImageCanvas.h"
#include "markup/ImageCanvasOperations.h"
#include "markup/ImageComposition.h"
#include "model/ImageLoading.h"
#include "model/ImageWritingError.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPageView.h"
#include "platform/DesktopServices.h"

#include <QFileInfo>
#include <QThreadPool>
#include <future>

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

void DocumentModel::removeEditedURL(const QUrl& url)
{
    if (!m_editedURLs.contains(url))
        return;
    QSet<QUrl> edited = m_editedURLs;
    edited.remove(url);
    setEditedURLs(std::move(edited));
}

void DocumentModel::dropThumbnail(const QUrl& url)
{
    // Written within the second of an earlier thumbnail, the file could still match it.
    m_rewrittenThumbnailURLs.insert(url);
    if (m_thumbnailCache.remove(url) > 0) {
        Q_EMIT thumbnailCacheChanged();
        Q_EMIT changed();
    }
}

QImage DocumentModel::renderedImageForSaving(const QUrl& url)
{
    auto* canvas = imageCanvas();
    if (canvas && canvas->loadedURL() == url && !canvas->image().isNull()) {
        const QImage flattened = ImageCanvasOperations::flattenedImage(*canvas);
        if (!flattened.isNull())
            return flattened;
    }
    // Not on screen: the same pipeline from the remembered state.
    const auto state = m_imageViewStates.constFind(url);
    if (state == m_imageViewStates.cend())
        return {};
    const QImage base = state->rasterImage ? *state->rasterImage : ImageLoading::loadOriented(url);
    if (base.isNull())
        return {};
    return ImageComposition::flattened(base, base.deviceIndependentSize(), *state);
}

std::optional<ImageOrientation> DocumentModel::turnsAndMirrorsOnly(const QUrl& url) const
{
    if (const ImageCanvas* canvas = imageCanvas(); canvas && canvas->loadedURL() == url && !canvas->image().isNull()) {
        if (canvas->hasRasterEdits() || !canvas->markupItems().isEmpty() || !canvas->imageAdjustments().isNeutral())
            return std::nullopt;
        return ImageOrientation::fromEdits(canvas->quarterTurns(), canvas->isMirroredHorizontally(),
                                           canvas->isMirroredVertically());
    }
    const auto state = m_imageViewStates.constFind(url);
    if (state == m_imageViewStates.cend() || state->rasterImage || !state->markupItems.isEmpty()
        || !state->imageAdjustments.isNeutral()) {
        return std::nullopt;
    }
    return ImageOrientation::fromEdits(state->quarterTurns, state->isMirroredHorizontally,
                                       state->isMirroredVertically);
}

std::optional<QImage> DocumentModel::writeEditedImage(const QUrl& url, const QUrl& destination,
                                                      const QString& renderFailure, bool bitmapWanted)
{
    QImage rendered;
    // Turns and mirrors alone move a JPEG's coded blocks, so its pixels never lose quality. That
    // runs on a pool thread (or here when none is free) while the bitmap is made for the canvas.
    if (const std::optional<ImageOrientation> edits = turnsAndMirrorsOnly(url)) {
        auto outcome = std::make_shared<std::promise<std::variant<bool, ImageWritingError>>>();
        std::future<std::variant<bool, ImageWritingError>> turning = outcome->get_future();
        const std::function<void()> turn = [outcome, url, destination, edits] {
            outcome->set_value(ImageLoading::writeTurnedJpeg(url, destination, *edits));
        };
        if (!QThreadPool::globalInstance()->tryStart(turn))
            turn();
        if (bitmapWanted)
            rendered = renderedImageForSaving(url);
        const std::variant<bool, ImageWritingError> turned = turning.get();
        if (const ImageWritingError* error = std::get_if<ImageWritingError>(&turned)) {
            setErrorMessage(error->localizedDescription());
            return std::nullopt;
        }
        if (std::get<bool>(turned))
            return rendered;
    }
    if (rendered.isNull())
        rendered = renderedImageForSaving(url);
    if (rendered.isNull()) {
        setErrorMessage(renderFailure);
        return std::nullopt;
    }
    if (const std::optional<ImageWritingError> error = ImageLoading::write(rendered, destination, url)) {
        setErrorMessage(error->localizedDescription());
        return std::nullopt;
    }
    return rendered;
}

void DocumentModel::commitSavedImageToCanvas(const QUrl& url, const QImage& saved)
{
    auto* canvas = imageCanvas();
    if (!canvas || canvas->loadedURL() != url)
        return;
    canvas->commitSavedImage(saved);
}

void DocumentModel::moveFileState(const QUrl& from, const QUrl& to)
{
    if (auto* canvas = imageCanvas())
        canvas->setLoadedURL(to);
    if (m_pdfDocumentCache.contains(from))
        m_pdfDocumentCache.insert(to, m_pdfDocumentCache.take(from));
    if (m_pdfViewStates.contains(from))
        m_pdfViewStates.insert(to, m_pdfViewStates.take(from));
    if (m_pdfPasswords.contains(from))
        m_pdfPasswords.insert(to, m_pdfPasswords.take(from));
}

bool DocumentModel::writePdf(const std::shared_ptr<PdfDocument>& document, const QUrl& destination)
{
    PdfWriteFailure failure;
    if (document && document->write(destination.toLocalFile(), &failure))
        return true;
    if (failure.modificationForbidden)
        setErrorMessage(QStringLiteral("无法存储「") + nameOf(destination) + QStringLiteral("」：此 PDF 不允许修改"));
    else
        setErrorMessage(QStringLiteral("无法保存 ") + nameOf(destination));
    return false;
}

bool DocumentModel::save(const QUrl& destination, bool replacingCurrentURL)
{
    const std::optional<OpenFile> selected = selectedFile();
    if (!selected)
        return false;
    const QUrl current = selected->url;

    if (selected->kind == DocKind::pdf) {
        std::shared_ptr<PdfDocument> document = m_pdfDocumentCache.value(current);
        if (!document) {
            if (auto* view = pdfPageView())
                document = view->document();
        }
        if (!writePdf(document, destination))
            return false;
    } else {
        const ImageCanvas* canvas = imageCanvas();
        const bool shown = canvas && canvas->loadedURL() == current;
        const std::optional<QImage> saved
            = writeEditedImage(current, destination, QStringLiteral("无法生成要保存的图片"), shown);
        if (!saved)
            return false;
        ImageLoading::imageCache().remove(current);
        ImageLoading::imageCache().remove(destination);
        if (shown)
            commitSavedImageToCanvas(current, saved->isNull() ? ImageLoading::loadOriented(destination) : *saved);
        m_imageViewStates.remove(current);
    }

    removeEditedURL(current);
    dropThumbnail(current);

    const QUrl standardizedDestination = standardizedURL(destination);
    if (replacingCurrentURL && standardizedDestination != standardizedURL(current)) {
        QList<OpenFile> files = m_openFiles;
        for (OpenFile& file : files) {
            if (file.id == selected->id) {
                file.url = standardizedDestination;
                moveFileState(current, standardizedDestination);
                setOpenFiles(std::move(files));
                break;
            }
        }
    }

    dropThumbnail(destination);
    if (const std::optional<OpenFile> now = selectedFile())
        requestThumbnail(*now);
    return true;
}

bool DocumentModel::save()
{
    const std::optional<OpenFile> selected = selectedFile();
    return selected && save(selected->url, false);
}

void DocumentModel::saveAs()
{
    const std::optional<OpenFile> selected = selectedFile();
    if (!selected)
        return;
    SavePanelRequest request;
    request.directory = QFileInfo(selected->url.toLocalFile()).absolutePath();
    request.suggestedFileName = nameOf(selected->url);
    request.parentWindow = hostWindow;
    if (selected->kind == DocKind::pdf)
        request.nameFilters = {QStringLiteral("PDF (*.pdf)")};
    else
        request.nameFilters = {QStringLiteral("PNG (*.png)"), QStringLiteral("JPEG (*.jpg *.jpeg)"),
                               QStringLiteral("HEIC (*.heic)"), QStringLiteral("TIFF (*.tiff *.tif)")};
    QPointer<DocumentModel> model(this);
    DesktopServices::shared().chooseSaveDestination(request, [model](std::optional<QUrl> destination) {
        if (model && destination)
            model->save(*destination, true);
    });
}

bool DocumentModel::saveAllEdits()
{
    const QList<QUrl> snapshot(m_editedURLs.cbegin(), m_editedURLs.cend());
    for (const QUrl& url : snapshot) {
        const std::optional<OpenFile> selected = selectedFile();
        if (selected && selected->url == url) {
            if (!save(selected->url, false))
                return false;
            continue;
        }
        const auto entry = std::find_if(m_openFiles.cbegin(), m_openFiles.cend(),
                                        [&](const OpenFile& file) { return file.url == url; });
        if (entry == m_openFiles.cend()) {
            removeEditedURL(url);
            continue;
        }
        const OpenFile file = *entry;
        if (file.kind == DocKind::none)
            continue;
        if (file.kind == DocKind::pdf) {
            if (!writePdf(m_pdfDocumentCache.value(url), url))
                return false;
        } else {
            if (!m_imageViewStates.contains(url) || ImageLoading::loadOriented(url).isNull()) {
                setErrorMessage(QStringLiteral("无法还原 ") + nameOf(url) + QStringLiteral(" 的编辑状态"));
                return false;
            }
            if (!writeEditedImage(url, url, QStringLiteral("无法生成 ") + nameOf(url), false))
                return false;
            ImageLoading::imageCache().remove(url);
            m_imageViewStates.remove(url);
        }
        removeEditedURL(url);
        dropThumbnail(url);
        requestThumbnail(file);
    }
    return true;
}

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
    selectEntry(pending->id);
    if (!save())
        return;
    setFilePendingRemoval(std::nullopt);
    closeSelected();
}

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
        trashImage(*selected);
}

void DocumentModel::savePendingImageAndTrash()
{
    const std::optional<OpenFile> pending = m_imagePendingTrash;
    if (!pending)
        return;
    selectEntry(pending->id);
    if (!save())
        return;
    setImagePendingTrash(std::nullopt);
    // The save may have pointed the entry at a new URL; trash what the entry refers to now.
    trashImage(selectedFile().value_or(*pending));
}

void DocumentModel::trashPendingImageWithoutSaving()
{
    const std::optional<OpenFile> pending = m_imagePendingTrash;
    if (!pending)
        return;
    setImagePendingTrash(std::nullopt);
    trashImage(*pending);
}

void DocumentModel::trashImage(const OpenFile& file)
{
    const QString path = file.url.toLocalFile();
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        setErrorMessage(QStringLiteral("只能删除图片文件，不能删除文件夹"));
        return;
    }
    const std::optional<QString> failure
        = info.exists() ? DesktopServices::shared().moveToTrash(path) : QStringLiteral("文件不存在");
    if (failure) {
        setErrorMessage(QStringLiteral("无法将「") + nameOf(file.url) + QStringLiteral("」移到废纸篓：") + *failure);
        return;
    }
    removeEditedURL(file.url);
    selectEntry(file.id);
    closeSelected();
}

qint64 DocumentModel::currentFileByteSize() const
{
    const std::optional<OpenFile> selected = selectedFile();
    if (!selected)
        return 0;
    const QFileInfo info(selected->url.toLocalFile());
    return info.exists() ? info.size() : 0;
}

} // namespace quillet
