// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CoalescedRefresh.h"

#include <QTimer>

namespace quillet {

CoalescedRefresh::CoalescedRefresh(QObject* owner, std::function<void()> refresh)
    : m_owner(owner)
    , m_refresh(std::move(refresh))
{
}

void CoalescedRefresh::schedule()
{
    if (m_isScheduled)
        return;
    m_isScheduled = true;
    QTimer::singleShot(0, m_owner, [this] {
        // Cleared before the refresh runs, so a change made during the refresh schedules another
        // one for a later turn instead of being lost.
        m_isScheduled = false;
        m_refresh();
    });
}

} // namespace quillet
