// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a refresh once per event-loop turn however many changes asked for it in that turn: the
// way views redraw from a model's changed(). Lives inside its owner and dies with it; the owner
// is the context of the deferred call, so nothing runs after the owner is gone. Main thread.

#include <QObject>
#include <functional>

namespace quillet {

class CoalescedRefresh {
public:
    CoalescedRefresh(QObject* owner, std::function<void()> refresh);

    // Runs the refresh on the next turn unless it is already due.
    void schedule();
    // Schedules now and on every `signal` of `source`.
    template <typename Source, typename Signal>
    void follow(Source* source, Signal signal)
    {
        QObject::connect(source, signal, m_owner, [this] { schedule(); });
        schedule();
    }

private:
    QObject* m_owner;
    std::function<void()> m_refresh;
    bool m_isScheduled = false;
};

} // namespace quillet
