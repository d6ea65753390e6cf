#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds everything and runs every test headless.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/ensure-deps.sh"
"$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
unset QT_QPA_PLATFORMTHEME
cd "$root/build"
ctest --output-on-failure --parallel "${QUILLET_JOBS:-$(nproc)}" "$@"
