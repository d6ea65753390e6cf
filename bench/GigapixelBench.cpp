// SPDX-License-Identifier: GPL-3.0-or-later
// Images too large for one bitmap, in a viewer filling a 1600 × 981 window.
// gigapixel_first_pixels_s: from DocumentModel::open of a 1-gigapixel JPEG to the end of the
// canvas's first paint with image pixels (the first band of its overview); the median of three,
// with vipsthumbnail making a 1600 × 981 view of the same file beside it in the notes.
// gigapixel_pan_max_frame_ms: the longest the main thread is busy at once (a paint, or the tiles
// that came back) while the view pans at full size across that JPEG and a 4-gigapixel pyramid
// TIFF with JPEG-coded tiles, 60 frames a second, and zooms out and in again.
// gigapixel_rss_mib: the peak resident memory of the process from opening an image to the end of
// its panning and zooming, the larger of the two.
// gigapixel_images_saved_under_1gib: of the two images, how many a process limited to 1 GiB of
// address space (ulimit -v) opens, pans at full size, turns and saves under another name; the
// notes give its peak address space, and that of the same process showing nothing. --quick: 96 and 160 megapixels, tiled above 20.

#include "BenchSupport.h"
#include "imageio/ImageLimits.h"
#include "platform/AddressSpace.h"
#include "platform/ScriptedDesktopServices.h"
#include "imageio/ImageLoading.h"
#include "model/DocumentModel.h"
#include "viewers/image/ImageViewerView.h"
#include "viewers/image/TiledImageLayer.h"
#include "viewers/image/ZoomableImageView.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QVBoxLayout>
#include <malloc.h>
#include <sys/resource.h>

using namespace quillet;
using vips::VImage;

namespace {

constexpr int viewWidth = 1600;
constexpr int viewHeight = 981;

// A panorama's worth of work for the codec: broad gradients, ripples a few hundred pixels
// across, and grain.
VImage panorama(int width, int height, double grain)
{
    const VImage xyz = VImage::xyz(width, height);
    const VImage noise = VImage::gaussnoise(width, height, VImage::option()->set("sigma", grain)->set("seed", 3)) - 128;
    const VImage ripples = (xyz[0] * (360.0 / 331)).sin() * 30 + (xyz[1] * (360.0 / 257)).sin() * 30;
    const VImage red = xyz[0] * (160.0 / width) + ripples + noise + 40;
    const VImage green = xyz[1] * (150.0 / height) + ripples * 0.5 + noise * 0.7 + 50;
    const VImage blue = (xyz[0] + xyz[1]) * (110.0 / (width + height)) - ripples * 0.5 + noise * 0.5 + 70;
    return VImage::bandjoin({red, green, blue})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

QString made(const QString& name, const std::function<void(const QByteArray&)>& write)
{
    const QString path = QDir(bench::inputsDir()).filePath(name);
    if (QFileInfo::exists(path))
        return path;
    bench::note(QStringLiteral("making %1 (once)").arg(name));
    const QString partial = path + QStringLiteral(".part");
    write(QFile::encodeName(partial));
    QFile::rename(partial, path);
    return path;
}

QString panoramaJpeg()
{
    const bool quick = bench::quick();
    return made(quick ? QStringLiteral("panorama-96mp.jpg") : QStringLiteral("panorama-1gp.jpg"), [quick](const QByteArray& to) {
        panorama(quick ? 12000 : 40000, quick ? 8000 : 25000, 8)
            .jpegsave(to.constData(), VImage::option()->set("Q", 90));
    });
}

QString pyramidTiff()
{
    const bool quick = bench::quick();
    return made(quick ? QStringLiteral("map-160mp.tif") : QStringLiteral("map-4gp.tif"), [quick](const QByteArray& to) {
        panorama(quick ? 16000 : 80000, quick ? 10000 : 50000, 4)
            .tiffsave(to.constData(), VImage::option()
                                          ->set("tile", true)
                                          ->set("tile_width", 256)
                                          ->set("tile_height", 256)
                                          ->set("pyramid", true)
                                          ->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_JPEG)
                                          ->set("Q", 85)
                                          ->set("bigtiff", true));
    });
}

bool showsPixels(const ZoomableImageView* canvas)
{
    const TiledImageLayer* layer = canvas->tiledLayer();
    return layer ? layer->hasOverviewPixels() : !canvas->imageNominalSize().isEmpty();
}

// Notes the end of the first paint of a canvas with image pixels to show.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            if (auto* canvas = qobject_cast<ZoomableImageView*>(watched); canvas && showsPixels(canvas))
                painted = true;
        return false;
    }
};

