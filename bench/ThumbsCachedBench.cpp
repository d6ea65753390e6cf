// SPDX-License-Identifier: GPL-3.0-or-later
// thumbs_200_cached_vs_cold: the thumbnails of 200 twelve-megapixel JPEGs requested through a
// window's model, with the desktop's thumbnail cache filled by an earlier run, over the same with
// the cache empty (decoding every file and sharing each thumbnail).

#include "BenchSupport.h"
#include "model/DocumentModel.h"
#include "imageio/ImageLoading.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <memory>

using namespace quillet;

// Times the same request for all thumbnails twice, first with the disk cache removed before each
// run and then with it left in place. Both cases open a new model per run, so only the files on
// disk can carry over. The cold runs must come first, because the last of them fills the cache
// that the warm runs read.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!ImageLoading::initializeLibrary(argv[0]))
        return 1;
    const int count = bench::quick() ? 40 : 200;
    QList<QUrl> files;
    for (int i = 0; i < count; ++i)
        files.append(QUrl::fromLocalFile(
            bench::photoJpeg(QStringLiteral("photo12mp-%1.jpg").arg(i), 4000, 3000, 1 + i % 8, i)));

    QTemporaryDir cache;
    // Points the cache at a temporary folder before any model exists, so the user's own thumbnails
    // are neither read nor removed.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    std::unique_ptr<DocumentModel> model;
    const auto freshWindow = [&] {
        model = std::make_unique<DocumentModel>();
        model->open(files);
    };
    const auto requestAll = [&] {
        for (const OpenFile& file : model->openFiles())
            model->requestThumbnail(file);
        QThreadPool::globalInstance()->waitForDone();
        // The pool being idle does not mean the model has its results: those queued to the main
        // thread arrive only when its events are processed, so the count is checked after this.
        QCoreApplication::processEvents();
        if (model->thumbnailCache().size() != count)
            bench::note(QStringLiteral("only %1 thumbnails").arg(model->thumbnailCache().size()));
    };

    const double cold = bench::medianSeconds(3, [&] {
        QDir(cache.filePath(QStringLiteral("thumbnails"))).removeRecursively();
        freshWindow();
    }, requestAll);
    const double cached = bench::medianSeconds(3, freshWindow, requestAll);
    bench::note(QStringLiteral("%1 thumbnails: cache empty %2 s, cache warm %3 s")
                    .arg(count)
                    .arg(cold, 0, 'f', 3)
                    .arg(cached, 0, 'f', 3));
    bench::figure("thumbs_200_cached_vs_cold", cold > 0 ? cached / cold : -1, "<=", 0.1);
    return 0;
}
