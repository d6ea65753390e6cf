// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/ImageCache.h"


namespace quillet {

// Pairs a list ordered by use with a hash of iterators into it, so lookup, promotion and eviction
// need no walk through the list. One mutex guards the list, the hash and the cost sum, which must
// change together.
ImageCache::ImageCache(int countLimit, qint64 totalCostLimit)
    : m_countLimit(countLimit)
    , m_totalCostLimit(totalCostLimit)
{
}

std::optional<QImage> ImageCache::object(const QUrl& url)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_index.constFind(url);
    if (found == m_index.cend())
        return std::nullopt;
    // Splicing relinks the node without copying it, so the iterator stored in m_index stays valid.
    m_entries.splice(m_entries.begin(), m_entries, found.value());
    return m_entries.front().image;
}

void ImageCache::insert(const QUrl& url, const QImage& image, qint64 cost)
{
    Q_ASSERT(cost >= 0);
    const std::lock_guard lock(m_mutex);
    if (const auto found = m_index.constFind(url); found != m_index.cend())
        removeLocked(found.value());
    // The old entry is already gone, so a refused image leaves url uncached, not stale.
    if (cost > m_totalCostLimit || m_countLimit <= 0)
        return;
    // With a cost limit of 100 and 90 held, inserting 20 evicts until at most 80 remains.
    while (!m_entries.empty()
           && (int(m_entries.size()) >= m_countLimit || m_totalCost + cost > m_totalCostLimit)) {
        removeLocked(std::prev(m_entries.end()));
    }
    m_entries.push_front(Entry{url, image, cost});
    m_index.insert(url, m_entries.begin());
    m_totalCost += cost;
}

void ImageCache::remove(const QUrl& url)
{
    const std::lock_guard lock(m_mutex);
    if (const auto found = m_index.constFind(url); found != m_index.cend())
        removeLocked(found.value());
}

void ImageCache::clear()
{
    const std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_index.clear();
    m_totalCost = 0;
}

bool ImageCache::contains(const QUrl& url) const
{
    const std::lock_guard lock(m_mutex);
    return m_index.contains(url);
}

int ImageCache::count() const
{
    const std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}

qint64 ImageCache::totalCost() const
{
    const std::lock_guard lock(m_mutex);
    return m_totalCost;
}

// The caller must already hold m_mutex, which is not recursive.
void ImageCache::removeLocked(std::list<Entry>::iterator entry)
{
    // The node supplies cost and url, so it is erased last.
    m_totalCost -= entry->cost;
    m_index.remove(entry->url);
    m_entries.erase(entry);
}

} // namespace quillet
