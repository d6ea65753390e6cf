// SPDX-License-Identifier: GPL-3.0-or-later
// decode_24mp_vs_djpeg: ImageLoading::loadOriented of a 24-megapixel JPEG stored turned
// (orientation 6), cache emptied each time, over `djpeg` of the same file to /dev/null.
// decode_turned_24mp_peak_over_bitmap: how far the process's peak memory rises while it decodes
// that photo once, over the bitmap it ends with.

#include "BenchSupport.h"
#include "imageio/ImageLoading.h"

#include <QCoreApplication>

using namespace quillet;

namespace {

// The peak resident size starts again from what is resident now.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!ImageLoading::initializeLibrary(argv[0]))
        return 1;
    const QString file = bench::photo24mpJpeg();
    const QUrl url = QUrl::fromLocalFile(file);
    const double ours = bench::medianSeconds(5, [&] {
        ImageLoading::imageCache().remove(url);
        if (ImageLoading::loadOriented(url).isNull())
            std::fprintf(stderr, "decode failed\n");
    });
    const QUrl upright = QUrl::fromLocalFile(bench::quick()
                                                 ? bench::photoJpeg(QStringLiteral("photo6mp-0.jpg"), 3000, 2000, 1, 0)
                                                 : bench::photoJpeg(QStringLiteral("photo24mp-0.jpg"), 6000, 4000, 1, 0));
    const double unturned = bench::medianSeconds(3, [&] {
        ImageLoading::imageCache().remove(upright);
        ImageLoading::loadOriented(upright);
    });
    const double peer = bench::medianProcessSeconds(
        5, QStringLiteral("djpeg"), {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), file});
    bench::note(QStringLiteral("loadOriented %1 s (an unturned photo %2 s), djpeg %3 s")
                    .arg(ours, 0, 'f', 3)
                    .arg(unturned, 0, 'f', 3)
                    .arg(peer, 0, 'f', 3));
    bench::figure("decode_24mp_vs_djpeg", peer > 0 ? ours / peer : -1, "<=", 1.15);

    ImageLoading::imageCache().clear();
    double peakOverBitmap = -1;
    if (resetPeak()) {
        const double before = bench::statusMiB("VmRSS:");
        const QImage held = ImageLoading::loadOriented(url);
        const double bitmap = double(held.sizeInBytes()) / 1048576;
        if (bitmap > 0)
            peakOverBitmap = (bench::statusMiB("VmHWM:") - before) / bitmap;
    }
    bench::figure("decode_turned_24mp_peak_over_bitmap", peakOverBitmap, "<=", 1.1);
    return 0;
}
