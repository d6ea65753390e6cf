// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A bounded map from file URL to a decoded image, evicting the least recently used entries
// when it holds too many or their total cost is too high. Safe for concurrent use from any
// thread; the process-wide instance is ImageLoading::imageCache().

#include <QHash>
#include <QImage>
#include <QUrl>
#include <list>
#include <mutex>
#include <optional>

namespace quillet {

class ImageCache {
public:
    static constexpr int defaultCountLimit = 12;
    static constexpr qint64 defaultTotalCostLimit = 402'653'184; // 384 MiB of 8-bit RGBA pixels

    explicit ImageCache(int countLimit = defaultCountLimit, qint64 totalCostLimit = defaultTotalCostLimit);
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // Marks the entry as the most recently used.
    std::optional<QImage> object(const QUrl& url);
    // Replaces any entry for url. An image costing more than the whole limit is not kept.
    void insert(const QUrl& url, const QImage& image, qint64 cost);
    void remove(const QUrl& url);
    void clear();

    bool contains(const QUrl& url) const;
    int count() const;
    qint64 totalCost() const;

private:
    struct Entry {
        QUrl url;
        QImage image;
        qint64 cost;
    };
    void removeLocked(std::list<Entry>::iterator entry);

    const int m_countLimit;
    const qint64 m_totalCostLimit;
    // A standard mutex: the thread sanitizer sees through it, not through Qt's.
    mutable std::mutex m_mutex;
    std::list<Entry> m_entries; // most recently used first
    QHash<QUrl, std::list<Entry>::iterator> m_index;
    qint64 m_totalCost = 0;
};

} // namespace quillet
