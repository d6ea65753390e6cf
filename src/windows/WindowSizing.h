#pragma once
// Fits a window once in its life to the first image shown in it: the image at its own size when
// it fits 85 % of the screen, else scaled down to fit, never below 360 × 240. Main thread.

#include <QRect>
#include <QSizeF>

class QWidget;

namespace quillet::WindowSizing {

// Fits the window unless it was fitted before; true when it was fitted now.
bool fitOnce(QWidget* window, const QSizeF& contentSize);
bool wasSized(const QWidget* window);

// Resizes the window for content of the given size in points, keeping its top edge.
void fit(QWidget* window, const QSizeF& contentSize);

// Height of what a window shows above its content when nothing else is known: title bar and
// toolbar.
inline constexpr int defaultChromeHeight = 44;

// The new window geometry for content of the given size on a screen's visible area, with the
// given height above the content; the current geometry when the size is empty.
QRect fittedFrame(const QRect& current, const QSizeF& contentSize, const QRect& visible,
                  int chromeHeight = defaultChromeHeight);

} // namespace quillet::WindowSizing
