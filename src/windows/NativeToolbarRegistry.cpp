// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/NativeToolbarRegistry.h"

#include "windows/NativeToolbarController.h"

#include <QMainWindow>

namespace quillet {

NativeToolbarRegistry& NativeToolbarRegistry::shared()
{
    static NativeToolbarRegistry registry;
    return registry;
}

void NativeToolbarRegistry::prune(const QObject* leaving) const
{
    // Taken out before they are destroyed: a controller going may lead to another look-up.
    std::vector<Entry> gone;
    for (auto entry = m_controllers.begin(); entry != m_controllers.end();) {
        if (!entry->window) {
            gone.push_back(std::move(*entry));
        } else if (entry->window.data() == leaving) {
            // Its toolbar is still being taken down with the window: it goes once they are gone.
            entry->controller.release()->deleteLater();
        } else {
            ++entry;
            continue;
        }
        entry = m_controllers.erase(entry);
    }
}

NativeToolbarController* NativeToolbarRegistry::controller(const QMainWindow* window) const
{
    prune();
    for (const Entry& entry : m_controllers)
        if (entry.window.data() == window)
            return entry.controller.get();
    return nullptr;
}

NativeToolbarController* NativeToolbarRegistry::setController(QMainWindow* window,
                                                              std::unique_ptr<NativeToolbarController> controller)
{
    prune();
    NativeToolbarController* stored = controller.get();
    for (Entry& entry : m_controllers) {
        if (entry.window.data() == window) {
            entry.controller = std::move(controller);
            return stored;
        }
    }
    m_controllers.push_back(Entry{window, std::move(controller)});
    // The controller goes with its window rather than waiting for the next look-up.
    QObject::connect(window, &QObject::destroyed, [this](QObject* leaving) { prune(leaving); });
    return stored;
}

} // namespace quillet
