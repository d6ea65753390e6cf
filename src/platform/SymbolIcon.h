#pragma once
// The interface's symbols ("pencil.tip", "rotate.right", …) as our own line drawings, one SVG per
// name under resources/icons/symbols/, so they look alike with or without a desktop icon theme.
// Each icon is drawn on demand at the size asked for and tinted from the application palette:
// the text colour normally, the disabled text colour when disabled, the accent colour when
// selected or checked. Main thread only (it reads the application palette).

#include <QIcon>
#include <QString>
#include <QStringList>

namespace quillet::SymbolIcon {

// A null icon when no drawing exists for the name.
QIcon icon(const QString &name, qreal pointSize = 16);

bool exists(const QString &name);

// Every name a drawing exists for.
QStringList names();

} // namespace quillet::SymbolIcon
