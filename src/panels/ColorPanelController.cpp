// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/ColorPanelController.h"

#include <QColorDialog>
#include <QSignalBlocker>

namespace quillet {

ColorPanelController& ColorPanelController::shared()
{
    static ColorPanelController* controller = new ColorPanelController;
    return *controller;
}

void ColorPanelController::show(const QColor& color, std::function<void(const QColor&)> newOnChange,
                               const QObject* listener)
{
    onChange = std::move(newOnChange);
    disconnect(m_listenerGone);
    if (listener)
        m_listenerGone = connect(listener, &QObject::destroyed, this, [this] { onChange = nullptr; });
    if (!m_panel) {
        m_panel = new QColorDialog;
        // Every change applies at once, so there is nothing to confirm or cancel.
        m_panel->setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::ShowAlphaChannel
                            | QColorDialog::NoButtons);
        m_panel->setModal(false);
        m_panel->setWindowModality(Qt::NonModal);
        m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
        connect(m_panel, &QColorDialog::currentColorChanged, this, &ColorPanelController::colorChanged);
    }
    {
        // Pointing the dialog at the colour is not a change the listener should hear of.
        const QSignalBlocker quiet(m_panel);
        m_panel->setCurrentColor(color);
    }
    m_panel->show();
    m_panel->raise();
}

void ColorPanelController::colorChanged(const QColor& color)
{
    if (onChange)
        onChange(color);
}

} // namespace quillet
