// SPDX-License-Identifier: GPL-3.0-or-later
// save_heic_24mp_max_stall_ms: the longest gap between 10 ms main-thread timer ticks while an
// edited 24-megapixel photo on screen is saved as HEIC through save-as: how long the window
// could not repaint.

#include "BenchSupport.h"
#include "viewers/image/ZoomableImageView.h"
#include "model/DocumentModel.h"
#include "imageio/ImageLoading.h"
#include "platform/ScriptedDesktopServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace quillet;

// Sets up a visible canvas with one rectangle on a copied photo, starts a save-as and measures
// tick gaps until the model stops saving. The model must have the canvas attached and its edit
// state updated before saveAs is called. A failure only adds a note; the stall figure is printed
// either way.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!ImageLoading::initializeLibrary(argv[0]))
        return 1;
    ScriptedDesktopServices::Installation services;
    QTemporaryDir dir;
    const QString edited = dir.filePath(QStringLiteral("edited.jpg"));
    QFile::copy(bench::photo24mpJpeg(), edited);

    DocumentModel model;
    ZoomableImageView canvas;
    canvas.resize(1600, 1000);
    canvas.show();
    model.open({QUrl::fromLocalFile(edited)});
    model.attachImageCanvas(&canvas);
    canvas.setLoadedURL(QUrl::fromLocalFile(edited));
    canvas.setImage(ImageLoading::loadOriented(QUrl::fromLocalFile(edited)));
    MarkupItem box;
    box.kind = MarkupItemKind::rectangle;
    box.points = {{-200, -200}, {200, 200}};
    canvas.setMarkupItems({box});
    model.updateImageEditState(QUrl::fromLocalFile(edited), canvas);

    // The answer is queued before saveAs, which would otherwise find none waiting when it asks for
    // a destination.
    services->savePanelAnswers.enqueue(QUrl::fromLocalFile(dir.filePath(QStringLiteral("edited.heic"))));
    QElapsedTimer total;
    total.start();
    model.saveAs();
    bool started = false;
    const double stall = bench::longestTickGapMs([&] {
        // Saving may not have begun at the first check, so !isSaving() alone could end the
        // measurement at once. With isSaving() giving false, true, false, the wait ends at the
        // third check, not the first.
        started = started || model.isSaving();
        return started && !model.isSaving();
    });
    if (model.errorMessage())
        bench::note(QStringLiteral("save failed: %1").arg(*model.errorMessage()));
    bench::note(QStringLiteral("HEIC save-as took %1 s").arg(double(total.elapsed()) / 1000, 0, 'f', 2));
    bench::figure("save_heic_24mp_max_stall_ms", stall, "<=", 100);
    return 0;
}
