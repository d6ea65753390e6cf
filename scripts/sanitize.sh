#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/sanitize.sh asan|tsan [ctest arguments…]
# Builds the tests under sanitizers in a build folder of their own and runs them.
#   asan  address and undefined-behaviour sanitizers (gcc), every test but the package check, in
#         build-asan/
#   tsan  thread sanitizer (gcc), the codec and pool tests, in build-tsan/
# QUILLET_JOBS=N caps the parallel build and test jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-}
[[ $# -gt 0 ]] && shift
jobs=${QUILLET_JOBS:-$(nproc)}

case "$kind" in
  asan)
    sanitize=address,undefined
    # The package check builds the .deb of the release build; a sanitized program is not one.
    selection=(-E '^Packaging\.PackageHoldsEveryFileAndItsRuntimeDepends$')
    targets=(all)
    # No leak check at exit: gcc 12's leak sanitizer crashes reading the thread-local blocks
    # of the modules loaded with dlopen (the PDF view tests), and without reading them it takes
    # what glib and the loader keep there for leaks. The fuzz targets look for leaks per input.
    export ASAN_OPTIONS="detect_leaks=0:check_initialization_order=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
    ;;
  tsan)
    sanitize=thread
    programs=(test_platform test_imageio test_imageio_jpeg test_imageio_png)
    selection=(-L "^($(IFS='|'; echo "${programs[*]}"))\$")
    targets=("${programs[@]}")
    export TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
    ;;
  *)
    echo "usage: scripts/sanitize.sh asan|tsan [ctest arguments…]" >&2
    exit 2
    ;;
esac

"$root/scripts/ensure-deps.sh"
build="$root/build-$kind"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_SANITIZE="$sanitize" >/dev/null
fi
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
unset QT_QPA_PLATFORMTHEME
cd "$build"
ctest --output-on-failure --parallel "$jobs" "${selection[@]}" "$@"
