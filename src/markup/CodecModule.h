#pragma once
// The codec module: the libvips adapters (image decoding and encoding, the blur and mosaic
// effects) built as a module of their own and loaded on first use, so that starting Quillet
// waits neither for libvips nor for the hundred libraries it brings. It is looked for in one
// place, fixed by where the running program is and by nothing else: the installed module folder
// relative to the program's folder (../lib/quillet/ by default), which the build tree lays out
// alike for its programs. Any thread.

#include <QString>

namespace quillet::CodecModule {

// The file name of the module inside its folder.
inline constexpr const char* fileName = "codecs.so";

// The module's entry point `name`, loading the module on the first call; null when the module
// cannot be loaded or lacks it.
void* entryPoint(const char* name);

// The table of functions a `const Table* name()` entry point of the module hands over; null when
// there is none, or it was built for another version of the table (Table::currentVersion).
template <typename Table>
const Table* table(const char* name)
{
    using Entry = const Table* (*)();
    const auto entry = reinterpret_cast<Entry>(entryPoint(name));
    const Table* found = entry ? entry() : nullptr;
    return found && found->version == Table::currentVersion ? found : nullptr;
}

// Whether the module has been loaded (without loading it).
bool isLoaded();

// Why a table could not be had, in words for the user.
QString failure();

// Where the running program looks for the module.
QString path();

struct Loaded {
    void* handle = nullptr; // null on failure
    QString failure;
};
// Loads the module at `path` (the program uses path()).
Loaded load(const QString& path);

} // namespace quillet::CodecModule
