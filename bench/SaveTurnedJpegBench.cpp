// SPDX-License-Identifier: GPL-3.0-or-later
// save_turned_jpeg_24mp_vs_reencode: DocumentModel::save of a 24-megapixel JPEG on screen whose
// only edit is a quarter turn (the coded blocks are turned, the canvas adopts the turned bitmap),
// over what that save costs when it re-encodes: the flattened bitmap written by ImageLoading::write.

#include "BenchSupport.h"
#include "markup/ImageCanvasOperations.h"
#include "viewers/image/ZoomableImageView.h"
#include "model/DocumentModel.h"
#include "model/FailureWording.h"
#include "imageio/ImageLoading.h"

#include <QApplication>
#include <QTemporaryDir>

using namespace quillet;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!ImageLoading::initializeLibrary(argv[0]))
        return 1;
    const QString source = bench::photo24mpJpeg();
    QTemporaryDir dir;
    const QUrl turned = QUrl::fromLocalFile(dir.filePath(QStringLiteral("turned.jpg")));
    const QUrl reencoded = QUrl::fromLocalFile(dir.filePath(QStringLiteral("reencoded.jpg")));
    QFile::copy(source, turned.toLocalFile());
    QFile::copy(source, reencoded.toLocalFile());

    DocumentModel model;
    ZoomableImageView canvas;
    canvas.resize(1600, 1000);
    model.open({turned});
    model.attachImageCanvas(&canvas);
    const auto showTurned = [&canvas](const QUrl& url) {
        canvas.setLoadedURL(url);
        canvas.setImage(ImageLoading::loadOriented(url));
        canvas.setQuarterTurns(1);
    };

    // Each save turns the file a further quarter; every size here is whole coding blocks.
    const double ours = bench::medianSeconds(5, [&] {
        showTurned(turned);
        model.updateImageEditState(turned, canvas);
    }, [&] {
        std::optional<bool> saved;
        model.save([&saved](bool ok) { saved = ok; });
        bench::runEventsUntil([&] { return saved.has_value(); });
        if (!*saved)
            bench::note(QStringLiteral("save failed: %1").arg(model.errorMessage().value_or(QString())));
    });
    const double reencode = bench::medianSeconds(5, [&] { showTurned(reencoded); }, [&] {
        if (const auto error = ImageLoading::write(ImageCanvasOperations::flattenedImage(canvas), reencoded, reencoded))
            bench::note(QStringLiteral("write failed: %1").arg(describe(*error)));
        ImageLoading::imageCache().remove(reencoded);
    });
    bench::note(QStringLiteral("turned save %1 s, re-encoding save %2 s").arg(ours, 0, 'f', 3).arg(reencode, 0, 'f', 3));
    bench::figure("save_turned_jpeg_24mp_vs_reencode", reencode > 0 ? ours / reencode : -1, "<=", 0.3);
    return 0;
}
