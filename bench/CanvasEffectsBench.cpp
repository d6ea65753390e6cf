// SPDX-License-Identifier: GPL-3.0-or-later
// Paint cost of the privacy brushes on the image canvas at fit zoom in a 1600 × 1000 view, on a
// 24-megapixel image: painting with 30 mosaic and blur strokes (hard and feathered) once their
// effects are made, one frame of a live feathered stroke, and the longest main-thread stall while
// the first stroke's effect is made, in milliseconds. Prints one line per figure: NAME VALUE
// target OP LIMIT.

#include "BenchSupport.h"
#include "imageio/ImageLoading.h"
#include "viewers/image/ZoomableImageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QTimer>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillet;

namespace {
MarkupItem stroke(QRandomGenerator& random, QSizeF size, int index)
{
    MarkupItem item;
    item.kind = index % 2 ? MarkupItemKind::blur : MarkupItemKind::mosaic;
    item.style.privacyBrushSize = 120;
    item.style.privacyEdgeSoftness = index % 3 == 0 ? 0.5 : 0;
    QPointF p((random.generateDouble() - 0.5) * size.width() * 0.8,
              (random.generateDouble() - 0.5) * size.height() * 0.8);
    item.points = {p};
    for (int j = 0; j < 30; ++j)
        item.points.append(p += QPointF(random.bounded(-40, 41), random.bounded(-40, 41)));
    return item;
}

// Paints once, lets the downscaled copies arrive, paints again.
void warm(ZoomableImageView& view, QImage& target)
{
    view.render(&target);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    view.render(&target);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    view.render(&target);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!ImageLoading::initializeLibrary(argv[0]))
        return 1;

    ZoomableImageView view;
    view.resize(1600, 1000);
    view.setImage(bench::gradientImage(6000, 4000));
    view.recomputeFit();
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    warm(view, target);
    const double bare = 1000 * bench::medianSeconds(21, [&] { view.render(&target); });

    QRandomGenerator random(11);
    QList<MarkupItem> items;
    for (int i = 0; i < 30; ++i)
        items.append(stroke(random, view.imageNominalSize(), i));
    view.setMarkupItems(items);
    QElapsedTimer first;
    first.start();
    view.render(&target);
    const double firstFrame = first.nsecsElapsed() / 1e6;
    warm(view, target);
    const double brushed = 1000 * bench::medianSeconds(21, [&] { view.render(&target); });

    // A feathered stroke being drawn: one more point per frame.
    MarkupItem live = stroke(random, view.imageNominalSize(), 0);
    items.append(live);
    const double growing = 1000 * bench::medianSeconds(21, [&] {
        items.last().points.append(items.last().points.last() + QPointF(15, 5));
        view.setMarkupItems(items);
        view.render(&target);
    });

    // The first stroke on a fresh image, on screen: its whole-image effect is made meanwhile, and
    // the longest gap between 10 ms main-thread ticks until it is there is the figure.
    ZoomableImageView fresh;
    fresh.resize(1600, 1000);
    fresh.setImage(bench::gradientImage(6000, 4000));
    fresh.recomputeFit();
    fresh.show();
    warm(fresh, target);
    QTimer::singleShot(0, &fresh, [&] { fresh.setMarkupItems({stroke(random, fresh.imageNominalSize(), 0)}); });
    bool stroked = false;
    const double stall = bench::longestTickGapMs([&] {
        stroked = stroked || !fresh.markupItems().isEmpty();
        return stroked && !fresh.isMakingPrivacyEffect() && fresh.privacyEffectCache().count() > 0;
    });
    bench::figure("first_privacy_stroke_24mp_max_stall_ms", stall, "<=", 100);

    // Against the frame time of a 60 Hz display.
    bench::figure("paint_30_privacy_strokes_24mp_ms", brushed, "<=", 8);
    bench::figure("paint_live_feathered_stroke_24mp_ms", growing, "<=", 16.7);
    std::fprintf(stderr,
                 "24 MP: bare %.2f ms, first frame with effects %.1f ms, 30 strokes %.2f ms, live feathered "
                 "stroke frame %.2f ms\n",
                 bare, firstFrame, brushed, growing);
    return 0;
}
