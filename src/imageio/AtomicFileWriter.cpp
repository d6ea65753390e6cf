// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/AtomicFileWriter.h"

#include "imageio/ImageWritingError.h"
#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet::AtomicFileWriter {

namespace {

// The file a chain of symbolic links ends at; a dangling link names the file to create.
QString resolvedTarget(const QString& path)
{
    QFileInfo info(path);
    // The hop limit ends the walk when links point at each other in a circle.
    for (int hop = 0; hop < 40 && info.isSymLink(); ++hop)
        info = QFileInfo(info.symLinkTarget());
    return info.absoluteFilePath();
}

// The process's file-creation mask, read without changing it.
mode_t creationMask()
{
    // umask() can only report the mask by setting a new one for the whole process, which would
    // affect files other threads create meanwhile.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    return 022;
}

} // namespace

std::optional<ImageWritingError> replace(const QString& path, const QByteArray& bytes)
{
    if (const std::optional<PlatformFailure> failure = AtomicFile::replace(path, bytes))
        return ImageWritingError::fileError(failure->posixError, QFileInfo(path).fileName(), failure->reason);
    return std::nullopt;
}

std::optional<ImageWritingError> replaceByWriting(
    const QString& path, const std::function<std::optional<ImageWritingError>(const QString& temporaryPath)>& write)
{
    const QString name = QFileInfo(path).fileName();
    const auto failure = [&](int error) {
        return ImageWritingError::fileError(error, name, QString::fromLocal8Bit(std::strerror(error)));
    };
    // Links are resolved first, so the rename at the end replaces the file they lead to and the
    // links themselves stay.
    const QString target = resolvedTarget(path);
    const QFileInfo info(target);
    // In the target's own folder, since rename() cannot cross file systems: /a/b.png is written as
    // /a/.b.png.XXXXXX, the X's filled in by mkostemp().
    QByteArray temporary = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                             + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failure(errno);
    ::close(fd);
    // Removes the temporary file on every early return below, until dismissed after the rename.
    auto discard = qScopeGuard([&] { ::unlink(temporary.constData()); });
    if (std::optional<ImageWritingError> error = write(QFile::decodeName(temporary)))
        return error;
    struct stat existing {};
    // mkostemp() creates the file as 0600, so the mode is set explicitly: an existing file's
    // permission bits carry over, while a new file under mask 022 gets 0666 & ~022 = 0644.
    const mode_t mode = ::stat(QFile::encodeName(target).constData(), &existing) == 0 ? (existing.st_mode & 07777)
                                                                                       : (0666 & ~creationMask());
    if (::chmod(temporary.constData(), mode) != 0)
        return failure(errno);
    // On disk before it takes the old file's name, so a crash leaves one or the other.
    const int written = ::open(temporary.constData(), O_RDONLY | O_CLOEXEC);
    if (written < 0)
        return failure(errno);
    const bool synced = ::fsync(written) == 0;
    // Saved at once, because close() may overwrite errno.
    const int syncError = errno;
    ::close(written);
    if (!synced)
        return failure(syncError);
    if (::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0)
        return failure(errno);
    // The temporary name is gone after the rename, so nothing is left to unlink.
    discard.dismiss();
    return std::nullopt;
}

} // namespace quillet::AtomicFileWriter