// The longest single piece of main-thread work: each paint, and each pass of the event loop
// (the tiles handed back, the paints they ask for).
struct FrameClock {
    double longestMs = 0;
    void paint(ZoomableImageView* canvas)
    {
        QElapsedTimer timer;
        timer.start();
        canvas->repaint();
        longestMs = std::max(longestMs, timer.nsecsElapsed() / 1e6);
    }
    // Runs the event loop until the next frame is due, 1/60 s after `frameStart`.
    void idleUntilNextFrame(const QElapsedTimer& frameStart)
    {
        while (frameStart.elapsed() < 16) {
            QElapsedTimer timer;
            timer.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(16 - frameStart.elapsed()));
            longestMs = std::max(longestMs, timer.nsecsElapsed() / 1e6);
        }
    }
};

// Waits, with the event loop running, for the canvas to have every tile its view asks for.
bool settle(ZoomableImageView* canvas, int seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000) {
        canvas->repaint();
        const TiledImageLayer* layer = canvas->tiledLayer();
        if (layer && layer->isOverviewComplete() && layer->readsInFlight() == 0 && !layer->isWaitingForTiles())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return false;
}

struct Viewing {
    double maxFrameMs = -1;
    double peakResidentMiB = -1;
};

// Opens the file, lets its overview and first tiles arrive at full size, then pans and zooms.
Viewing view(QWidget& window, QVBoxLayout& layout, const QString& file)
{
    Viewing result;
    const QUrl url = QUrl::fromLocalFile(file);
    DocumentModel model;
    model.open({url});
    auto* viewer = new ImageViewerView(&model, url, &window);
    layout.addWidget(viewer);
    viewer->show();
    ZoomableImageView* canvas = viewer->canvas();
    bench::runEventsUntil([&] { return canvas->tiledLayer() && canvas->tiledLayer()->isOverviewComplete(); });
    canvas->zoom(1, canvas->viewCenter());
    if (!settle(canvas, 120)) {
        bench::note(QStringLiteral("%1: the tiles at full size did not arrive").arg(QFileInfo(file).fileName()));
        delete viewer;
        return result;
    }
    const double settledMiB = bench::statusMiB("VmHWM:");
    FrameClock clock;
    // A drag across at 1,400 pixels a second, then back up and left.
    for (int frame = 0; frame < 240; ++frame) {
        QElapsedTimer start;
        start.start();
        const QPointF step = frame < 160 ? QPointF(-21, -11) : QPointF(24, 18);
        canvas->setOffset(canvas->offset() + step);
        clock.paint(canvas);
        clock.idleUntilNextFrame(start);
    }
    const double pannedMiB = bench::statusMiB("VmHWM:");
    // Out to the whole image and back in, a step a frame.
    for (int frame = 0; frame < 40; ++frame) {
        QElapsedTimer start;
        start.start();
        canvas->zoom(canvas->scale() * (frame < 20 ? 0.8 : 1.25), canvas->viewCenter());
        clock.paint(canvas);
        clock.idleUntilNextFrame(start);
    }
    result.maxFrameMs = clock.longestMs;
    result.peakResidentMiB = bench::statusMiB("VmHWM:");
    const TiledImageLayer* layer = canvas->tiledLayer();
    bench::note(QStringLiteral("%1: longest frame %2 ms, %3 tiles cached (%4 MiB), peak resident %5 MiB (%6 once at full "
                               "size, %7 after panning)")
                    .arg(QFileInfo(file).fileName())
                    .arg(clock.longestMs, 0, 'f', 1)
                    .arg(layer ? layer->cachedTileCount() : 0)
                    .arg(layer ? layer->cachedBytes() / 1048576.0 : 0, 0, 'f', 0)
                    .arg(result.peakResidentMiB, 0, 'f', 0)
                    .arg(settledMiB, 0, 'f', 0)
                    .arg(pannedMiB, 0, 'f', 0));
    delete viewer;
    QThreadPool::globalInstance()->waitForDone();
    TiledImageLayer::readPool().waitForDone();
    return result;
}

