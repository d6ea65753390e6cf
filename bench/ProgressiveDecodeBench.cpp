// SPDX-License-Identifier: GPL-3.0-or-later
// progressive_blocks_12mp_vs_libjpeg: JpegProgressiveDecoder::decode of a 12-megapixel
// progressive JPEG's scans into its quantised blocks, file in memory, over libjpeg's
// jpeg_read_coefficients of the same bytes in the same run. Also notes, for 12 and 24 megapixels
// with and without restart markers, libjpeg's read of the blocks over `djpeg` decoding the whole
// file to /dev/null (how much of a full decode the blocks are) and the parallel read's ratio.
// Sections by argument: 12mp, 12mp-restarts, 24mp, 24mp-restarts (all by default).

#include "BenchSupport.h"
#include "imageio/ImageLimits.h"
#include "imageio/ImageLoading.h"
#include "imageio/jpeg/JpegProgressiveDecoder.h"

#include <QCoreApplication>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

// In this order: jpeglib.h needs FILE.
#include <jpeglib.h>

using namespace quillet;

namespace {

// The photo of photoJpeg, coded progressively with libjpeg's standard scans (as libvips writes
// them), restart markers every `restartInterval` MCUs when not 0. Made once.
QString progressivePhoto(const QString& name, int width, int height, int restartInterval)
{
    const QString path = QDir(bench::inputsDir()).filePath(name);
    if (QFileInfo::exists(path))
        return path;
    using vips::VImage;
    const VImage xyz = VImage::xyz(width, height);
    const VImage noise = VImage::gaussnoise(width, height, VImage::option()->set("sigma", 18)->set("seed", 0));
    const VImage red = xyz[0] * (200.0 / width) + noise + 20;
    const VImage green = xyz[1] * (180.0 / height) + noise.rot180() * 0.5 + 30;
    const VImage blue = (xyz[0] + xyz[1]) * (120.0 / (width + height)) + noise.fliphor() + 60;
    const VImage image = VImage::bandjoin({red, green, blue})
                             .cast(VIPS_FORMAT_UCHAR)
                             .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    const QString partial = path + QStringLiteral(".part.jpg");
    image.jpegsave(QFile::encodeName(partial).constData(),
                   VImage::option()->set("Q", 90)->set("interlace", true)->set("restart_interval", restartInterval));
    QFile::rename(partial, path);
    return path;
}

struct Trap {
    jpeg_error_mgr manager; // first, so libjpeg's pointer to it is one to the trap
    std::jmp_buf back;
};

[[noreturn]] void jumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Trap*>(info->err)->back, 1);
}

// libjpeg's serial read of every scan into its arrays of blocks, nothing copied out of them.
bool readCoefficients(const QByteArray& jpeg)
{
    jpeg_decompress_struct info{};
    Trap trap{};
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = jumpBack;
    jpeg_create_decompress(&info);
    bool read = false;
    if (setjmp(trap.back) == 0) {
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&info, TRUE);
        read = jpeg_read_coefficients(&info) != nullptr;
    }
    jpeg_destroy_decompress(&info);
    return read;
}

// One file: libjpeg's blocks over djpeg, and the parallel read over libjpeg's; -1 for what
// could not be measured.
double measure(const char* label, const QString& file)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray jpeg = input.readAll();
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(jpeg.constData()),
                                              std::size_t(jpeg.size()));
    // Turn about, so both meet the same load and the same state of the allocator.
    bool failed = false;
    std::vector<double> ourTimes;
    std::vector<double> libjpegTimes;
    for (int run = 0; run < 7; ++run) {
        ourTimes.push_back(bench::medianSeconds(1, [&] {
            if (!JpegProgressiveDecoder::decode(bytes, ImageLimits::maximumPixelCount))
                failed = true;
        }));
        libjpegTimes.push_back(bench::medianSeconds(1, [&] {
            if (!readCoefficients(jpeg))
                failed = true;
        }));
    }
    std::sort(ourTimes.begin(), ourTimes.end());
    std::sort(libjpegTimes.begin(), libjpegTimes.end());
    const double ours = ourTimes[ourTimes.size() / 2];
    const double libjpeg = libjpegTimes[libjpegTimes.size() / 2];
    const double peer = bench::medianProcessSeconds(
        5, QStringLiteral("djpeg"), {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), file});
    bench::note(QStringLiteral("%1 (%2 MB): parallel blocks %3 s, libjpeg's blocks %4 s, djpeg %5 s; "
                               "libjpeg's blocks / djpeg %6, parallel / libjpeg %7%8")
                    .arg(QLatin1String(label))
                    .arg(double(jpeg.size()) / 1e6, 0, 'f', 1)
                    .arg(ours, 0, 'f', 3)
                    .arg(libjpeg, 0, 'f', 3)
                    .arg(peer, 0, 'f', 3)
                    .arg(peer > 0 ? libjpeg / peer : -1, 0, 'f', 3)
                    .arg(ours / libjpeg, 0, 'f', 3)
                    .arg(failed ? QStringLiteral(" (a read failed)") : QString()));
    return failed ? -1 : ours / libjpeg;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!ImageLoading::initializeLibrary(argv[0]))
        return 1;
    QStringList sections = app.arguments().mid(1);
    if (sections.isEmpty())
        sections = {QStringLiteral("12mp"), QStringLiteral("12mp-restarts"), QStringLiteral("24mp"), QStringLiteral("24mp-restarts")};
    const bool quick = bench::quick();
    for (const QString& section : sections) {
        const bool restarts = section.endsWith(QLatin1String("-restarts"));
        const bool large = section.startsWith(QLatin1String("24mp"));
        const int width = quick ? 2000 : large ? 6000 : 4000;
        const int height = quick ? 1500 : large ? 4000 : 3000;
        const QString name = QStringLiteral("progressive-%1x%2%3.jpg").arg(width).arg(height).arg(restarts ? "-r16" : "");
        const double ratio = measure(qPrintable(section), progressivePhoto(name, width, height, restarts ? 16 : 0));
        if (section == QLatin1String("12mp"))
            bench::figure("progressive_blocks_12mp_vs_libjpeg", ratio, "<=", 0.5);
    }
    return 0;
}
