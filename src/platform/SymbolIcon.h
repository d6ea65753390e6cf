// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The interface's symbols ("pencil.tip", "rotate.right", …) as our own line drawings, one SVG per
// name under resources/icons/symbols/, so they look alike with or without a desktop icon theme.
// Each icon is drawn on demand at the size asked for and tinted from the application palette:
// the text colour normally, the disabled text colour when disabled, the accent colour when
// selected or checked. A drawing is parsed once, and each tinted size kept in the pixmap cache.
// Main thread only (it reads the application palette).
//
// Write symbol names as string literals in the call, or give them to a field or parameter whose
// name starts with `symbolName`: a test reads the sources that way to check that every name the
// code uses has a drawing. In the widget folders (windows, panels, views) and in files that
// include this header, any literal shaped like a symbol name ("chevron.down") is checked too.

#include <QIcon>
#include <QPainter>
#include <QString>
#include <QStringList>

namespace quillet::SymbolIcon {

// A null icon when no drawing exists for the name.
QIcon icon(const QString &name, qreal pointSize = 16);

// Draws the symbol centred in rect in one colour, for views that paint their own content;
// draws nothing when no drawing exists for the name.
void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color);

bool exists(const QString &name);

// Every name a drawing exists for.
QStringList names();

} // namespace quillet::SymbolIcon
