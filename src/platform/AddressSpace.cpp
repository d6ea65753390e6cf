// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AddressSpace.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

namespace quillet::AddressSpace {

namespace {
constexpr int arenasUnderLimit = 4;
// 2 shifted left by 20 bits is 2,097,152 bytes, or 2 MiB.
constexpr size_t stackBytesUnderLimit = size_t(2) << 20;
} // namespace

std::optional<qint64> limit()
{
    rlimit space{};
    // Reads the soft limit, the one in force; a failed query counts as having no limit.
    if (getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return qint64(space.rlim_cur);
}

void fitThreadsUnderLimit()
{
    if (!limit())
        return;
    mallopt(M_ARENA_MAX, arenasUnderLimit);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return;
    // The process default changes only if the size was accepted; otherwise new threads keep the
    // previous stack size.
    if (pthread_attr_setstacksize(&attributes, stackBytesUnderLimit) == 0)
        pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
}

} // namespace quillet::AddressSpace
