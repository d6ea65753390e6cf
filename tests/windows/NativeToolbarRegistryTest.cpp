// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/DocumentModel.h"
#include "support/EventLoop.h"
#include "windows/NativeToolbarController.h"
#include "windows/NativeToolbarRegistry.h"

#include <QMainWindow>
#include <QPointer>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

// Three windows, one of them a child of another, each register a toolbar controller in the shared
// registry, and the test then watches what survives as windows are destroyed. Deleting the parent
// has to take its own controller and its child's along, while the unrelated window keeps both its
// controller and its toolbar.
TEST(NativeToolbarRegistry, AControllerGoesWithItsWindowWhileOtherWindowsKeepTheirs)
{
    // Declared before the windows because each controller receives its address; every window is
    // deleted before it leaves scope.
    DocumentModel model;
    NativeToolbarRegistry& registry = NativeToolbarRegistry::shared();
    const auto withToolbar = [&](QWidget* parent = nullptr) {
        auto* window = new QMainWindow(parent, Qt::Window);
        window->show();
        registry.setController(window, std::make_unique<NativeToolbarController>(window, &model));
        return window;
    };
    QMainWindow* kept = withToolbar();
    QMainWindow* closed = withToolbar();
    // Taken down with its parent, inside the parent's destruction.
    QMainWindow* owned = withToolbar(closed);
    // QPointer becomes null when its object is destroyed, so these observe the controllers without
    // owning them.
    const QPointer<NativeToolbarController> keptController = registry.controller(kept);
    const QPointer<NativeToolbarController> closedController = registry.controller(closed);
    const QPointer<NativeToolbarController> ownedController = registry.controller(owned);
    ASSERT_TRUE(keptController && closedController && ownedController);

    closed->close();
    delete closed;
    processPendingEvents();
    EXPECT_FALSE(closedController) << "without waiting for a look-up";
    EXPECT_FALSE(ownedController);
    EXPECT_EQ(registry.controller(kept), keptController);
    EXPECT_TRUE(kept->findChild<QToolBar*>());
    delete kept;
    processPendingEvents();
    EXPECT_FALSE(keptController);
}
