// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AtomicFile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

namespace quillet::AtomicFile {

namespace {
// The file a chain of symbolic links ends at; a dangling link names the file to create.
QString resolvedTarget(const QString& path)
{
    QFileInfo info(path);
    for (int hop = 0; hop < 40 && info.isSymLink(); ++hop)
        info = QFileInfo(info.symLinkTarget());
    return info.absoluteFilePath();
}

// Called straight after the step that failed, while errno is still its own.
PlatformFailure notReplaced(const QString& path, const QSaveFile& file)
{
    const int posixError = errno;
    return {PlatformFailure::Kind::fileNotReplaced, path, file.errorString(), posixError};
}
} // namespace

std::optional<PlatformFailure> replace(const QString& path, const QByteArray& bytes)
{
    const QString target = resolvedTarget(path);
    QSaveFile file(target);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return notReplaced(path, file);
    const QFileInfo existing(target);
    if (existing.exists() && file.permissions() != existing.permissions())
        file.setPermissions(existing.permissions());
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        const PlatformFailure failure = notReplaced(path, file);
        file.cancelWriting();
        return failure;
    }
    errno = 0;
    if (!file.commit())
        return notReplaced(path, file);
    return std::nullopt;
}

} // namespace quillet::AtomicFile
