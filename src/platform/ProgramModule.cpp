// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProgramModule.h"

#include <QDir>
#include <QFile>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

// Loads one shared library per object, at most once, and looks up names in it. entryPoint(),
// failure() and the preload thread all go through loaded(), whose call_once keeps the first
// attempt, so a failed one is not tried again. load() makes an attempt of its own and leaves that
// shared state alone. An Attempt holds plain C++ values; failureOf() turns it into a
// PlatformFailure when someone asks.
ProgramModule::ProgramModule(const char* fileName, Binding binding)
    : m_fileName(fileName)
    , m_binding(binding)
{
}

// The preload thread uses this object, and destroying a std::thread that is still joinable ends
// the process.
ProgramModule::~ProgramModule()
{
    waitForPreload();
}

void ProgramModule::preload()
{
    const std::lock_guard lock(m_preloadMutex);
    if (m_preloader.joinable() || m_isLoaded)
        return;
    m_preloader = std::thread([this] { loaded(); });
}

void ProgramModule::waitForPreload()
{
    const std::lock_guard lock(m_preloadMutex);
    if (m_preloader.joinable())
        m_preloader.join();
}

// /proc/self/exe rather than QCoreApplication: the module may be wanted before the application
// object exists.
std::string ProgramModule::modulePath() const
{
    char program[PATH_MAX];
    // readlink() writes no terminating NUL, so the length it returns bounds the string.
    const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
    std::string folder = length > 0 ? std::string(program, size_t(length)) : std::string();
    // Cuts the program's own name: /opt/bin/quillet becomes /opt/bin. If the link could not be
    // read, the folder stays empty.
    folder.erase(folder.find_last_of('/') == std::string::npos ? 0 : folder.find_last_of('/'));
    return folder + '/' + QUILLET_MODULE_DIR_FROM_PROGRAM + '/' + m_fileName;
}

QString ProgramModule::path() const
{
    return QDir::cleanPath(QFile::decodeName(QByteArray::fromStdString(modulePath())));
}

bool ProgramModule::nothingInterposes()
{
    if (const char* preloaded = std::getenv("LD_PRELOAD"); preloaded && *preloaded)
        return false;
    struct stat preloadList {};
    if (::stat("/etc/ld.so.preload", &preloadList) == 0 && preloadList.st_size > 0)
        return false;
    // RTLD_NOLOAD finds the C library already in the process without loading one; the handle still
    // counts as a reference, hence the dlclose().
    void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!libc)
        return false;
    // With another allocator in front, a module that binds to its own libraries first could free
    // through one allocator what the other handed out.
    const bool ownAllocator = dlsym(RTLD_DEFAULT, "malloc") == dlsym(libc, "malloc")
        && dlsym(RTLD_DEFAULT, "free") == dlsym(libc, "free");
    dlclose(libc);
    return ownAllocator;
}

ProgramModule::Attempt ProgramModule::attempt(const std::string& path, Binding binding)
{
    Attempt attempt;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        attempt.missing = true;
        return attempt;
    }
    // Dropped again only when the process ends: its code stays in use by pool threads.
    const int ownFirst = binding == Binding::ownFirst && nothingInterposes() ? RTLD_DEEPBIND : 0;
    attempt.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | ownFirst);
    // Read at once, as a later dl call replaces the message.
    if (!attempt.handle)
        attempt.error = dlerror();
    return attempt;
}

const ProgramModule::Attempt& ProgramModule::loaded()
{
    std::call_once(m_once, [this] {
        // The attempt is stored before m_isLoaded turns true.
        m_attempt = attempt(modulePath(), m_binding);
        m_isLoaded = m_attempt.handle != nullptr;
    });
    return m_attempt;
}

PlatformFailure ProgramModule::failureOf(const std::string& path, const Attempt& attempt)
{
    const QString file = QDir::cleanPath(QFile::decodeName(QByteArray::fromStdString(path)));
    if (attempt.missing)
        return {PlatformFailure::Kind::moduleMissing, file, {}, 0};
    if (!attempt.handle)
        return {PlatformFailure::Kind::moduleUnloadable, file, QString::fromLocal8Bit(attempt.error), 0};
    // The library did load, so what failed is the table: absent, or of another version.
    return {PlatformFailure::Kind::moduleMismatched, file, {}, 0};
}

ProgramModule::Loaded ProgramModule::load(const QString& path) const
{
    const std::string file = QFile::encodeName(path).toStdString();
    const Attempt tried = attempt(file, m_binding);
    if (tried.handle)
        return Loaded{tried.handle, std::nullopt};
    return Loaded{nullptr, failureOf(file, tried)};
}

void* ProgramModule::entryPoint(const char* name)
{
    const Attempt& tried = loaded();
    return tried.handle ? dlsym(tried.handle, name) : nullptr;
}

bool ProgramModule::isLoaded() const
{
    return m_isLoaded;
}

// Loads the module if nothing has yet, so it may take as long as the first entryPoint().
PlatformFailure ProgramModule::failure()
{
    return failureOf(QFile::encodeName(path()).toStdString(), loaded());
}

} // namespace quillet
