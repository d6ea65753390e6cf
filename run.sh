#!/usr/bin/env bash
# Builds Quillet and starts it with the given files.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/ensure-deps.sh"
"$root/scripts/build.sh"
exec "$root/build/src/program/quillet" "$@"
