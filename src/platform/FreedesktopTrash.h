// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Moving files to the desktop trash through GIO, loaded on first use: the home trash (created
// when missing) for files on the home file system, the volume's own trash elsewhere. And putting
// the latest one back, from the trash's files/ and info/ folders as the freedesktop trash lays
// them out. Any thread.

#include "platform/PlatformFailure.h"

#include <QString>
#include <optional>

namespace quillet::FreedesktopTrash {

// None once the file is in the trash; else why not, with GIO's reason in the desktop's language.
std::optional<PlatformFailure> moveToTrash(const QString& path);

// Moves the file most recently trashed from `originalPath` back there and drops its record.
// None once it is back; else why not: none in the trash, the place taken, or the move failed.
std::optional<PlatformFailure> restore(const QString& originalPath);

} // namespace quillet::FreedesktopTrash
