// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fits a window once in its life to the first image shown in it: the image at its own size when
// it fits 85 % of the screen, else scaled down to fit, never below 360 × 240. Main thread.

#include <QRect>
#include <QSize>
#include <QSizeF>

class QWidget;

namespace quillet::WindowSizing {

// Fits the window unless it was fitted before; true when it was fitted now. shownIn is the part
// of the window that shows the content (the central widget when none): everything around it,
// menu bar, toolbars and a sidebar, keeps its room.
bool fitOnce(QWidget* window, const QSizeF& contentSize, QWidget* shownIn = nullptr);
bool wasSized(const QWidget* window);

// Resizes the window for content of the given size in points, keeping its top edge.
void fit(QWidget* window, const QSizeF& contentSize, QWidget* shownIn = nullptr);

// Height of what a window shows above its content when nothing else is known: title bar and
// toolbar.
inline constexpr int defaultChromeHeight = 44;

// The new window geometry for content of the given size on a screen's visible area, with the
// given room around the content; the current geometry when the size is empty.
QRect fittedFrame(const QRect& current, const QSizeF& contentSize, const QRect& visible,
                  QSize chrome = QSize(0, defaultChromeHeight));

} // namespace quillet::WindowSizing
