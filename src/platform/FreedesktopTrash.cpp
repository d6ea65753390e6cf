#include "platform/FreedesktopTrash.h"

#include <QFile>
#include <gio/gio.h>

namespace quillet::FreedesktopTrash {

bool moveToTrash(const QString& path, QString* errorText)
{
    GFile* file = g_file_new_for_path(QFile::encodeName(path).constData());
    GError* error = nullptr;
    const bool moved = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (!moved) {
        if (errorText)
            *errorText = error ? QString::fromUtf8(error->message) : QString();
        g_clear_error(&error);
    }
    return moved;
}

} // namespace quillet::FreedesktopTrash
