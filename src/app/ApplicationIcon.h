// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application's icon: our own artwork from the resources, drawn at the sizes desktops ask
// for, else the icon theme's "quillet".

#include <QIcon>

namespace quillet::ApplicationIcon {

// Starts drawing the artwork on the pool, so the first image() finds it drawn. Any thread, once
// the application object exists.
void prepare();
// Main thread.
QIcon image();

} // namespace quillet::ApplicationIcon
