#include "markup/ImagePyramid.h"

#include <gtest/gtest.h>

using namespace quillet;

TEST(ImagePyramid, CopiesStartAtAQuarterAndTheHalfIsMadeOnlyWhenDrawnThere)
{
    QImage source(4096, 2048, QImage::Format_RGB32);
    source.fill(Qt::darkCyan);
    const QList<QImage> levels = ImagePyramid::buildLevels(source);
    ASSERT_EQ(levels.size(), 2);
    EXPECT_EQ(levels[0].size(), QSize(1024, 512));
    EXPECT_EQ(levels[1].size(), QSize(512, 256));
    qint64 extra = 0;
    for (const QImage& level : levels)
        extra += level.sizeInBytes();
    EXPECT_LE(extra * 12, source.sizeInBytes());

    ImagePyramid pyramid;
    pyramid.reset(source);
    pyramid.setLevels(source.cacheKey(), levels);
    struct Case {
        double ratio;
        QSize drawn;
    };
    const auto check = [&](const QList<Case>& cases) {
        for (const Case& c : cases)
            EXPECT_EQ(pyramid.levelFor(c.ratio).size(), c.drawn) << c.ratio;
    };
    // Between a quarter and a half, the quarter is enlarged until the half arrives.
    check({{1.0, source.size()}, {0.6, source.size()}, {0.4, QSize(1024, 512)}, {0.2, QSize(1024, 512)}, {0.1, QSize(512, 256)}});
    EXPECT_FALSE(pyramid.takeHalfRequest(0.2));
    EXPECT_FALSE(pyramid.takeHalfRequest(0.7));
    EXPECT_TRUE(pyramid.takeHalfRequest(0.4));
    EXPECT_FALSE(pyramid.takeHalfRequest(0.4));

    pyramid.setHalf(source.cacheKey() + 1, ImagePyramid::buildHalf(source)); // stale: ignored
    EXPECT_EQ(pyramid.levelFor(0.4).size(), QSize(1024, 512));
    pyramid.setHalf(source.cacheKey(), ImagePyramid::buildHalf(source));
    check({{0.6, source.size()}, {0.4, QSize(2048, 1024)}, {0.3, QSize(2048, 1024)}, {0.2, QSize(1024, 512)}});

    // A new bitmap starts without one.
    pyramid.reset(source.copy());
    EXPECT_EQ(pyramid.levelFor(0.4).size(), source.size());
}
