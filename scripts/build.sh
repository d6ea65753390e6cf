#!/usr/bin/env bash
# Configures (once) and builds into build/ (or QUILLET_BUILD_DIR), incrementally.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLET_BUILD_DIR:-$root/build}"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
fi
cmake --build "$build" --parallel "${QUILLET_JOBS:-$(nproc)}"
