#pragma once
// The atomic file replacement of platform/AtomicFile, with its failures as image-writing errors.
// Any thread.

#include "imageio/ImageWritingError.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace quillet::AtomicFileWriter {

// None on success, else the failure as an error of the file domain.
[[nodiscard]] std::optional<ImageWritingError> replace(const QString& path, const QByteArray& bytes);

} // namespace quillet::AtomicFileWriter
