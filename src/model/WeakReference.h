#pragma once
// A shared box holding an object weakly, so background work can carry the model or a view and
// find it gone when it finishes. Read `value` on the object's own thread only.

#include <QPointer>

namespace quillet {

template <typename T>
class WeakReference {
public:
    explicit WeakReference(T* object)
        : value(object)
    {
    }

    QPointer<T> value;
};

} // namespace quillet
