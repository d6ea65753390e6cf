// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewers/image/TiledImageLayer.h"

#include "platform/BackgroundWork.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace quillet {

namespace {
// Magnified more than this, pixels are what one looks at: drawn sharp.
constexpr double smoothUpTo = 4;
// Tiles asked of the pool at once, beyond those its threads are reading.
constexpr int queuedReadsPerThread = 2;
constexpr int retryMilliseconds = 250;
} // namespace

// The tiles the last frame showed, which a read checks before it starts.
struct TiledImageLayer::Wanted {
    // Draws on the main thread replace the set while reads on the pool look into it, so both take
    // the lock. The reads share ownership of the object and may still look into it after the layer
    // is gone.
    std::mutex mutex;
    QSet<Key> keys;
    bool contains(const Key& key)
    {
        const std::lock_guard lock(mutex);
        return keys.contains(key);
    }
    void replace(QSet<Key> now)
    {
        const std::lock_guard lock(mutex);
        keys = std::move(now);
    }
};

QThreadPool& TiledImageLayer::readPool()
{
    // Its own threads, as overviews and whole decodes hold theirs for seconds; the global pool
    // stays free for the painting it helps with.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 3, 2, 4));
        return made;
    }();
    return *pool;
}

TiledImageLayer::TiledImageLayer(std::shared_ptr<TiledImage> image, qint64 overviewPixels, qint64 cacheBytes,
                                 QObject* parent)
    : QObject(parent)
    , m_image(std::move(image))
    , m_cacheBytes(cacheBytes)
    , m_wanted(std::make_shared<Wanted>())
{
    // Picks the first level that fits the pixel budget. With the default of 16,777,216, an image
    // of 20000 × 10000 goes from 200 million pixels to 50 million at level 1 and 12.5 million at
    // level 2, where the loop stops. The product is taken in 64 bits because that of two int sides
    // can overflow.
    while (m_overviewLevel < 40) {
        const QSize level = m_image->levelSize(m_overviewLevel);
        if (qint64(level.width()) * level.height() <= overviewPixels)
            break;
        ++m_overviewLevel;
    }
    m_retry.setSingleShot(true);
    m_retry.setInterval(retryMilliseconds);
    // The timer reads nothing itself: it announces a change, and a draw that follows finds the
    // tiles still missing and requests them.
    connect(&m_retry, &QTimer::timeout, this, &TiledImageLayer::changed);
    startOverview();
}

TiledImageLayer::~TiledImageLayer()
{
    // Emptying the set first lets reads still queued answer without touching the image; cancel is
    // then for the ones already under way.
    m_wanted->replace({});
    m_image->cancel();
}

bool TiledImageLayer::hasTile(int level, int column, int row) const
{
    return m_tiles.contains(Key{level, column, row});
}

int TiledImageLayer::levelFor(double ratio) const
{
    // Goes up a level as long as the next one would still not be magnified on the screen. At a
    // ratio of 0.3, level 1 passes because 1/2 >= 0.3 and level 2 does not because 1/4 < 0.3, so
    // level 1 is drawn at 0.6 device pixels per level pixel.
    int level = 0;
    while (level < m_overviewLevel && 1.0 / double(qint64(1) << (level + 1)) >= ratio)
        ++level;
    return level;
}

QRect TiledImageLayer::levelRect(const Key& key) const
{
    return QRect(key.column * tileSide, key.row * tileSide, tileSide, tileSide)
        & QRect(QPoint(), m_image->levelSize(key.level));
}

