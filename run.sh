#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the program (not the tests) and starts it with the given files. What the dependency check
# and the build print is shown only when either fails, so the program's own words are the only ones.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
build="${QUILLET_BUILD_DIR:-$root/build}"
log=$(mktemp)
if ! { "$root/scripts/ensure-deps.sh" &&
  QUILLET_BUILD_TARGETS="quillet quillet_codecs quillet_pdf_engine" "$root/scripts/build.sh"; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
exec "$build/src/program/quillet" "$@"
