// first_pixels_24mp_vs_djpeg: from DocumentModel::open of a 24-megapixel JPEG (orientation 6)
// whose viewer sits in a shown 1600 × 1000 window, to the end of the canvas's first paint with
// image pixels, full decodes not cached; over `djpeg` decoding the same file to /dev/null.

#include "BenchSupport.h"
#include "markup/canvas/ImageViewerView.h"
#include "markup/canvas/ZoomableImageView.h"
#include "model/DocumentModel.h"
#include "model/ImageLoading.h"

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
    // A screen of a common laptop's size, so the reduced decode is the one a user would get.
    QTemporaryFile screens;
    if (screens.open()) {
        screens.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        screens.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
    }
    QApplication app(argc, argv);
    if (!ImageLoading::initializeLibrary(argv[0]))
        return 1;
    const QString file = bench::photo24mpJpeg();
    const QUrl url = QUrl::fromLocalFile(file);

    QWidget window;
    window.resize(1600, 1000);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();
    bench::runEventsUntil([&] { return window.isVisible(); });
    PaintWatch watch;
    app.installEventFilter(&watch);

    const int runs = 5;
    double ours = 0;
    {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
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
        ours = times[times.size() / 2];
    }
    const double peer = bench::medianProcessSeconds(
        5, QStringLiteral("djpeg"), {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), file});
    const QScreen* screen = app.primaryScreen();
    bench::note(QStringLiteral("first pixels %1 s on a %2×%3 screen, djpeg %4 s")
                    .arg(ours, 0, 'f', 3)
                    .arg(screen ? screen->size().width() : 0)
                    .arg(screen ? screen->size().height() : 0)
                    .arg(peer, 0, 'f', 3));
    bench::figure("first_pixels_24mp_vs_djpeg", peer > 0 ? ours / peer : -1, "<=", 0.6);
    return 0;
}
