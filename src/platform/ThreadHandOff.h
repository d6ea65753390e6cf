// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A hand-off between threads made inside a library the thread sanitizer cannot see into: Qt's
// pool, mutexes and semaphores and libvips's workers synchronise in code not built with it, so
// without these marks every job they carry would read as a race with the thread that made it.
// What a thread did before sent(token) happens before what another thread does after
// received(token). Outside a thread-sanitizer build they are nothing.

#if defined(__SANITIZE_THREAD__)
#define QUILLET_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUILLET_THREAD_SANITIZER 1
#endif
#endif

#ifdef QUILLET_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace quillet::ThreadHandOff {

inline void sent([[maybe_unused]] const void* token)
{
#ifdef QUILLET_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void received([[maybe_unused]] const void* token)
{
#ifdef QUILLET_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(token));
#endif
}

} // namespace quillet::ThreadHandOff
