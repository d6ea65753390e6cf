// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the canvas shows of an image read by tiles. Its overview, one reduced level read whole
// once, is shown band by band while it is decoded and then through downscaled copies; where the
// zoom asks for more, the tiles of the level the image is drawn at are read on a pool of their
// own, nearest the middle of the view first, and kept within a fixed budget, the least recently
// drawn dropped first; a read whose tile has left the view by the time its turn comes is not
// made. Until a tile arrives, the level above it or the overview stands in. Main thread; the
// reads hand their results back queued, and announce `changed` once something new can be drawn.

#include "imageio/TiledImage.h"
#include "markup/ImagePyramid.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QTimer>
#include <memory>

class QPainter;
class QThreadPool;

namespace quillet {

class TiledImageLayer : public QObject {
    Q_OBJECT

public:
    // The overview's pixels at most: at 4 bytes each, 64 MiB, whatever the image's size.
    static constexpr qint64 defaultOverviewPixels = 16'777'216;
    // Three screens of 3840 × 2160 (fifteen of 1600 × 981), whatever the image's size.
    static constexpr qint64 defaultCacheBytes = 96ll << 20;
    static constexpr int tileSide = 256;

    explicit TiledImageLayer(std::shared_ptr<TiledImage> image, qint64 overviewPixels = defaultOverviewPixels,
                             qint64 cacheBytes = defaultCacheBytes, QObject* parent = nullptr);
    // Stops the reads still running for it.
    ~TiledImageLayer() override;

    const std::shared_ptr<TiledImage>& image() const { return m_image; }
    QSize size() const { return m_image->size(); }
    int overviewLevel() const { return m_overviewLevel; }
    const QImage& overview() const { return m_overview; }
    bool isOverviewComplete() const { return m_overviewComplete; }
    // Some of the overview has been read: there is something to show.
    bool hasOverviewPixels() const { return !m_overviewDone.isEmpty(); }
    // The last draw lacked tiles it asked for.
    bool isWaitingForTiles() const { return m_missingInLastDraw > 0; }
    // The overview could not be read: the file is damaged or gone.
    bool hasFailed() const { return m_failed; }

    // Paints the image onto `target` (where its upright pixels (0, 0)–(W, H) go in the painter's
    // coordinates), as far as `visible` (in the same coordinates) shows, at
    // `devicePixelsPerImagePixel`; asks for the tiles that need.
    void draw(QPainter& painter, const QRectF& target, const QRectF& visible, double devicePixelsPerImagePixel);

    // The level whose tiles a drawing ratio needs; overviewLevel() when the overview will do.
    int levelFor(double devicePixelsPerImagePixel) const;
    qint64 cachedBytes() const { return m_cachedBytes; }
    int cachedTileCount() const { return int(m_tiles.size()); }
    int readsInFlight() const { return int(m_inFlight.size()); }
    bool hasTile(int level, int column, int row) const;

    // The pool the reads of every layer share.
    static QThreadPool& readPool();

Q_SIGNALS:
    void changed();
    void failed();

private:
    struct Key {
        int level = 0;
        int column = 0;
        int row = 0;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& key, size_t seed = 0)
        {
            return ::qHash(quint64(key.level) << 56 ^ quint64(key.column) << 28 ^ quint64(key.row), seed);
        }
    };
    struct Tile {
        QImage pixels;
        quint64 lastDrawn = 0;
    };
    struct Wanted;

    QRect levelRect(const Key& key) const;
    QRectF targetRect(const QRectF& target, int level, QRectF levelPixels) const;
    void drawOverview(QPainter& painter, const QRectF& target, const QRectF& visible, double ratio);
    void request(const QList<Key>& keys);
    void tileRead(const Key& key, TiledImage::Read outcome, const QImage& pixels);
    void evict();
    void startOverview();
    void overviewBand(QRect place, const QImage& band);
    void overviewEnded(bool complete);

    std::shared_ptr<TiledImage> m_image;
    const qint64 m_cacheBytes;
    int m_overviewLevel = 0;
    QImage m_overview;
    QRect m_overviewDone;
    bool m_overviewComplete = false;
    bool m_failed = false;
    ImagePyramid m_overviewPyramid;
    QHash<Key, Tile> m_tiles;
    qint64 m_cachedBytes = 0;
    QSet<Key> m_inFlight;
    QSet<Key> m_unreadable;
    std::shared_ptr<Wanted> m_wanted;
    quint64 m_frame = 0;
    int m_missingInLastDraw = 0;
    // Tiles whose level was still being decoded whole are asked for again after a while.
    QTimer m_retry;
};

} // namespace quillet
