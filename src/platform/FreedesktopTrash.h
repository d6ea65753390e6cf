#pragma once
// Moving files to the desktop trash through GIO, loaded on first use: the home trash (created
// when missing) for files on the home file system, the volume's own trash elsewhere. And putting
// the latest one back, from the trash's files/ and info/ folders as the freedesktop trash lays
// them out. Any thread.

#include <QString>

namespace quillet::FreedesktopTrash {

// False when the file could not be moved; errorText then says why, in the desktop's language.
bool moveToTrash(const QString& path, QString* errorText);

// Moves the file most recently trashed from `originalPath` back there and drops its record.
// False when there is none, the place is taken or the move fails; errorText then says why.
bool restore(const QString& originalPath, QString* errorText);

} // namespace quillet::FreedesktopTrash
