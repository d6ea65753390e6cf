#pragma once
// Moving files to the desktop trash through GIO, loaded on first use: the home trash (created
// when missing) for files on the home file system, the volume's own trash elsewhere. Any thread.

#include <QString>

namespace quillet::FreedesktopTrash {

// False when the file could not be moved; errorText then says why, in the desktop's language.
bool moveToTrash(const QString& path, QString* errorText);

} // namespace quillet::FreedesktopTrash
