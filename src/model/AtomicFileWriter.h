#pragma once
// The atomic file replacement of platform/AtomicFile, with its failures as image-writing errors.
// Any thread.

#include <QByteArray>
#include <QString>

namespace quillet::AtomicFileWriter {

// Throws ImageWritingError in the file domain.
void replace(const QString& path, const QByteArray& bytes);

} // namespace quillet::AtomicFileWriter
