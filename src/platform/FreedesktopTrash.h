#pragma once
// Moving files to the desktop trash through GIO, loaded on first use: the home trash (created
// when missing) for files on the home file system, the volume's own trash elsewhere. Any thread.

#include "platform/PlatformFailure.h"

#include <QString>
#include <optional>

namespace quillet::FreedesktopTrash {

// None once the file is in the trash; else why not, with GIO's reason in the desktop's language.
std::optional<PlatformFailure> moveToTrash(const QString& path);

} // namespace quillet::FreedesktopTrash
