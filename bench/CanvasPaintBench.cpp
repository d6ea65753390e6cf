// SPDX-License-Identifier: GPL-3.0-or-later
// Paint cost of the image canvas at fit zoom in a 1600 × 1000 view: a 24-megapixel image
// against a 2-megapixel one, and 5000 markup items against 500. Prints one line per figure:
// NAME VALUE target OP LIMIT.

#include "BenchSupport.h"
#include "imageio/ImageLoading.h"
#include "viewers/image/ZoomableImageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillet;

namespace {
// Builds `count` items, cycling through the kinds. The generator starts from the same seed on each
// call, so for one image size the 500-item list equals the first 500 items of the 5000-item list.
QList<MarkupItem> markup(int count, QSizeF imageSize)
{
    QRandomGenerator random(7);
    // Points are centred on the origin: for an image 1732 wide, x runs from -866 to just under
    // 866.
    auto point = [&] {
        return QPointF((random.generateDouble() - 0.5) * imageSize.width(),
                       (random.generateDouble() - 0.5) * imageSize.height());
    };
    static const MarkupItemKind kinds[] = {MarkupItemKind::draw, MarkupItemKind::line,
                                           MarkupItemKind::arrow, MarkupItemKind::rectangle,
                                           MarkupItemKind::ellipse, MarkupItemKind::sketch,
                                           MarkupItemKind::text, MarkupItemKind::draw,
                                           MarkupItemKind::line, MarkupItemKind::rectangle};
    QList<MarkupItem> items;
    for (int i = 0; i < count; ++i) {
        MarkupItem item;
        item.kind = kinds[i % 10];
        const QPointF start = point();
        item.points = {start};
        if (item.kind == MarkupItemKind::draw || item.kind == MarkupItemKind::sketch) {
            // `bounded` excludes its upper end, so each step is -8 to 8 on either axis, and the
            // path ends with 21 points.
            QPointF p = start;
            for (int j = 0; j < 20; ++j)
                item.points.append(p += QPointF(random.bounded(-8, 9), random.bounded(-8, 9)));
        } else if (item.kind == MarkupItemKind::text) {
            // Text falls on i = 6, 16, 26 and so on, so i % 16 gives 6, 0, 10, 4, 14, 8, 2, 12 and
            // then repeats: eight distinct labels, however many items there are.
            item.text = QStringLiteral("标注 %1").arg(i % 16);
        } else {
            item.points.append(start + QPointF(random.bounded(10, 80), random.bounded(10, 80)));
        }
        item.style.dashStyle = i % 7 == 0 ? MarkupDashStyle::dashed : MarkupDashStyle::solid;
        item.style.fillColor = i % 5 == 0 ? MarkupColor::yellow : MarkupColor::clear;
        items.append(item);
    }
    return items;
}

// Median wall time of painting the whole canvas, in milliseconds.
double medianPaintMilliseconds(ZoomableImageView& view, int rounds)
{
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&target); // starts the downscaled copies
    // Background work must finish before events are processed, so that its results can reach the
    // view before the timed runs.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    view.render(&target); // warms the text cache
    return 1000 * bench::medianSeconds(rounds, [&] { view.render(&target); });
}

double paintWith(const QImage& image, const QList<MarkupItem>& items, int rounds)
{
    ZoomableImageView view;
    view.resize(1600, 1000);
    view.setImage(image);
    // The fit depends on both the view's size and the image, so it follows those two calls.
    view.recomputeFit();
    view.setMarkupItems(items);
    return medianPaintMilliseconds(view, rounds);
}

} // namespace

int main(int argc, char** argv)
{
    // Must precede the QApplication, which picks its platform plugin while being constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!ImageLoading::initializeLibrary(argv[0]))
        return 1;

    // No markup here, so the ratio compares the images alone: about 12 times the pixels may cost
    // at most 1.5 times as much.
    const double large = paintWith(bench::gradientImage(6000, 4000), {}, 31);
    const double small = paintWith(bench::gradientImage(1732, 1155), {}, 31);
    bench::figure("paint_24mp_vs_2mp", large / small, "<=", 1.5);

    const QImage base = bench::gradientImage(1732, 1155);
    const double many = paintWith(base, markup(5000, base.size()), 15);
    const double few = paintWith(base, markup(500, base.size()), 15);
    // Ten times the items: linear growth gives at most about 10, as the image's own cost is in
    // both times.
    bench::figure("paint_5000_vs_500_items", many / few, "<=", 11);
    // Absolute times go to stderr, leaving only the figure lines on stdout.
    std::fprintf(stderr, "24 MP %.2f ms, 2 MP %.2f ms, 5000 items %.2f ms, 500 items %.2f ms\n",
                 large, small, many, few);
    return 0;
}
