/*
 * Finds the codec module from the running program's own location, opens it with dlopen and looks
 * up its symbols. entryPoint() and failure() both go through module(), which loads once per
 * process and keeps the outcome, so a failed load is not tried again. isLoaded() reads a flag
 * instead and never starts a load.
 */
#include "markup/CodecModule.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <dlfcn.h>
#include <mutex>

namespace quillet::CodecModule {

namespace {
struct State {
    std::once_flag once;
    Loaded loaded;
};

// Kept apart from State so that isLoaded() can read it while another thread is inside call_once.
std::atomic<bool> loadedOnce = false;

const Loaded& module()
{
    static State shared;
    std::call_once(shared.once, [] {
        shared.loaded = load(path());
        loadedOnce = shared.loaded.handle != nullptr;
    });
    return shared.loaded;
}

// /proc/self/exe rather than QCoreApplication: the module may be wanted before the
// application object exists.
QString programFolder()
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).canonicalPath();
}
} // namespace

QString path()
{
    // A program in /usr/bin with the default ../lib/quillet gives /usr/lib/quillet/codecs.so once
    // cleanPath has folded the "..".
    return QDir::cleanPath(programFolder() + QLatin1Char('/') + QStringLiteral(QUILLET_MODULE_DIR_FROM_PROGRAM)
                           + QLatin1Char('/') + QLatin1String(fileName));
}

Loaded load(const QString& path)
{
    Loaded loaded;
    if (!QFileInfo(path).isFile()) {
        loaded.failure = QStringLiteral("缺少图像组件 %1，请重新安装 Quillet").arg(path);
        return loaded;
    }
    // Dropped again only when the process ends: its code stays in use by pool threads.
    loaded.handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW makes unresolved symbols fail here, not in a later call. dlerror() describes the
    // latest failure, so it is read at once.
    if (!loaded.handle)
        loaded.failure = QStringLiteral("无法载入图像组件 %1：%2").arg(path, QString::fromLocal8Bit(dlerror()));
    return loaded;
}

void* entryPoint(const char* name)
{
    const Loaded& loaded = module();
    return loaded.handle ? dlsym(loaded.handle, name) : nullptr;
}

bool isLoaded()
{
    return loadedOnce;
}

QString failure()
{
    const Loaded& loaded = module();
    // With a handle the load itself worked, so what failed is the entry point or its table
    // version.
    return loaded.handle ? QStringLiteral("图像组件 %1 与这个版本的 Quillet 不符，请重新安装").arg(path()) : loaded.failure;
}

} // namespace quillet::CodecModule
