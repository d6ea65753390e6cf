// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A part of Quillet built as a module of its own and loaded on first use, so that starting the
// program waits neither for the libraries behind it nor for the dynamic loader's work on them.
// A module is looked for in one place, fixed by where the running program is and by nothing
// else: the installed module folder relative to the program's folder (../lib/quillet/ by
// default), which the build tree lays out alike for its programs. It hands over tables of
// functions through `const Table* name()` entry points. Any thread.

#include "platform/PlatformFailure.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quillet {

class ProgramModule {
public:
    // How the libraries loaded with a module find the symbols they use: through the process's
    // libraries first, as everywhere (shared), or through the module's own first (ownFirst).
    // The second spares the dynamic loader a search of the program's sixty-odd libraries for
    // every symbol the module's libraries define themselves, a third of a large module's load.
    // Each symbol has one definition in the process, so both bind alike; while something is put
    // in front of the libraries (see nothingInterposes()), ownFirst loads as shared does.
    enum class Binding { shared, ownFirst };

    // `fileName` inside the module folder, which also tells the module's failures apart.
    explicit ProgramModule(const char* fileName, Binding binding = Binding::shared);
    // Waits for a load still under way on its own thread.
    ~ProgramModule();
    ProgramModule(const ProgramModule&) = delete;
    ProgramModule& operator=(const ProgramModule&) = delete;

    // Starts loading the module on a thread of its own, for whoever asks for it next (they wait
    // for that load rather than starting another). Needs no application object; the process
    // may end at any time after it.
    void preload();
    // Waits until a load started by preload() is over.
    void waitForPreload();

    // The module's entry point `name`, loading the module on the first call; null when the
    // module cannot be loaded or lacks it.
    void* entryPoint(const char* name);

    // The table of functions a `const Table* name()` entry point of the module hands over;
    // null when there is none, or it was built for another version of the table
    // (Table::currentVersion).
    template <typename Table>
    const Table* table(const char* name)
    {
        using Entry = const Table* (*)();
        const auto entry = reinterpret_cast<Entry>(entryPoint(name));
        const Table* found = entry ? entry() : nullptr;
        return found && found->version == Table::currentVersion ? found : nullptr;
    }

    // Whether the module has been loaded (without loading it).
    bool isLoaded() const;
    // Why a table could not be had.
    PlatformFailure failure();
    // Where the running program looks for the module.
    QString path() const;

    struct Loaded {
        void* handle = nullptr; // null on failure
        std::optional<PlatformFailure> failure;
    };
    // Loads the module from `path` (the program uses path()).
    Loaded load(const QString& path) const;
    // Whether nothing in the process stands in front of the libraries a module binds to: no
    // library preloaded into it (LD_PRELOAD, /etc/ld.so.preload), and C's own allocator.
    static bool nothingInterposes();

private:
    // Kept free of Qt, so a preload may run before the application object exists and while
    // the process ends.
    struct Attempt {
        void* handle = nullptr;
        bool missing = false;
        std::string error;
    };
    static Attempt attempt(const std::string& path, Binding binding);
    const Attempt& loaded();
    static PlatformFailure failureOf(const std::string& path, const Attempt& attempt);
    std::string modulePath() const;

    const char* m_fileName;
    Binding m_binding;
    std::once_flag m_once;
    Attempt m_attempt;
    std::atomic<bool> m_isLoaded = false;
    std::mutex m_preloadMutex;
    std::thread m_preloader;
};

} // namespace quillet
