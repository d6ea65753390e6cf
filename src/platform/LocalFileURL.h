// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which URLs from outside (the command line, another process, a drop) may name a file to open.

#include <QDir>
#include <QUrl>

namespace quillet {

// A file URL without a host whose path is absolute and holds no NUL: the path the loaders open
// is then exactly the file's name, whatever the working directory.
inline bool isPlainLocalFileURL(const QUrl& url)
{
    if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty())
        return false;
    const QString path = url.toLocalFile();
    return path.startsWith(QLatin1Char('/')) && QDir::isAbsolutePath(path) && !path.contains(QChar(0));
}

} // namespace quillet
