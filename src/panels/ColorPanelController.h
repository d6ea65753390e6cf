// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one colour dialog of the process (non-modal, with alpha) and who listens to it. show()
// points it at a colour and a new listener, replacing the previous one, so only the control
// that opened it last receives its changes, every one of them while the user drags.
// Created on first use and kept for the life of the process; main thread.

#include <QColor>
#include <QColorDialog>
#include <QObject>
#include <QPointer>
#include <functional>

namespace quillet {

class ColorPanelController : public QObject {
    Q_OBJECT

public:
    static ColorPanelController& shared();

    std::function<void(const QColor&)> onChange;

    // Shows the dialog with `color` and brings it to the front without taking the focus
    // where the window manager allows. When `listener` is given, the callback is dropped as
    // soon as that object is destroyed (a closed window's palette must not be written to).
    void show(const QColor& color, std::function<void(const QColor&)> onChange, const QObject* listener = nullptr);
    // Forwards the dialog's colour to the listener.
    void colorChanged(const QColor& color);

    // The dialog, once shown.
    QColorDialog* panel() const { return m_panel; }

private:
    ColorPanelController() = default;
    QPointer<QColorDialog> m_panel;
    QMetaObject::Connection m_listenerGone;
};

} // namespace quillet
