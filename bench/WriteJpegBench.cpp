// SPDX-License-Identifier: GPL-3.0-or-later
// write_jpeg_24mp_vs_vips_cli: ImageLoading::write of the upright 24-megapixel image as JPEG
// with its source's metadata, over `vips jpegsave --Q 95` of the same pixels (kept in libvips'
// own uncompressed format so the peer only encodes).

#include "BenchSupport.h"
#include "imageio/ImageLoading.h"

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace quillet;
using vips::VImage;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!ImageLoading::initializeLibrary(argv[0]))
        return 1;
    const QString source = bench::photo24mpJpeg();
    const QImage image = ImageLoading::loadOriented(QUrl::fromLocalFile(source));
    QTemporaryDir dir;
    const QString pixels = dir.filePath(QStringLiteral("pixels.v"));
    VImage::new_from_file(QFile::encodeName(source).constData())
        .autorot()
        .write_to_file(QFile::encodeName(pixels).constData());

    const QUrl destination = QUrl::fromLocalFile(dir.filePath(QStringLiteral("ours.jpg")));
    bool failed = false;
    const double ours = bench::medianSeconds(5, [&] {
        failed = ImageLoading::write(image, destination, QUrl::fromLocalFile(source)).has_value() || failed;
    });
    const double peer = bench::medianProcessSeconds(
        5, QStringLiteral("vips"),
        {QStringLiteral("jpegsave"), pixels, dir.filePath(QStringLiteral("peer.jpg")), QStringLiteral("--Q"),
         QStringLiteral("95")});
    bench::note(QStringLiteral("write %1 s, vips jpegsave %2 s").arg(ours, 0, 'f', 3).arg(peer, 0, 'f', 3));
    // A write that failed timed nothing: the figure says so with -1.
    bench::figure("write_jpeg_24mp_vs_vips_cli", peer > 0 && !failed ? ours / peer : -1, "<=", 1.2);
    return 0;
}
