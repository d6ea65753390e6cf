// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the raster effects on a 24-megapixel image, as ratios against a reference measured in
// the same run: the vips command for the blur, a plain copy for instant alpha, and the full-size
// adjustment for its on-screen preview. Times are the median of several runs.

#include "BenchSupport.h"
#include "imageio/ImageLoading.h"
#include "markup/AdjustmentPreview.h"
#include "markup/RasterEffects.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <vips/vips8>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using namespace quillet;

namespace {

// Builds one synthetic image in main and passes it by const reference to three comparisons that
// run one after another. They time our effect and its reference through medianSeconds, print both
// times to stderr and hand the quotient to bench::figure, so a lower figure is better. The library
// has to be initialised first, because the blur comparison writes its input file through libvips.
// When that file cannot be written or the command fails, the blur comparison returns without a
// figure and the other two still run.
constexpr int width = 6000;
constexpr int height = 4000;

double medianSeconds(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e9);
    }
    // Sorting puts the middle run at size / 2, index 2 of 5, so one slow run does not move the
    // result. An even count gives the upper of the two middle times, and runs must be at least 1
    // for the index to exist.
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A photo-like opaque image: smooth gradients, a few flat areas (white and black, for the
// instant-alpha seeds) and fine noise, so no effect gets an easy constant input.
QImage photoLikeImage()
{
    // This format stores red, green, blue and alpha as bytes in that order on any machine, which
    // the p[0] to p[3] writes and the four-band libvips file both rely on.
    QImage image(width, height, QImage::Format_RGBA8888);
    // The fixed seed gives the same noise on each run, so figures from separate runs compare the
    // same pixels.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            uchar* p = row + x * 4;
            if (x < 400 && y < 400) {
                p[0] = p[1] = p[2] = 255;
            } else if (x >= width - 400 && y >= height - 400) {
                p[0] = p[1] = p[2] = 0;
            } else {
                // At x = 3000 the ramp is 3000 * 255 / 6000 = 127, and noise spreads it over 115
                // to 139. Near the ends the clamp matters: 0 - 12 would otherwise wrap to 244 in a
                // uchar and leave bright specks in the dark edge.
                p[0] = uchar(std::clamp(x * 255 / width + noise(random), 0, 255));
                p[1] = uchar(std::clamp(y * 255 / height + noise(random), 0, 255));
                p[2] = uchar(std::clamp((x + y) * 255 / (width + height) + noise(random), 0, 255));
            }
            p[3] = 255;
        }
    }
    return image;
}

bool writeVipsFile(const QImage& image, const QString& path)
{
    try {
        // libvips reads these pixels in place, so the image must stay alive until write_to_file
        // has finished. It also expects rows without padding, which holds here because 6000 * 4
        // bytes is already a multiple of QImage's 4-byte row alignment.
        vips::VImage::new_from_memory(const_cast<uchar*>(image.constBits()), size_t(image.sizeInBytes()),
                                      image.width(), image.height(), 4, VIPS_FORMAT_UCHAR)
            .write_to_file(path.toLocal8Bit().constData());
        return true;
    } catch (const vips::VError& error) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), error.what());
        return false;
    }
}

void blurAgainstVipsCommand(const QImage& image)
{
    QTemporaryDir folder;
    const QString input = QDir(folder.path()).filePath("input.v");
    const QString output = QDir(folder.path()).filePath("output.v");
    if (!folder.isValid() || !writeVipsFile(image, input))
        return;
    bool commandFailed = false;
    const double command = medianSeconds(5, [&] {
        // The time covers starting the process, reading the input and writing the output. execute
        // returns a negative value when the program cannot start or crashes, so testing for
        // non-zero catches a missing command too.
        const int status = QProcess::execute("vips", {"gaussblur", input, output, "12"});
        commandFailed = commandFailed || status != 0;
    });
    if (commandFailed) {
        std::fprintf(stderr, "the vips command failed; is libvips-tools installed?\n");
        return;
    }
    const double ours = medianSeconds(5, [&] {
        const QImage blurred = RasterEffects::imageByApplyingPrivacyEffect(image, MarkupItemKind::blur);
        if (blurred.isNull())
            std::fprintf(stderr, "blur failed\n");
    });
    std::fprintf(stderr, "blur: ours %.3f s, vips gaussblur %.3f s\n", ours, command);
    bench::figure("blur_24mp_vs_vips_cli", ours / command, "<=", 1.3);
}

void instantAlphaAgainstCopy(const QImage& image)
{
    // The nominal size equals the pixel size, so seed offsets are whole pixels from the centre:
    // (-2900, -1900) is pixel (100, 100), well inside the 400-pixel white square.
    const QSizeF nominal(width, height);
    // One seed in the white corner, one in the black corner.
    const QList<QPointF> seeds{{-width / 2.0 + 100, -height / 2.0 + 100}, {width / 2.0 - 100, height / 2.0 - 100}};
    const double copy = medianSeconds(9, [&] {
        // copy() duplicates the pixels, whereas a plain assignment would only share them and leave
        // nothing to measure.
        QImage copied = image.copy();
        if (copied.isNull())
            std::fprintf(stderr, "copy failed\n");
    });
    const double ours = medianSeconds(9, [&] {
        const QImage removed = RasterEffects::imageByRemovingColors(image, nominal, seeds);
        if (removed.isNull())
            std::fprintf(stderr, "instant alpha failed\n");
    });
    std::fprintf(stderr, "instant alpha: ours %.4f s, copy %.4f s\n", ours, copy);
    bench::figure("instant_alpha_24mp_vs_copy", ours / copy, "<=", 4);
}

void adjustmentPreviewAgainstFull(const QImage& image)
{
    // A 1920 × 1080 canvas showing the image fitted: 1620 × 1080 pixels.
    const QSize screen(1920, 1080);
    // One object serves all the steps, as the first call does a reduction that is timed apart and
    // kept out of the median.
    AdjustmentPreview preview;
    double brightness = 0.05;
    QElapsedTimer first;
    first.start();
    preview.preview(image, screen, {brightness, 1.1, 1.2});
    const double firstStep = first.nsecsElapsed() / 1e9;
    const double step = medianSeconds(15, [&] {
        // The brightness changes before each call, so no step repeats the settings of the one
        // before.
        brightness += 0.01;
        preview.preview(image, screen, {brightness, 1.1, 1.2});
    });
    const double full = medianSeconds(7, [&] {
        brightness += 0.01;
        RasterEffects::imageByApplyingAdjustments(image, {brightness, 1.1, 1.2});
    });
    std::fprintf(stderr, "adjustment: preview step %.4f s (first step with the reduction %.4f s), full %.4f s\n",
                 step, firstStep, full);
    bench::figure("adjust_preview_vs_full", step / full, "<=", 0.15);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!ImageLoading::initializeLibrary(argv[0]))
        return 1;
    const QImage image = photoLikeImage();
    blurAgainstVipsCommand(image);
    instantAlphaAgainstCopy(image);
    adjustmentPreviewAgainstFull(image);
    return 0;
}
