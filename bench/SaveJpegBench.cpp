// SPDX-License-Identifier: GPL-3.0-or-later
// save_jpeg_24mp_vs_vips_cli: DocumentModel::save of an edited 24-megapixel JPEG on screen
// (markup burnt in, quality 0.95, metadata kept), over `vips jpegsave --Q 95` of the same
// pixels kept in libvips' own uncompressed format, so the peer only encodes.

#include "BenchSupport.h"
#include "viewers/image/ZoomableImageView.h"
#include "model/DocumentModel.h"
#include "imageio/ImageLoading.h"

#include <QApplication>
#include <QTemporaryDir>

using namespace quillet;
using vips::VImage;

// Prepares a working copy and an upright, uncompressed version of the same photo, then times our
// save against the vips command. Each run puts the bitmap and a rectangle on the canvas, passes
// that state to the model with updateImageEditState and only then calls save. The figure is our
// time over the command's, or -1 when the command gave no usable time.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!ImageLoading::initializeLibrary(argv[0]))
        return 1;
    const QString source = bench::photo24mpJpeg();
    QTemporaryDir dir;
    const QString edited = dir.filePath(QStringLiteral("edited.jpg"));
    // The save goes to the opened file, so it works on a copy and leaves the shared input as it
    // was.
    QFile::copy(source, edited);
    const QString pixels = dir.filePath(QStringLiteral("pixels.v"));
    VImage::new_from_file(QFile::encodeName(source).constData())
        .autorot()
        .write_to_file(QFile::encodeName(pixels).constData());

    DocumentModel model;
    ZoomableImageView canvas;
    canvas.resize(1600, 1000);
    model.open({QUrl::fromLocalFile(edited)});
    model.attachImageCanvas(&canvas);
    // Loaded once, before any save, so later runs start from the unmarked pixels and not from a
    // bitmap with the rectangle already burnt in.
    const QImage image = ImageLoading::loadOriented(QUrl::fromLocalFile(edited));

    MarkupItem box;
    box.kind = MarkupItemKind::rectangle;
    box.points = {{-200, -200}, {200, 200}};
    const double ours = bench::medianSeconds(3, [&] {
        canvas.setLoadedURL(QUrl::fromLocalFile(edited));
        canvas.setImage(image);
        canvas.setMarkupItems({box});
        model.updateImageEditState(QUrl::fromLocalFile(edited), canvas);
        // Stays empty until the callback reports, which may need the event loop; hence the wait
        // before it is read.
        std::optional<bool> saved;
        model.save([&saved](bool ok) { saved = ok; });
        bench::runEventsUntil([&] { return saved.has_value(); });
        if (!*saved)
            bench::note(QStringLiteral("save failed: %1").arg(model.errorMessage().value_or(QString())));
    });
    const double peer = bench::medianProcessSeconds(
        3, QStringLiteral("vips"),
        {QStringLiteral("jpegsave"), pixels, dir.filePath(QStringLiteral("peer.jpg")), QStringLiteral("--Q"),
         QStringLiteral("95")});
    bench::note(QStringLiteral("save %1 s, vips jpegsave %2 s").arg(ours, 0, 'f', 3).arg(peer, 0, 'f', 3));
    bench::figure("save_jpeg_24mp_vs_vips_cli", peer > 0 ? ours / peer : -1, "<=", 1.5);
    return 0;
}
