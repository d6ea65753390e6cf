#include "model/AtomicFileWriter.h"

#include "model/ImageWritingError.h"

#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

namespace quillet::AtomicFileWriter {

namespace {

// The file a chain of symbolic links ends at; a dangling link names the file to create.
QString resolvedTarget(const QString& path)
{
    QFileInfo info(path);
    for (int hop = 0; hop < 40 && info.isSymLink(); ++hop)
        info = QFileInfo(info.symLinkTarget());
    return info.absoluteFilePath();
}

[[noreturn]] void fail(int posixError, const QString& path, const QSaveFile& file)
{
    throw ImageWritingError::fileError(posixError, QFileInfo(path).fileName(), file.errorString());
}

} // namespace

void replace(const QString& path, const QByteArray& bytes)
{
    const QString target = resolvedTarget(path);
    QSaveFile file(target);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(errno, path, file);
    const QFileInfo existing(target);
    if (existing.exists() && file.permissions() != existing.permissions())
        file.setPermissions(existing.permissions());
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        const int error = errno;
        file.cancelWriting();
        fail(error, path, file);
    }
    errno = 0;
    if (!file.commit())
        fail(errno, path, file);
}

} // namespace quillet::AtomicFileWriter
