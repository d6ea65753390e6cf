// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which toolbar controller belongs to which window: windows held weakly, controllers owned and
// dropped with their window. One shared instance, made on first use; main thread only.

#include <QList>
#include <QPointer>
#include <memory>

class QMainWindow;

namespace quillet {

class NativeToolbarController;

class NativeToolbarRegistry {
public:
    static NativeToolbarRegistry& shared();

    NativeToolbarController* controller(const QMainWindow* window) const;
    // Stores a window's controller (replacing one it had) and returns it.
    NativeToolbarController* setController(QMainWindow* window, std::unique_ptr<NativeToolbarController> controller);

private:
    struct Entry {
        // Held as a QObject: a window on its way out is a QMainWindow no longer (QWidget's
        // destructor tells of it), and is never cast back to one.
        QPointer<QObject> window;
        std::unique_ptr<NativeToolbarController> controller;
    };
    // Drops the entries of windows that are gone, and of `leaving` when given.
    void prune(const QObject* leaving = nullptr) const;

    mutable std::vector<Entry> m_controllers;
};

} // namespace quillet