QRectF TiledImageLayer::targetRect(const QRectF& target, int level, QRectF levelPixels) const
{
    // A level pixel stands for 2^level image pixels, the last ones of a row or column for fewer.
    const QSize size = m_image->size();
    const double step = double(qint64(1) << level);
    const double sx = target.width() / size.width();
    const double sy = target.height() / size.height();
    // Level edges are turned into image pixels and held to the image's own edge. If a row of 1001
    // pixels has 251 at level 2, the last would end at 251 × 4 = 1004 and is cut to 1001, or the
    // image would spill past the target.
    const double left = std::min(levelPixels.left() * step, double(size.width()));
    const double top = std::min(levelPixels.top() * step, double(size.height()));
    const double right = std::min(levelPixels.right() * step, double(size.width()));
    const double bottom = std::min(levelPixels.bottom() * step, double(size.height()));
    return QRectF(target.left() + left * sx, target.top() + top * sy, (right - left) * sx, (bottom - top) * sy);
}

void TiledImageLayer::draw(QPainter& painter, const QRectF& target, const QRectF& visible, double ratio)
{
    ++m_frame;
    const QRectF shown = visible & target;
    if (shown.isEmpty() || target.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    drawOverview(painter, target, shown, ratio);
    const int level = levelFor(ratio);
    m_missingInLastDraw = 0;
    if (level >= m_overviewLevel) {
        m_wanted->replace({});
        painter.restore();
        return;
    }

    // The tiles of `level` under the view, nearest the middle first.
    const QSize size = m_image->size();
    const double step = double(qint64(1) << level);
    // Turns a painter coordinate into a pixel of the level. With a target that starts at 100 and
    // is 500 wide for an image of 2000 pixels, x = 400 at level 2 gives 300 / 500 × 2000 / 4 =
    // 300, which lies in column 1.
    const auto levelX = [&](double x) { return (x - target.left()) / target.width() * size.width() / step; };
    const auto levelY = [&](double y) { return (y - target.top()) / target.height() * size.height() / step; };
    const QSize levelSize = m_image->levelSize(level);
    const int firstColumn = std::max(0, int(std::floor(levelX(shown.left()) / tileSide)));
    const int lastColumn = std::min((levelSize.width() - 1) / tileSide, int(std::floor(levelX(shown.right()) / tileSide)));
    const int firstRow = std::max(0, int(std::floor(levelY(shown.top()) / tileSide)));
    const int lastRow = std::min((levelSize.height() - 1) / tileSide, int(std::floor(levelY(shown.bottom()) / tileSide)));
    QList<Key> keys;
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = firstColumn; column <= lastColumn; ++column)
            keys.append(Key{level, column, row});
    const QPointF middle((levelX(shown.left()) + levelX(shown.right())) / 2, (levelY(shown.top()) + levelY(shown.bottom())) / 2);
    // `request` stops once its capacity is used, so this order decides which tiles are read first.
    // Squared distances sort the same as real ones.
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        const auto distance = [&](const Key& k) {
            const QPointF c((k.column + 0.5) * tileSide - middle.x(), (k.row + 0.5) * tileSide - middle.y());
            return c.x() * c.x() + c.y() * c.y();
        };
        return distance(a) < distance(b);
    });

    const auto drawTile = [&](const Key& key, Tile& tile) {
        tile.lastDrawn = m_frame;
        const double magnification = ratio * double(qint64(1) << key.level);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, magnification < smoothUpTo);
        painter.drawImage(targetRect(target, key.level, levelRect(key)), tile.pixels);
    };
    // Where a tile is missing, the one above it stands in, when it is at hand.
    QList<Key> missing;
    for (const Key& key : keys)
        if (!m_tiles.contains(key) && !m_unreadable.contains(key))
            missing.append(key);
    m_missingInLastDraw = int(missing.size());
    QSet<Key> standIns;
    for (const Key& key : missing) {
        const Key above{key.level + 1, key.column / 2, key.row / 2};
        if (above.level < m_overviewLevel && !standIns.contains(above))
            if (auto found = m_tiles.find(above); found != m_tiles.end()) {
                standIns.insert(above);
                drawTile(above, *found);
            }
    }
    for (const Key& key : keys)
        if (auto found = m_tiles.find(key); found != m_tiles.end())
            drawTile(key, *found);
    painter.restore();

    // The set must be in place before the requests: a read can start on the pool at once, and
    // would answer as unwanted if its key were not in it yet.
    m_wanted->replace(QSet<Key>(keys.cbegin(), keys.cend()));
    request(missing);
}

