// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Hosts the canvas for the selected image of a window: loads the file in the background, keeps
// the canvas in step with the model's markup mode, tool and style, wires the canvas's callbacks
// to the model, and stores and restores each file's view state when the shown file changes or
// the viewer goes away. The shown file's edits (markup, turns, adjustments, pixels) belong to
// the canvas: the model hears of them through the callbacks, and no refresh pushes them back.
// Main thread; decoding runs on the thread pool.

#include "model/DocumentModel.h"

#include "platform/BackgroundWork.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <future>
#include <memory>
#include <optional>

namespace quillet {

class ZoomableImageView;

class ImageViewerView : public QWidget {
    Q_OBJECT

public:
    ImageViewerView(DocumentModel* document, const QUrl& url, QWidget* parent = nullptr);
    ~ImageViewerView() override;

    // The model changed or another file was chosen: reload when needed, then configure.
    void update(const QUrl& url);

    ZoomableImageView* canvas() const { return m_canvas; }

Q_SIGNALS:
    // A load ended, with or without an image (the window may now be revealed).
    void loadAttemptFinished();
    // An image is on the canvas; its nominal size in points.
    void imageShown(const QSizeF& nominalSize);

private:
    void configure();
    void load(const QUrl& url);
    void showPreview(const QUrl& url, const QImage& reduced, QSizeF fullSize);
    void showImage(const QUrl& url, const QImage& image, const QList<QImage>& downscaled);
    void showTiledImage(const QUrl& url, const std::shared_ptr<TiledImage>& image);
    void tiledImageFailed();
    // Sizes the window once, restores or fits the view, and lets the window be revealed.
    void presentLoadedImage(const QUrl& url);

    QPointer<DocumentModel> m_document;
    ZoomableImageView* m_canvas = nullptr;
    // The file whose reduced decode is on the canvas until its full image arrives.
    std::optional<QUrl> m_showsPreviewOf;
    // Kept once the present load's reduced decode has been painted.
    std::shared_ptr<std::promise<void>> m_previewDrawn;
    // A load begun later supersedes an earlier one, of the same file too (it may have been
    // trashed and put back meanwhile).
    BackgroundWork::Generation m_loads;
};

} // namespace quillet
