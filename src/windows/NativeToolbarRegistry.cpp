#include "windows/NativeToolbarRegistry.h"

#include "windows/NativeToolbarController.h"

#include <QMainWindow>

namespace quillet {

NativeToolbarRegistry& NativeToolbarRegistry::shared()
{
    static NativeToolbarRegistry registry;
    return registry;
}

void NativeToolbarRegistry::prune() const
{
    std::erase_if(m_controllers, [](const Entry& entry) { return !entry.window; });
}

NativeToolbarController* NativeToolbarRegistry::controller(const QMainWindow* window) const
{
    prune();
    for (const Entry& entry : m_controllers)
        if (entry.window == window)
            return entry.controller.get();
    return nullptr;
}

NativeToolbarController* NativeToolbarRegistry::setController(QMainWindow* window,
                                                              std::unique_ptr<NativeToolbarController> controller)
{
    prune();
    NativeToolbarController* stored = controller.get();
    for (Entry& entry : m_controllers) {
        if (entry.window == window) {
            entry.controller = std::move(controller);
            return stored;
        }
    }
    m_controllers.push_back(Entry{window, std::move(controller)});
    // The controller goes with its window rather than waiting for the next look-up.
    QObject::connect(window, &QObject::destroyed, [this] { prune(); });
    return stored;
}

} // namespace quillet