void TiledImageLayer::drawOverview(QPainter& painter, const QRectF& target, const QRectF& shown, double ratio)
{
    if (m_overview.isNull())
        return;
    // What of the overview the view shows, and of that what has been decoded so far.
    const QSizeF overviewSize = m_overview.size();
    const QRectF inOverview((shown.left() - target.left()) / target.width() * overviewSize.width(),
                            (shown.top() - target.top()) / target.height() * overviewSize.height(),
                            shown.width() / target.width() * overviewSize.width(),
                            shown.height() / target.height() * overviewSize.height());
    // Rounded outwards so that pixels only partly in view are drawn too, then cut to what has been
    // decoded, since the rest of the buffer holds no image yet.
    const QRect source = inOverview.toAlignedRect() & m_overviewDone;
    if (source.isEmpty())
        return;
    const double perOverviewPixel = ratio * double(m_image->size().width()) / overviewSize.width();
    const QImage* drawn = &m_overview;
    // Downscaled copies are used only once the whole overview is in; one made earlier would keep
    // the gaps of a half-decoded overview.
    if (m_overviewComplete) {
        if (const int divisor = m_overviewPyramid.takeLevelRequest(perOverviewPixel)) {
            const QImage overview = m_overview;
            const qint64 key = overview.cacheKey();
            BackgroundWork::run(
                this, [overview, divisor] { return ImagePyramid::buildLevel(overview, divisor); },
                [key](TiledImageLayer* self, QImage level) {
                    self->m_overviewPyramid.addLevel(key, std::move(level));
                    Q_EMIT self->changed();
                });
        }
        drawn = &m_overviewPyramid.levelFor(perOverviewPixel);
    }
    const double scale = double(drawn->width()) / overviewSize.width();
    const QRectF from(source.x() * scale, source.y() * scale, source.width() * scale, source.height() * scale);
    const QRectF to(target.left() + source.x() / overviewSize.width() * target.width(),
                    target.top() + source.y() / overviewSize.height() * target.height(),
                    source.width() / overviewSize.width() * target.width(),
                    source.height() / overviewSize.height() * target.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, perOverviewPixel / scale < smoothUpTo);
    painter.drawImage(to, *drawn, from);
}

void TiledImageLayer::request(const QList<Key>& keys)
{
    QThreadPool& pool = readPool();
    // With 2 threads, at most 2 × (1 + 2) = 6 tiles are in flight. The keys beyond that stay
    // missing and are left to a later draw, which sorts them afresh for its own view.
    const int capacity = pool.maxThreadCount() * (1 + queuedReadsPerThread);
    for (const Key& key : keys) {
        if (int(m_inFlight.size()) >= capacity)
            break;
        if (m_inFlight.contains(key) || m_unreadable.contains(key))
            continue;
        m_inFlight.insert(key);
        const QRect rect = levelRect(key);
        struct TileAnswer {
            bool stillWanted;
            TiledImage::Read outcome;
            QImage pixels;
        };
        BackgroundWork::run(
            this,
            [image = m_image, wanted = m_wanted, key, rect] {
                TileAnswer answer{wanted->contains(key), TiledImage::Read::notYet, {}};
                // Gone from the view while it waited: answered as not read, and asked again if it comes back.
                if (answer.stillWanted)
                    answer.outcome = image->read(key.level, rect, &answer.pixels);
                return answer;
            },
            [key](TiledImageLayer* self, const TileAnswer& answer) {
                if (answer.stillWanted)
                    self->tileRead(key, answer.outcome, answer.pixels);
                else
                    self->m_inFlight.remove(key);
            },
            BackgroundWork::Options().on(pool));
    }
}

