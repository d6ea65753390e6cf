#pragma once
// Replaces a file's bytes all at once: the new bytes go to a temporary file beside the
// destination, which is synced and then renamed over it, so a failure at any point leaves the
// old bytes as they were. The file keeps its permissions, and a symbolic link keeps pointing
// at its rewritten target. Any thread.

#include <QByteArray>
#include <QString>

namespace quillet::AtomicFileWriter {

// Throws ImageWritingError in the file domain.
void replace(const QString& path, const QByteArray& bytes);

} // namespace quillet::AtomicFileWriter
