// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the codec fuzz targets share: how a disagreement with the reference library stops the
// fuzzer, and a pool small enough for one fuzzing process to keep to about one core. Include it
// from one fuzz target only: it defines the target's initialisation.

#include <QThreadPool>
#include <cstdio>

namespace quillet::fuzz {

// A disagreement stops the fuzzer, saying which one it is.
inline void check(bool condition, unsigned line = __builtin_LINE())
{
    if (condition)
        return;
    std::fprintf(stderr, "disagreement at line %u\n", line);
    __builtin_trap();
}

} // namespace quillet::fuzz

// The codec spreads its work over the global pool: one helper beside the calling thread keeps a
// fuzzing process to about one core, and the work is still cut into pieces for every core.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    return 0;
}
