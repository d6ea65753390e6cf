#include "imageio/AtomicFileWriter.h"

#include "imageio/ImageWritingError.h"
#include "platform/AtomicFile.h"

#include <QFileInfo>

namespace quillet::AtomicFileWriter {

std::optional<ImageWritingError> replace(const QString& path, const QByteArray& bytes)
{
    if (const std::optional<PlatformFailure> failure = AtomicFile::replace(path, bytes))
        return ImageWritingError::fileError(failure->posixError, QFileInfo(path).fileName(), failure->reason);
    return std::nullopt;
}

} // namespace quillet::AtomicFileWriter
