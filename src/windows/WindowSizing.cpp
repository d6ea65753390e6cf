// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/WindowSizing.h"

#include <QGuiApplication>
#include <QLayout>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace quillet::WindowSizing {

namespace {
QList<QPointer<QWidget>>& sizedWindows()
{
    static QList<QPointer<QWidget>> windows;
    windows.removeAll(nullptr);
    return windows;
}
// What the window's own geometry holds around the content: the menu bar, the toolbars and a
// sidebar. The desktop draws its title bar outside that geometry.
QSize chromeSize(QWidget* window, QWidget* shownIn)
{
    auto* mainWindow = qobject_cast<QMainWindow*>(window);
    if (!mainWindow || !mainWindow->centralWidget())
        return QSize(0, defaultChromeHeight);
    if (!shownIn || !mainWindow->isAncestorOf(shownIn))
        shownIn = mainWindow->centralWidget();
    // Laid out now: a toolbar added in this turn has not been placed yet. Activating the layout
    // (rather than setting its geometry) also makes room for the menu bar, which sits outside it.
    if (QLayout* layout = mainWindow->layout()) {
        layout->invalidate();
        layout->activate();
    }
    return (mainWindow->size() - shownIn->size()).expandedTo(QSize(0, 0));
}
} // namespace

bool wasSized(const QWidget* window)
{
    for (const QPointer<QWidget>& sized : sizedWindows())
        if (sized == window)
            return true;
    return false;
}

bool fitOnce(QWidget* window, const QSizeF& contentSize, QWidget* shownIn)
{
    if (!window || wasSized(window))
        return false;
    sizedWindows().append(window);
    fit(window, contentSize, shownIn);
    return true;
}

QRect fittedFrame(const QRect& current, const QSizeF& contentSize, const QRect& visible, QSize chrome)
{
    const double w = contentSize.width();
    const double h = contentSize.height();
    if (w <= 0 || h <= 0)
        return current;
    const double sx = (0.85 * visible.width() - chrome.width()) / w;
    const double sy = (0.85 * visible.height() - chrome.height()) / h;
    double width = std::max(w, 360.0);
    double height = std::max(h, 240.0);
    if (sx < 1 || sy < 1) {
        const double s = std::min(sx, sy);
        width = std::max(w * s, 360.0);
        height = std::max(h * s, 240.0);
    }
    // Screen y grows downwards here, so keeping the top edge keeps y.
    QRect frame(current.x(), current.y(), qRound(width + chrome.width()), qRound(height + chrome.height()));
    if (!visible.contains(frame))
        frame.moveCenter(visible.center());
    return frame;
}

void fit(QWidget* window, const QSizeF& contentSize, QWidget* shownIn)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
    const QRect frame = fittedFrame(window->geometry(), contentSize, visible, chromeSize(window, shownIn));
    if (frame != window->geometry())
        window->setGeometry(frame);
}

} // namespace quillet::WindowSizing
