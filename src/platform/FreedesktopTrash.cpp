// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FreedesktopTrash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <dlfcn.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <cstring>
#include <optional>
#include <tuple>

namespace quillet::FreedesktopTrash {

namespace {

// GIO is loaded when a file is first trashed: linked to the program, it and the half-dozen
// libraries it brings would be loaded and relocated at every start, before the first window.
struct Gio {
    decltype(&g_file_new_for_path) fileForPath = nullptr;
    decltype(&g_file_trash) trash = nullptr;
    decltype(&g_object_unref) unref = nullptr;
};

const Gio* gio()
{
    static const Gio loaded = [] {
        Gio functions;
        // Kept for the rest of the process, as the type system it registers must be.
        void* library = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return functions;
        functions.fileForPath = reinterpret_cast<decltype(&g_file_new_for_path)>(dlsym(library, "g_file_new_for_path"));
        functions.trash = reinterpret_cast<decltype(&g_file_trash)>(dlsym(library, "g_file_trash"));
        functions.unref = reinterpret_cast<decltype(&g_object_unref)>(dlsym(library, "g_object_unref"));
        return functions;
    }();
    return loaded.fileForPath && loaded.trash && loaded.unref ? &loaded : nullptr;
}

} // namespace

std::optional<PlatformFailure> moveToTrash(const QString& path)
{
    const Gio* functions = gio();
    if (!functions)
        return PlatformFailure{PlatformFailure::Kind::trashMissing, path, {}, 0};
    GFile* file = functions->fileForPath(QFile::encodeName(path).constData());
    GError* error = nullptr;
    const bool moved = functions->trash(file, nullptr, &error);
    functions->unref(file);
    if (moved)
        return std::nullopt;
    const QString reason = error ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    return PlatformFailure{PlatformFailure::Kind::trashRefused, path, reason, 0};
}

namespace {

// The trash folders a file of `directory` can have gone to, with the folder that the paths in
// their records are relative to (empty: absolute paths).
struct TrashFolder {
    QString root;
    QString relativeTo;
};

QList<TrashFolder> trashFoldersFor(const QString& directory)
{
    QList<TrashFolder> folders;
    QString dataHome = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    folders.append({dataHome + QStringLiteral("/Trash"), QString()});

    // The top of the file system the folder is on: where the device changes going up.
    struct stat info {};
    if (::stat(QFile::encodeName(directory).constData(), &info) != 0)
        return folders;
    QString top = QDir::cleanPath(directory);
    while (top != QStringLiteral("/")) {
        const QString parent = QFileInfo(top).path();
        struct stat above {};
        if (::stat(QFile::encodeName(parent).constData(), &above) != 0 || above.st_dev != info.st_dev)
            break;
        top = parent;
    }
    const QString uid = QString::number(::getuid());
    const QString prefix = top == QStringLiteral("/") ? QString() : top;
    folders.append({prefix + QStringLiteral("/.Trash/") + uid, top});
    folders.append({prefix + QStringLiteral("/.Trash-") + uid, top});
    return folders;
}

struct TrashRecord {
    QString infoPath;
    QString filesPath;
    QString deletionDate;
    qint64 recorded = 0;
};

// The record's "Path" and "DeletionDate", read from its [Trash Info] group.
bool readRecord(const QString& infoPath, QString* path, QString* deletionDate)
{
    QFile file(infoPath);
    // A record is a few lines; anything much longer is not one.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return false;
    bool inGroup = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('['))
            inGroup = line == "[Trash Info]";
        else if (inGroup && line.startsWith("Path="))
            *path = QUrl::fromPercentEncoding(line.mid(5));
        else if (inGroup && line.startsWith("DeletionDate="))
            *deletionDate = QString::fromLatin1(line.mid(13));
    }
    return !path->isEmpty();
}

} // namespace

std::optional<PlatformFailure> restore(const QString& originalPath)
{
    const QString original = QDir::cleanPath(originalPath);
    const auto fail = [&original](PlatformFailure::Kind kind, const QString& reason = {}) {
        return std::optional(PlatformFailure{kind, original, reason, 0});
    };
    const QString directory = QFileInfo(original).path();
    if (!QFileInfo(directory).isDir())
        return fail(PlatformFailure::Kind::restoreFolderGone);
    if (QFileInfo::exists(original) || QFileInfo(original).isSymLink())
        return fail(PlatformFailure::Kind::restoreNameTaken);

    std::optional<TrashRecord> latest;
    for (const TrashFolder& folder : trashFoldersFor(directory)) {
        const QString relative = folder.relativeTo.isEmpty() ? QString() : QDir(folder.relativeTo).relativeFilePath(original);
        const QDir info(folder.root + QStringLiteral("/info"));
        for (const QFileInfo& entry : info.entryInfoList({QStringLiteral("*.trashinfo")}, QDir::Files | QDir::Hidden)) {
            QString path;
            QString deletionDate;
            if (!readRecord(entry.filePath(), &path, &deletionDate))
                continue;
            if (path != original && (relative.isEmpty() || path != relative))
                continue;
            const QString name = entry.fileName().chopped(int(qstrlen(".trashinfo")));
            TrashRecord record {entry.filePath(), folder.root + QStringLiteral("/files/") + name, deletionDate,
                                entry.lastModified().toMSecsSinceEpoch()};
            if (!QFileInfo::exists(record.filesPath) && !QFileInfo(record.filesPath).isSymLink())
                continue;
            if (!latest || std::tie(record.deletionDate, record.recorded) > std::tie(latest->deletionDate, latest->recorded))
                latest = record;
        }
    }
    if (!latest)
        return fail(PlatformFailure::Kind::restoreNotInTrash);
    // The trash moved it within its file system, so it comes back the same way, never copied, and
    // never over a file that appeared meanwhile.
    const QByteArray from = QFile::encodeName(latest->filesPath);
    const QByteArray to = QFile::encodeName(original);
    int moved = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (moved != 0 && errno == EINVAL)
        moved = ::rename(from.constData(), to.constData());
    if (moved != 0)
        return errno == EEXIST ? fail(PlatformFailure::Kind::restoreNameTaken)
                               : fail(PlatformFailure::Kind::restoreRefused, QString::fromLocal8Bit(std::strerror(errno)));
    QFile::remove(latest->infoPath);
    return std::nullopt;
}

} // namespace quillet::FreedesktopTrash
