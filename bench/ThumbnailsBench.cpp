// SPDX-License-Identifier: GPL-3.0-or-later
// thumbs_200_vs_vipsthumbnail: 320-pixel thumbnails of 200 twelve-megapixel JPEGs through
// ImageLoading::loadThumbnail on the thread pool, over `vipsthumbnail --size 320` of the same
// files in one process. The target shrinks with the core count, as the pool should use them all.

#include "BenchSupport.h"
#include "imageio/ImageLoading.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <atomic>

using namespace quillet;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!ImageLoading::initializeLibrary(argv[0]))
        return 1;
    const int count = bench::quick() ? 40 : 200;
    QStringList files;
    for (int i = 0; i < count; ++i)
        files.append(bench::photoJpeg(QStringLiteral("photo12mp-%1.jpg").arg(i), 4000, 3000, 1 + i % 8, i));

    const int cores = QThread::idealThreadCount();
    std::atomic<int> made{0};
    const double ours = bench::medianSeconds(3, [&] {
        for (const QString& file : files) {
            QThreadPool::globalInstance()->start([&made, file] {
                if (!ImageLoading::loadThumbnail(QUrl::fromLocalFile(file), 320).isNull())
                    ++made;
            });
        }
        QThreadPool::globalInstance()->waitForDone();
    });

    QTemporaryDir out;
    QStringList arguments{QStringLiteral("--size"), QStringLiteral("320"), QStringLiteral("-o"),
                          out.filePath(QStringLiteral("%s.jpg"))};
    arguments += files;
    const double peer = bench::medianProcessSeconds(3, QStringLiteral("vipsthumbnail"), arguments);

    bench::note(QStringLiteral("cores %1; %2 thumbnails: %3 s, vipsthumbnail %4 s")
                    .arg(cores)
                    .arg(made.load() / 3)
                    .arg(ours, 0, 'f', 3)
                    .arg(peer, 0, 'f', 3));
    bench::figure("thumbs_200_vs_vipsthumbnail", peer > 0 ? ours / peer : -1, "<=", 1.5 / cores + 0.05);
    return 0;
}