void TiledImageLayer::tileRead(const Key& key, TiledImage::Read outcome, const QImage& pixels)
{
    m_inFlight.remove(key);
    switch (outcome) {
    case TiledImage::Read::pixels:
        // Stamped with the current frame, so that the `evict` below can't drop the tile before it
        // has been drawn once.
        m_tiles.insert(key, Tile{pixels, m_frame});
        m_cachedBytes += pixels.sizeInBytes();
        evict();
        Q_EMIT changed();
        return;
    case TiledImage::Read::notYet:
        // Starting a running timer again would push its end back, and a stream of such answers
        // could then delay the retry for as long as it lasts.
        if (!m_retry.isActive())
            m_retry.start();
        return;
    case TiledImage::Read::failed:
        m_unreadable.insert(key);
        return;
    }
}

void TiledImageLayer::evict()
{
    // Each round scans the whole cache for the tile drawn longest ago. If that one belongs to the
    // current frame then all the others do too, and the cache may stay above its budget until the
    // view moves on.
    while (m_cachedBytes > m_cacheBytes) {
        auto oldest = m_tiles.end();
        for (auto tile = m_tiles.begin(); tile != m_tiles.end(); ++tile)
            if (oldest == m_tiles.end() || tile->lastDrawn < oldest->lastDrawn)
                oldest = tile;
        // What the last frame drew stays, whatever it costs.
        if (oldest == m_tiles.end() || oldest->lastDrawn >= m_frame)
            return;
        m_cachedBytes -= oldest->pixels.sizeInBytes();
        m_tiles.erase(oldest);
    }
}

void TiledImageLayer::startOverview()
{
    m_overview = QImage(m_image->levelSize(m_overviewLevel), QImage::Format_ARGB32_Premultiplied);
    // The allocation can fail. The constructor calls this before anyone can connect to `failed`,
    // so only the flag is set and the creator has to ask `hasFailed`.
    if (m_overview.isNull()) {
        m_failed = true;
        return;
    }
    const QPointer<TiledImageLayer> self(this);
    BackgroundWork::run(
        this,
        [self, image = m_image, level = m_overviewLevel] {
            return image->readLevel(level, [self](QRect place, const QImage& band) {
                BackgroundWork::toMainThread(self, [place, band](TiledImageLayer* layer) { layer->overviewBand(place, band); });
                return true;
            });
        },
        [](TiledImageLayer* layer, bool complete) { layer->overviewEnded(complete); },
        BackgroundWork::Options().on(readPool()));
}

void TiledImageLayer::overviewBand(QRect place, const QImage& band)
{
    if (!QRect(QPoint(), m_overview.size()).contains(place) || band.size() != place.size())
        return;
    // `scanLine` copies the whole overview first if another QImage shares its pixels, so this
    // class takes no copy of it until the last band is in.
    for (int y = 0; y < place.height(); ++y)
        std::memcpy(m_overview.scanLine(place.y() + y) + qsizetype(place.x()) * 4, band.constScanLine(y),
                    std::size_t(place.width()) * 4);
    m_overviewDone = m_overviewDone.united(place);
    Q_EMIT changed();
}

void TiledImageLayer::overviewEnded(bool complete)
{
    // `m_overviewComplete` stays false, so no downscaled copies are made from a partial overview.
    if (!complete) {
        m_failed = true;
        Q_EMIT failed();
        return;
    }
    m_overviewComplete = true;
    m_overviewDone = QRect(QPoint(), m_overview.size());
    m_overviewPyramid.reset(m_overview);
    const QImage overview = m_overview;
    const qint64 key = overview.cacheKey();
    BackgroundWork::run(
        this, [overview] { return ImagePyramid::buildLevels(overview); },
        [key](TiledImageLayer* self, QList<QImage> levels) {
            self->m_overviewPyramid.setLevels(key, std::move(levels));
            Q_EMIT self->changed();
        });
    Q_EMIT changed();
}

} // namespace quillet
