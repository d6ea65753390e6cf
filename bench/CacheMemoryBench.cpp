// SPDX-License-Identifier: GPL-3.0-or-later
// cache_rss_mib: resident memory after loading twenty 24-megapixel images one after another,
// minus before, in MiB: the image cache must hold its cost limit, not every decode.

#include "BenchSupport.h"
#include "imageio/ImageLoading.h"

#include <QCoreApplication>

using namespace quillet;


int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!ImageLoading::initializeLibrary(argv[0]))
        return 1;
    QStringList files;
    for (int i = 0; i < 20; ++i) {
        files.append(bench::quick() ? bench::photoJpeg(QStringLiteral("photo6mp-%1.jpg").arg(i), 3000, 2000, 1, i)
                                    : bench::photoJpeg(QStringLiteral("photo24mp-%1.jpg").arg(i), 6000, 4000, 1, i));
    }
    const double before = bench::statusMiB("VmRSS:");
    for (const QString& file : files)
        ImageLoading::loadOriented(QUrl::fromLocalFile(file));
    const double after = bench::statusMiB("VmRSS:");
    bench::note(QStringLiteral("cache holds %1 images, %2 MiB of pixels")
                    .arg(ImageLoading::imageCache().count())
                    .arg(ImageLoading::imageCache().totalCost() / 1048576.0, 0, 'f', 1));
    bench::figure("cache_rss_mib", after - before, "<=", 500);
    return 0;
}