// Forgets the peak resident memory so far, and what an earlier view left free in the heap.
void resetPeakResident()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

constexpr qint64 addressSpaceLimit = qint64(1) << 30;

// The child under the limit: shows `file` (or nothing), and with one pans it at full size, turns
// it and saves it as `written`. Exit status 0 once all of that worked.
int underLimit(QApplication& app, const QString& file, const QString& written)
{
    QWidget window;
    window.resize(viewWidth, viewHeight);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();
    bench::runEventsUntil([&] { return window.isVisible(); });
    if (file.isEmpty()) {
        QTimer::singleShot(1000, &app, &QCoreApplication::quit);
        app.exec();
        std::printf("peak %.0f\n", bench::statusMiB("VmPeak:"));
        return 0;
    }
    auto services = std::make_unique<ScriptedDesktopServices>();
    ScriptedDesktopServices* answers = services.get();
    DesktopServices::install(std::move(services));
    const QUrl url = QUrl::fromLocalFile(file);
    DocumentModel model;
    model.open({url});
    auto* viewer = new ImageViewerView(&model, url, &window);
    layout->addWidget(viewer);
    viewer->show();
    ZoomableImageView* canvas = viewer->canvas();
    bench::runEventsUntil([&] {
        const TiledImageLayer* layer = canvas->tiledLayer();
        return model.errorMessage() || (layer && (layer->isOverviewComplete() || layer->hasFailed()));
    });
    canvas->zoom(1, canvas->viewCenter());
    if (!canvas->tiledLayer() || !settle(canvas, 120))
        return 2;
    for (int frame = 0; frame < 60; ++frame) {
        canvas->setOffset(canvas->offset() + QPointF(-23, -13));
        canvas->repaint();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 16);
    }
    if (!settle(canvas, 60))
        return 3;
    const QSize before = canvas->tiledImage()->size();
    model.rotate();
    answers->savePanelAnswers.enqueue(QUrl::fromLocalFile(written));
    model.saveAs();
    QCoreApplication::processEvents();
    bench::runEventsUntil([&] { return !model.isSaving(); });
    // The canvas now reads the written file, turned.
    const QSize after = canvas->tiledImage() ? canvas->tiledImage()->size() : QSize();
    std::printf("peak %.0f\n", bench::statusMiB("VmPeak:"));
    return model.errorMessage() || after != before.transposed() ? 4 : 0;
}

// Runs this program on `file` under the limit; its peak address space in MiB, or none when it
// did not get through.
std::optional<double> runUnderLimit(const QString& program, const QString& file)
{
    const QString written = file.isEmpty() ? QString() : file + QStringLiteral(".saved.") + QFileInfo(file).suffix();
    QProcess child;
    child.setChildProcessModifier([] {
        const rlimit limit{rlim_t(addressSpaceLimit), rlim_t(addressSpaceLimit)};
        setrlimit(RLIMIT_AS, &limit);
    });
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {QStringLiteral("--under-limit"), file, written});
    const bool finished = child.waitForFinished(-1);
    const QByteArray output = child.readAllStandardOutput();
    const bool saved = written.isEmpty() || QFileInfo(written).size() > 0;
    if (!written.isEmpty())
        QFile::remove(written);
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !saved) {
        bench::note(QStringLiteral("%1 under 1 GiB: ended with status %2")
                        .arg(file.isEmpty() ? QStringLiteral("nothing") : QFileInfo(file).fileName())
                        .arg(child.exitCode()));
        return std::nullopt;
    }
    const qsizetype at = output.lastIndexOf("peak ");
    return at < 0 ? std::nullopt : std::optional<double>(output.mid(at + 5).trimmed().toDouble());
}

} // namespace

