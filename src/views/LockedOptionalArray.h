// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fixed number of slots filled in any order, read back in slot order: the drop target keeps
// each dropped item's place in it. Every access holds the lock, so the slots may be filled from
// several threads.

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <optional>
#include <vector>

namespace quillet {

template <typename T>
class LockedOptionalArray {
public:
    explicit LockedOptionalArray(qsizetype count)
        : values(size_t(count))
    {
    }

    // The index must be within the array.
    void set(T value, qsizetype index)
    {
        QMutexLocker locker(&lock);
        Q_ASSERT(index >= 0 && size_t(index) < values.size());
        values[size_t(index)] = std::move(value);
    }

    // The values present, in slot order.
    QList<T> compacted() const
    {
        QMutexLocker locker(&lock);
        QList<T> present;
        for (const std::optional<T>& value : values)
            if (value)
                present.append(*value);
        return present;
    }

    mutable QMutex lock;
    std::vector<std::optional<T>> values;
};

} // namespace quillet
