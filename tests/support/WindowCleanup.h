// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Closes and deletes every top-level window a test left behind, so tests stay independent of
// each other and of the shared window registry.

#include "support/EventLoop.h"
#include "windows/ViewerWindow.h"

#include <QApplication>

namespace quillet::test {

inline void closeAllWindows()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<ViewerWindow*>(widget))
            window->closeWithoutAsking();
    }
    processPendingEvents();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<ViewerWindow*>(widget))
            delete widget;
    processPendingEvents();
}

} // namespace quillet::test
