// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewers/image/ImageViewerView.h"

#include "viewers/image/ZoomableImageView.h"
#include "imageio/ImageLoading.h"
#include "model/FailureWording.h"
#include "platform/BackgroundWork.h"

#include <QFileInfo>
#include <QScreen>
#include <QVBoxLayout>

namespace quillet {

namespace {
// What a load brings back: the whole bitmap with the copies it is drawn from on screen, or the
// tiles of one too large for it.
struct LoadedImage {
    QImage image;
    QList<QImage> downscaled;
    std::shared_ptr<TiledImage> tiled;
};
} // namespace

ImageViewerView::ImageViewerView(DocumentModel* document, const QUrl& url, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
{
    Q_ASSERT(document);
    m_canvas = new ZoomableImageView(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_canvas);
    // Queued: the canvas is told from inside the tiles it then drops.
    connect(m_canvas, &ZoomableImageView::tiledImageFailed, this, &ImageViewerView::tiledImageFailed,
            Qt::QueuedConnection);
    connect(m_canvas, &ZoomableImageView::standInDrawn, this, [this] {
        if (m_previewDrawn)
            std::exchange(m_previewDrawn, nullptr)->set_value();
    });
    configure();
    load(url);
    document->attachImageCanvas(m_canvas);
}

ImageViewerView::~ImageViewerView()
{
    if (m_document && m_canvas->loadedURL())
        m_document->saveImageViewState(*m_canvas->loadedURL(), *m_canvas);
}

void ImageViewerView::update(const QUrl& url)
{
    if (!m_document)
        return;
    if (m_canvas->loadedURL() != url)
        load(url);
    configure();
}

void ImageViewerView::configure()
{
    DocumentModel* document = m_document;
    if (!document)
        return;
    m_canvas->setMarkupEnabled(document->isMarkupEnabled());
    m_canvas->resetCursorRects();
    m_canvas->redraw();
    m_canvas->setMarkupTool(document->markupTool());
    m_canvas->resetCursorRects();
    m_canvas->setMarkupStyle(document->markupStyle());
    m_canvas->setNewItemLengthsFollowingZoom(document->markupLengthsFollowingZoom());
    QPointer<DocumentModel> model(document);
    QPointer<ZoomableImageView> canvas(m_canvas);
    m_canvas->setOnMarkupChanged([model, canvas] {
        if (model && canvas && canvas->loadedURL())
            model->updateImageEditState(*canvas->loadedURL(), *canvas);
    });
    m_canvas->setOnMarkupStyleSelected([model](const MarkupStyle& style) {
        if (model)
            model->setMarkupStyle(style);
    });
    m_canvas->setOnSelectionChanged([model, canvas] {
        if (model && canvas)
            model->followCanvas(*canvas);
    });
}

void ImageViewerView::load(const QUrl& url)
{
    if (m_document && m_canvas->loadedURL() && *m_canvas->loadedURL() != url)
        m_document->saveImageViewState(*m_canvas->loadedURL(), *m_canvas);
    m_canvas->setLoadedURL(url);
    m_canvas->setImage(QImage());
    m_canvas->invalidateProcessedImage();
    m_canvas->setQuarterTurns(0);
    m_canvas->redraw();
    m_canvas->prepareToFitWindow();
    if (m_document)
        m_document->resetImageAdjustments();

    // A big image first shows a reduced decode fitted to the screen, then the full decode, which
    // the same job starts once the reduced one has answered: beside it, the full decode slowed the
    // first view on a busy machine and held its whole bitmap while the reduced one still held the
    // file. Both come back through the same check of the shown file, the reduced one always first.
    const QScreen* screen = this->screen();
    const QSize cover = screen ? (screen->availableSize() * screen->devicePixelRatio()) : QSize(1920, 1080);
    m_showsPreviewOf.reset();
    const QPointer<ImageViewerView> previewed(this);
    const BackgroundWork::Generation::Ticket ticket = m_loads.next();
    // The full decode takes every core: started before the preview is painted, it would hold up
    // that paint, and the window server's drawing of it, by tens of milliseconds. A window that
    // does not paint (hidden meanwhile) holds it up a little at most.
    m_previewDrawn = std::make_shared<std::promise<void>>();
    std::shared_future<void> previewDrawn = m_previewDrawn->get_future().share();
    BackgroundWork::run(
        this,
        [previewed, url, cover, ticket, previewDrawn] {
            std::shared_ptr<ImageLoading::PreparedDecode> prepared;
            if (std::optional<ImageLoading::ImagePreview> preview = ImageLoading::loadPreview(url, cover)) {
                prepared = std::exchange(preview->prepared, nullptr);
                const bool drawn = !preview->image.isNull();
                BackgroundWork::toMainThread(previewed, [url, ticket, preview = *std::move(preview)](ImageViewerView* viewer) {
                    if (!ticket.isStale() && viewer->m_canvas->loadedURL() == url)
                        viewer->showPreview(url, preview.image, QSizeF(preview.fullSize));
                });
                if (drawn)
                    previewDrawn.wait_for(std::chrono::milliseconds(150));
            }
            LoadedImage loaded;
            loaded.image = ImageLoading::loadOriented(url, std::move(prepared));
            // Too large for one bitmap: shown by tiles from the file.
            if (loaded.image.isNull())
                loaded.tiled = ImageLoading::openTiled(url);
            else
                loaded.downscaled = ZoomableImageView::downscaledCopies(loaded.image);
            return loaded;
        },
        [url](ImageViewerView* viewer, const LoadedImage& loaded) {
            if (viewer->m_canvas->loadedURL() != url)
                return;
            if (loaded.tiled)
                viewer->showTiledImage(url, loaded.tiled);
            else
                viewer->showImage(url, loaded.image, loaded.downscaled);
        },
        BackgroundWork::Options().of(ticket));
}

void ImageViewerView::showPreview(const QUrl& url, const QImage& reduced, QSizeF fullSize)
{
    // An earlier load of the same file already brought the full image.
    if (!m_canvas->image().isNull())
        return;
    m_canvas->setStandIn(reduced, fullSize);
    m_showsPreviewOf = url;
    presentLoadedImage(url);
}

void ImageViewerView::showImage(const QUrl& url, const QImage& image, const QList<QImage>& downscaled)
{
    const bool previewShown = m_showsPreviewOf == url;
    m_showsPreviewOf.reset();
    if (image.isNull()) {
        if (previewShown && m_canvas->isShowingStandIn())
            m_canvas->setStandIn(QImage(), QSizeF());
        // A file that left the window meanwhile (trashed as it loaded) is no failure to report.
        const bool stillOpen = m_document
            && std::any_of(m_document->openFiles().cbegin(), m_document->openFiles().cend(),
                           [&](const OpenFile& file) { return file.url == url; });
        if (stillOpen) {
            QString message = QStringLiteral("无法读取图片：") + QFileInfo(url.path()).fileName();
            if (const std::optional<PlatformFailure> reason = ImageLoading::unavailableReason())
                message += QStringLiteral("（") + describe(*reason) + QStringLiteral("）");
            m_document->setErrorMessage(message);
        }
        m_canvas->update();
        Q_EMIT loadAttemptFinished();
        return;
    }
    if (previewShown) {
        // Restored raster edits already replaced the stand-in: they are the pixels to keep.
        if (!m_canvas->isShowingStandIn())
            return;
        // Same nominal size as the stand-in, so the fit, the view state and any markup made
        // meanwhile stay as they are.
        const bool sameSize = m_canvas->imageNominalSize() == image.deviceIndependentSize();
        m_canvas->setImage(image, downscaled);
        m_canvas->update();
        if (!sameSize && m_canvas->fitsWindow())
            m_canvas->recomputeFit();
        if (m_document)
            m_document->followCanvas(*m_canvas);
        return;
    }
    m_canvas->setImage(image, downscaled);
    presentLoadedImage(url);
}

void ImageViewerView::showTiledImage(const QUrl& url, const std::shared_ptr<TiledImage>& image)
{
    m_showsPreviewOf.reset();
    m_canvas->setTiledImage(image);
    // A tool that needs the whole bitmap has nothing to work on here.
    if (m_document && DocumentModel::needsWholeBitmap(m_document->markupTool())) {
        m_document->setMarkupTool(MarkupTool::draw);
        configure();
    }
    presentLoadedImage(url);
}

void ImageViewerView::tiledImageFailed()
{
    if (!m_canvas->loadedURL() || !m_canvas->tiledImage())
        return;
    m_canvas->setImage(QImage());
    m_canvas->update();
    showImage(*m_canvas->loadedURL(), QImage(), {});
}

void ImageViewerView::presentLoadedImage(const QUrl& url)
{
    Q_EMIT imageShown(m_canvas->imageNominalSize());
    if (!m_document || !m_document->restoreImageViewState(url, *m_canvas)) {
        m_canvas->setFitsWindow(true);
        m_canvas->recomputeFit();
    }
    if (m_document)
        m_document->followCanvas(*m_canvas);
    Q_EMIT loadAttemptFinished();
}

} // namespace quillet
