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
// What the window's own geometry holds above and below the content: the menu bar and the
// toolbars. The desktop draws its title bar outside that geometry.
int chromeHeight(QWidget* window)
{
    auto* mainWindow = qobject_cast<QMainWindow*>(window);
    if (!mainWindow || !mainWindow->centralWidget())
        return defaultChromeHeight;
    // Laid out now: a toolbar added in this turn has not been placed yet.
    if (QLayout* layout = mainWindow->layout())
        layout->setGeometry(mainWindow->rect());
    return std::max(0, mainWindow->height() - mainWindow->centralWidget()->height());
}
} // namespace

bool wasSized(const QWidget* window)
{
    for (const QPointer<QWidget>& sized : sizedWindows())
        if (sized == window)
            return true;
    return false;
}

bool fitOnce(QWidget* window, const QSizeF& contentSize)
{
    if (!window || wasSized(window))
        return false;
    sizedWindows().append(window);
    fit(window, contentSize);
    return true;
}

QRect fittedFrame(const QRect& current, const QSizeF& contentSize, const QRect& visible, int chromeHeight)
{
    const double w = contentSize.width();
    const double h = contentSize.height();
    if (w <= 0 || h <= 0)
        return current;
    const double sx = 0.85 * visible.width() / w;
    const double sy = (0.85 * visible.height() - chromeHeight) / h;
    double width = std::max(w, 360.0);
    double height = std::max(h, 240.0);
    if (sx < 1 || sy < 1) {
        const double s = std::min(sx, sy);
        width = std::max(w * s, 360.0);
        height = std::max(h * s, 240.0);
    }
    // Screen y grows downwards here, so keeping the top edge keeps y.
    QRect frame(current.x(), current.y(), qRound(width), qRound(height + chromeHeight));
    if (!visible.contains(frame))
        frame.moveCenter(visible.center());
    return frame;
}

void fit(QWidget* window, const QSizeF& contentSize)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
    const QRect frame = fittedFrame(window->geometry(), contentSize, visible, chromeHeight(window));
    if (frame != window->geometry())
        window->setGeometry(frame);
}

} // namespace quillet::WindowSizing
