// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Living under an address-space limit (ulimit -v). What every thread reserves and mostly never
// touches, glibc's 64 MiB malloc arena and an 8 MiB stack, counts against such a limit as much
// as pixels do: a dozen threads would take most of a gigabyte before anything is shown.

#include <QtGlobal>
#include <optional>

namespace quillet::AddressSpace {

// The limit, in bytes; none without one.
std::optional<qint64> limit();

// Under a limit, threads started from now on get 2 MiB stacks and share four malloc arenas;
// without one, nothing changes. Call first in main, before any thread starts.
void fitThreadsUnderLimit();

} // namespace quillet::AddressSpace
