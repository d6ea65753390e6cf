// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/ImageCache.h"
#include "imageio/ImageLoading.h"
#include "support/ImageFixtures.h"

#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace quillet;
using namespace quillet::fixtures;

namespace {

// Exercises the in-memory image cache, first alone, with invented URLs and costs given by hand,
// then through ImageLoading, whose shared cache is filled from real files. The single-threaded
// tests follow evictions and costs exactly. The threaded ones check what must hold under any
// interleaving: the limits, images that belong to their key, and a total cost equal to that of the
// entries left. Tests on the shared cache clear it first, as it outlives each test.
QUrl key(int i)
{
    return QUrl::fromLocalFile(QStringLiteral("/images/%1.png").arg(i));
}

// The pixels are left uninitialised, so tests may rely on the size only.
QImage image(int width = 2, int height = 2)
{
    return QImage(width, height, QImage::Format_ARGB32_Premultiplied);
}

} // namespace

TEST(ImageCache, EvictsTheLeastRecentlyUsedBeyondTwelveEntries)
{
    ImageCache cache;
    for (int i = 0; i < 12; ++i)
        cache.insert(key(i), image(), 16);
    // This lookup makes key 1 the oldest, so the thirteenth entry pushes out key 1 and not key 0.
    ASSERT_TRUE(cache.object(key(0))); // now the most recent
    cache.insert(key(12), image(), 16);
    EXPECT_EQ(cache.count(), 12);
    EXPECT_TRUE(cache.contains(key(0)));
    EXPECT_FALSE(cache.contains(key(1)));
    EXPECT_EQ(cache.totalCost(), 12 * 16);
}

TEST(ImageCache, EvictsByCostAndKeepsNothingLargerThanTheLimit)
{
    ImageCache cache;
    const qint64 quarter = ImageCache::defaultTotalCostLimit / 4;
    for (int i = 0; i < 4; ++i)
        cache.insert(key(i), image(), quarter);
    EXPECT_EQ(cache.count(), 4);
    // Dropping key 0 alone would leave four quarters plus one, still over the limit, so key 1 goes
    // too.
    cache.insert(key(4), image(), quarter + 1);
    EXPECT_EQ(cache.count(), 3); // two of the oldest had to go to make room
    EXPECT_FALSE(cache.contains(key(0)));
    EXPECT_FALSE(cache.contains(key(1)));
    EXPECT_LE(cache.totalCost(), ImageCache::defaultTotalCostLimit);

    // Key 2 is still cached here. The oversized image is not kept, yet the old one goes, leaving
    // keys 3 and 4: a quarter, and a quarter plus one.
    cache.insert(key(2), image(), ImageCache::defaultTotalCostLimit + 1);
    EXPECT_FALSE(cache.contains(key(2))); // the replaced entry leaves too
    EXPECT_EQ(cache.totalCost(), 2 * quarter + 1);
}

TEST(ImageCache, RemovalAndReplacementKeepTheCostRight)
{
    ImageCache cache;
    cache.insert(key(1), image(), 100);
    cache.insert(key(1), image(), 40);
    cache.insert(key(2), image(), 10);
    // The replacement's 40 takes the place of the first 100, and key 2 adds 10.
    EXPECT_EQ(cache.totalCost(), 50);
    cache.remove(key(1));
    cache.remove(key(7));
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(cache.totalCost(), 10);
}

TEST(ImageCache, ConcurrentInsertsLookupsAndRemovalsStayConsistent)
{
    ImageCache cache(12, 1000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 5000; ++i) {
                // Width and cost both follow from k alone, so a found image can be checked
                // whichever thread inserted it.
                const int k = (i * 31 + t * 7) % 40;
                switch (i % 3) {
                case 0: cache.insert(key(k), image(1 + k % 3, 1), 10 + k); break;
                case 1:
                    if (std::optional<QImage> found = cache.object(key(k))) {
                        EXPECT_EQ(found->width(), 1 + k % 3);
                    }
                    break;
                default: cache.remove(key(k)); break;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(cache.count(), 12);
    EXPECT_LE(cache.totalCost(), 1000);
    // Adds up the costs of the surviving keys afresh; a race that lost or double-counted an entry
    // would show as a difference.
    qint64 cost = 0;
    for (int k = 0; k < 40; ++k)
        if (cache.contains(key(k)))
            cost += 10 + k;
    EXPECT_EQ(cost, cache.totalCost());
}

TEST(ImageCache, LoadingTwiceDecodesOnceAndRemovalReadsTheNewFile)
{
    QTemporaryDir dir;
    ImageLoading::imageCache().clear();
    const QString path = save(solid(30, 20, Qt::red), dir, QStringLiteral("a.png"));
    const QImage first = ImageLoading::loadOriented(url(path));
    // Four bytes for each pixel of the decoded image, 2400 in all.
    EXPECT_EQ(ImageLoading::imageCache().totalCost(), 30 * 20 * 4);
    // Equal cache keys mean the same shared pixel data, not merely an equal picture from a second
    // decode.
    EXPECT_EQ(ImageLoading::loadOriented(url(path)).cacheKey(), first.cacheKey());

    save(solid(10, 10, Qt::blue), dir, QStringLiteral("a.png"));
    EXPECT_EQ(ImageLoading::loadOriented(url(path)).size(), QSize(30, 20)); // still the cached decode
    ImageLoading::imageCache().remove(url(path));
    const QImage reread = ImageLoading::loadOriented(url(path));
    EXPECT_EQ(reread.size(), QSize(10, 10));
    EXPECT_TRUE(near(colourAt(reread, 0.5, 0.5), Qt::blue, 0));
}

TEST(ImageCache, ConcurrentLoadsGiveCorrectImagesWithinTheLimits)
{
    QTemporaryDir dir;
    ImageLoading::imageCache().clear();
    std::vector<QString> paths;
    // Every file has its own width and its own red, up to 228, so a mixed-up image is noticed.
    // Twenty files against twelve places keep entries being evicted while threads load.
    for (int i = 0; i < 20; ++i)
        paths.push_back(save(solid(10 + i, 10, QColor(i * 12, 0, 0)), dir, QStringLiteral("%1.png").arg(i)));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                const int i = (round * 7 + t * 3) % 20;
                const QImage loaded = ImageLoading::loadOriented(url(paths[i]));
                if (loaded.width() != 10 + i || colourAt(loaded, 0.5, 0.5).red() != i * 12)
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(ImageLoading::imageCache().count(), 12);
}
