#pragma once
// Fits a window once in its life to the first image shown in it: the image at its own size when
// it fits 85 % of the screen, else scaled down to fit, never below 360 × 240. Main thread.

#include <QRect>
#include <QSizeF>

class QWidget;

namespace quillet::WindowSizing {

// Fits the window unless it was fitted before; true when it was fitted now. besideWidth is what
// the window shows beside the content (a sidebar), kept on top of the content's own width.
bool fitOnce(QWidget* window, const QSizeF& contentSize, int besideWidth = 0);
bool wasSized(const QWidget* window);

// Resizes the window for content of the given size in points, keeping its top edge.
void fit(QWidget* window, const QSizeF& contentSize, int besideWidth = 0);

// Height of what a window shows above its content when nothing else is known: title bar and
// toolbar.
inline constexpr int defaultChromeHeight = 44;

// The new window geometry for content of the given size on a screen's visible area, with the
// given height above the content and width beside it; the current geometry when the size is empty.
QRect fittedFrame(const QRect& current, const QSizeF& contentSize, const QRect& visible,
                  int chromeHeight = defaultChromeHeight, int chromeWidth = 0);

} // namespace quillet::WindowSizing
