/*
 * Hands the write to AtomicFile::replace and turns a returned failure into a thrown
 * ImageWritingError with its POSIX code, bare file name and reason.
 */
#include "model/AtomicFileWriter.h"

#include "model/ImageWritingError.h"
#include "platform/AtomicFile.h"

#include <QFileInfo>

namespace quillet::AtomicFileWriter {

void replace(const QString& path, const QByteArray& bytes)
{
    if (const std::optional<AtomicFile::Failure> failure = AtomicFile::replace(path, bytes))
        throw ImageWritingError::fileError(failure->posixError, QFileInfo(path).fileName(), failure->reason);
}

} // namespace quillet::AtomicFileWriter
