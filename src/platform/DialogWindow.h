// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a dialog of a window looks on this desktop: transient for that window, a title bar with a
// close button only, titled with the file the window shows; and Chinese text in it that wraps at
// spaces and punctuation, never inside a run of characters such as 分辨率. Main thread.

#include <QString>

class QWidget;

namespace quillet::DialogWindow {

// Gives `dialog` (a top-level QDialog) the look of a dialog of `window`; none: of the application.
void dress(QWidget* dialog, QWidget* window);
// The title a dialog of `window` carries: the name of the window's file, else the application's.
QString titleFor(const QWidget* window);
// The text with the breaks between Chinese (and Japanese and Korean) characters taken out, so a
// line wraps only at spaces and punctuation; it reads and copies the same.
QString wrappedAtPunctuation(const QString& text);

} // namespace quillet::DialogWindow
