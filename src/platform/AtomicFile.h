// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Replaces a file's bytes all at once: the new bytes go to a temporary file beside the
// destination, which is then renamed over it, so a failure at any point (a full disk, a
// file-size limit, an unwritable folder) leaves the old bytes as they were. An existing file
// keeps its permissions, and a symbolic link keeps pointing at its rewritten target. Any thread.

#include "platform/PlatformFailure.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace quillet::AtomicFile {

// None on success; else a fileNotReplaced failure with the system's error and description.
std::optional<PlatformFailure> replace(const QString& path, const QByteArray& bytes);

} // namespace quillet::AtomicFile
