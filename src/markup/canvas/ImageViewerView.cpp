/*
 * Shows one image file in a canvas child and keeps that canvas in step with the document model.
 * Construction and update() both rely on configure(), which pushes the model's markup settings
 * into the canvas, and load(), which decodes on the global thread pool and delivers the result on
 * the application's thread. The canvas's loaded URL is the shared key: it decides under which file
 * edits are saved, whether update() reloads and whether a finished decode still applies.
 */
#include "markup/canvas/ImageViewerView.h"

#include "markup/canvas/ZoomableImageView.h"
#include "model/ImageLoading.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRunnable>
#include <QThreadPool>
#include <QVBoxLayout>

namespace quillet {

ImageViewerView::ImageViewerView(DocumentModel* document, const QUrl& url, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
{
    Q_ASSERT(document);
    m_canvas = new ZoomableImageView(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_canvas);
    configure();
    load(url);
    document->imageView = m_canvas;
}

ImageViewerView::~ImageViewerView()
{
    // The canvas is a child widget, deleted only after this body has run, so its state can still
    // be read here.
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
    m_document->imageView = m_canvas;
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
    // Comparing first keeps an unchanged set from invalidating the processed image on every
    // update.
    if (!(document->imageAdjustments() == m_canvas->imageAdjustments())) {
        m_canvas->setImageAdjustments(document->imageAdjustments());
        m_canvas->invalidateProcessedImage();
    }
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
}

void ImageViewerView::load(const QUrl& url)
{
    // The outgoing file's state has to be saved while the canvas still holds its URL and edits;
    // the calls below overwrite them.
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

    // The decode may outlast this widget, so the worker only carries the guarded pointer along and
    // the queued call tests it on the application's thread.
    QPointer<ImageViewerView> viewer(this);
    QThreadPool::globalInstance()->start([viewer, url] {
        const QImage image = ImageLoading::loadOriented(url);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [viewer, url, image] {
                // If A is still decoding when B is loaded, A's result meets B's URL here and is
                // dropped without a loadAttemptFinished signal.
                if (!viewer || viewer->m_canvas->loadedURL() != url)
                    return;
                ZoomableImageView* canvas = viewer->m_canvas;
                DocumentModel* document = viewer->m_document;
                if (image.isNull()) {
                    if (document)
                        document->setErrorMessage(QStringLiteral("无法读取图片：") + QFileInfo(url.path()).fileName());
                    Q_EMIT viewer->loadAttemptFinished();
                    return;
                }
                canvas->setImage(image);
                canvas->invalidateProcessedImage();
                Q_EMIT viewer->imageShown(image.deviceIndependentSize());
                // Fitting to the window is the fallback for a file with no state to restore.
                if (!document || !document->restoreImageViewState(url, *canvas)) {
                    canvas->setFitsWindow(true);
                    canvas->recomputeFit();
                }
                Q_EMIT viewer->loadAttemptFinished();
            },
            Qt::QueuedConnection);
    });
}

} // namespace quillet
