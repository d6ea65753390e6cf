#pragma once
// The application's icon, loaded anew on every read: our own artwork from the resources, else
// the icon theme's "quillet".

#include <QIcon>

namespace quillet::ApplicationIcon {

QIcon image();

} // namespace quillet::ApplicationIcon
