// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A weak reference to a live view seen through one of its Qt interfaces. Only a QObject that
// implements `Interface` can be assigned, so a wrong object is a compile error rather than a
// silent miss; the handle reads as empty once the view is destroyed. Main thread, like views.

#include <QObject>
#include <QPointer>
#include <concepts>
#include <cstddef>

namespace quillet {

template <typename Interface>
class WeakViewHandle {
public:
    WeakViewHandle() = default;
    WeakViewHandle(std::nullptr_t) { }
    template <typename View>
        requires std::derived_from<View, QObject> && std::derived_from<View, Interface>
    WeakViewHandle(View* view)
        : m_object(view)
    {
    }

    // The view through its interface; none once it is gone.
    Interface* get() const { return qobject_cast<Interface*>(m_object.data()); }
    // The view as an object, for parenting and identity.
    QObject* object() const { return m_object.data(); }
    explicit operator bool() const { return !m_object.isNull(); }
    friend bool operator==(const WeakViewHandle& handle, const QObject* view) { return handle.object() == view; }

private:
    QPointer<QObject> m_object;
};

} // namespace quillet
