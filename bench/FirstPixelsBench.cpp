// SPDX-License-Identifier: GPL-3.0-or-later
// first_pixels_24mp_vs_djpeg: from DocumentModel::open of a 24-megapixel JPEG (orientation 6)
// whose viewer sits in a shown window the size of a 1920 × 1080 screen, to the end of the
// canvas's first paint with image pixels, full decodes not cached; over `djpeg` decoding the same
// file to /dev/null. first_pixels_24mp_landscape_vs_djpeg: the same for a photo stored upright,
// which on that screen is reduced by 1/2 rather than 1/4.

#include "BenchSupport.h"
#include "viewers/image/ImageViewerView.h"
#include "viewers/image/ZoomableImageView.h"
#include "model/DocumentModel.h"
#include "imageio/ImageLoading.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QVBoxLayout>

using namespace quillet;

namespace {

// Notes the first paint of a canvas that has an image (reduced or full) to draw.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            if (auto* canvas = qobject_cast<ZoomableImageView*>(watched); canvas && !canvas->imageNominalSize().isEmpty())
                painted = true;
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    // The most common desktop screen, so the reduced decodes are the ones a user would get.
    QTemporaryFile screens;
    if (screens.open()) {
        screens.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        screens.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
    }
    QApplication app(argc, argv);
    if (!ImageLoading::initializeLibrary(argv[0]))
        return 1;
    QWidget window;
    window.resize(1920, 1080);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();
    bench::runEventsUntil([&] { return window.isVisible(); });
    PaintWatch watch;
    app.installEventFilter(&watch);

    // The median of five first views, and djpeg's full decode of the same file.
    const auto firstPixels = [&](const QString& file) {
        const QUrl url = QUrl::fromLocalFile(file);
        std::vector<double> times;
        for (int i = 0; i < 5; ++i) {
            ImageLoading::imageCache().remove(url);
            watch.painted = false;
            DocumentModel model;
            QElapsedTimer timer;
            timer.start();
            model.open({url});
            auto* viewer = new ImageViewerView(&model, url, &window);
            layout->addWidget(viewer);
            viewer->show();
            bench::runEventsUntil([&] { return watch.painted; });
            times.push_back(double(timer.nsecsElapsed()) / 1e9);
            // Let the full decode land before the next round.
            bench::runEventsUntil([&] { return !viewer->canvas()->image().isNull(); });
            delete viewer;
            QThreadPool::globalInstance()->waitForDone();
        }
        std::sort(times.begin(), times.end());
        const double peer = bench::medianProcessSeconds(
            5, QStringLiteral("djpeg"), {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), file});
        return std::pair{times[times.size() / 2], peer};
    };
    const auto [turned, turnedPeer] = firstPixels(bench::photo24mpJpeg());
    const auto [landscape, landscapePeer] = firstPixels(
        bench::quick() ? bench::photoJpeg(QStringLiteral("photo6mp-0.jpg"), 3000, 2000, 1, 0)
                       : bench::photoJpeg(QStringLiteral("photo24mp-0.jpg"), 6000, 4000, 1, 0));
    const QScreen* screen = app.primaryScreen();
    bench::note(QStringLiteral("first pixels on a %1×%2 screen: turned photo %3 s (djpeg %4 s), upright landscape %5 s "
                               "(djpeg %6 s)")
                    .arg(screen ? screen->size().width() : 0)
                    .arg(screen ? screen->size().height() : 0)
                    .arg(turned, 0, 'f', 3)
                    .arg(turnedPeer, 0, 'f', 3)
                    .arg(landscape, 0, 'f', 3)
                    .arg(landscapePeer, 0, 'f', 3));
    bench::figure("first_pixels_24mp_vs_djpeg", turnedPeer > 0 ? turned / turnedPeer : -1, "<=", 0.6);
    bench::figure("first_pixels_24mp_landscape_vs_djpeg", landscapePeer > 0 ? landscape / landscapePeer : -1, "<=", 0.6);
    return 0;
}