int main(int argc, char** argv)
{
    const bool limitedChild = argc >= 2 && qstrcmp(argv[1], "--under-limit") == 0;
    if (limitedChild)
        AddressSpace::fitThreadsUnderLimit();
    QTemporaryFile screens;
    if (screens.open()) {
        screens.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        screens.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
    }
    QApplication app(argc, argv);
    if (!ImageLoading::initializeLibrary(argv[0]))
        return 1;
    if (limitedChild) {
        if (bench::quick())
            ImageLoading::setLargestBitmapPixelCount(20'000'000);
        return underLimit(app, argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString(),
                          argc >= 4 ? QString::fromLocal8Bit(argv[3]) : QString());
    }
    const QString jpeg = panoramaJpeg();
    const QString tiff = pyramidTiff();
    if (bench::quick())
        ImageLoading::setLargestBitmapPixelCount(20'000'000);

    QWidget window;
    window.resize(viewWidth, viewHeight);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();
    bench::runEventsUntil([&] { return window.isVisible(); });

    // First pixels, three times, each from a new model and viewer.
    PaintWatch watch;
    app.installEventFilter(&watch);
    std::vector<double> firsts;
    std::vector<double> wholes;
    for (int round = 0; round < 3; ++round) {
        const QUrl url = QUrl::fromLocalFile(jpeg);
        watch.painted = false;
        DocumentModel model;
        QElapsedTimer timer;
        timer.start();
        model.open({url});
        auto* viewer = new ImageViewerView(&model, url, &window);
        layout->addWidget(viewer);
        viewer->show();
        bench::runEventsUntil([&] { return watch.painted; });
        firsts.push_back(timer.nsecsElapsed() / 1e9);
        const bool tiled = viewer->canvas()->tiledLayer() != nullptr;
        bench::runEventsUntil([&] {
            const TiledImageLayer* layer = viewer->canvas()->tiledLayer();
            return layer && (layer->isOverviewComplete() || layer->hasFailed());
        });
        wholes.push_back(timer.nsecsElapsed() / 1e9);
        delete viewer;
        QThreadPool::globalInstance()->waitForDone();
        TiledImageLayer::readPool().waitForDone();
        if (!tiled)
            bench::note(QStringLiteral("the JPEG was not shown by tiles"));
    }
    app.removeEventFilter(&watch);
    std::sort(firsts.begin(), firsts.end());
    std::sort(wholes.begin(), wholes.end());
    const double peer = bench::medianProcessSeconds(
        3, QStringLiteral("vipsthumbnail"),
        {jpeg, QStringLiteral("-s"), QStringLiteral("%1x%2").arg(viewWidth).arg(viewHeight), QStringLiteral("-o"),
         QDir::temp().filePath(QStringLiteral("quillet-bench-view.jpg"))});
    bench::note(QStringLiteral("%1: first pixels %2 s, whole overview %3 s; vipsthumbnail's 1600×981 view %4 s "
                               "(first pixels %5 of it)")
                    .arg(QFileInfo(jpeg).fileName())
                    .arg(firsts[1], 0, 'f', 3)
                    .arg(wholes[1], 0, 'f', 3)
                    .arg(peer, 0, 'f', 3)
                    .arg(peer > 0 ? firsts[1] / peer : -1, 0, 'f', 2));
    bench::figure("gigapixel_first_pixels_s", firsts[1], "<=", 1.0);

    bench::note(QStringLiteral("resident before the views: %1 MiB").arg(bench::statusMiB("VmRSS:"), 0, 'f', 0));
    resetPeakResident();
    const Viewing panorama = view(window, *layout, jpeg);
    resetPeakResident();
    const Viewing map = view(window, *layout, tiff);
    const double longest = panorama.maxFrameMs < 0 || map.maxFrameMs < 0 ? -1 : std::max(panorama.maxFrameMs, map.maxFrameMs);
    bench::figure("gigapixel_pan_max_frame_ms", longest, "<=", 33);
    bench::figure("gigapixel_rss_mib", longest < 0 ? -1 : std::max(panorama.peakResidentMiB, map.peakResidentMiB), "<=", 600);

    const QString program = QCoreApplication::applicationFilePath();
    const std::optional<double> empty = runUnderLimit(program, {});
    int saved = 0;
    QStringList peaks;
    for (const QString& file : {jpeg, tiff}) {
        const std::optional<double> peak = runUnderLimit(program, file);
        saved += peak ? 1 : 0;
        peaks << QStringLiteral("%1 %2 MiB").arg(QFileInfo(file).fileName()).arg(peak.value_or(-1), 0, 'f', 0);
    }
    bench::note(QStringLiteral("peak address space under a 1 GiB limit: showing nothing %1 MiB, %2")
                    .arg(empty.value_or(-1), 0, 'f', 0)
                    .arg(peaks.join(QStringLiteral(", "))));
    bench::figure("gigapixel_images_saved_under_1gib", empty ? saved : -1, ">=", 2);
    return 0;
}
