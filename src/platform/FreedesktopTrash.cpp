#include "platform/FreedesktopTrash.h"

#include <QFile>
#include <dlfcn.h>
#include <gio/gio.h>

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

} // namespace quillet::FreedesktopTrash
