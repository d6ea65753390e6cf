// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The atomic file replacement of platform/AtomicFile, with its failures as image-writing errors.
// Any thread.

#include "imageio/ImageWritingError.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace quillet::AtomicFileWriter {

// None on success, else the failure as an error of the file domain.
[[nodiscard]] std::optional<ImageWritingError> replace(const QString& path, const QByteArray& bytes);

// The same for a file too large to hold in memory: `write` makes it at the temporary path it is
// given, beside the destination (an encoder writing as it goes), and answers none or its error;
// then it takes the destination's place as replace() does. Nothing is left behind on failure.
[[nodiscard]] std::optional<ImageWritingError> replaceByWriting(
    const QString& path, const std::function<std::optional<ImageWritingError>(const QString& temporaryPath)>& write);

} // namespace quillet::AtomicFileWriter
