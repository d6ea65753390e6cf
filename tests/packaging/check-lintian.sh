#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package and has lintian look at it, pedantic tags included: nothing may be
# above the info level. Usage: check-lintian.sh SOURCE_FOLDER
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
deb=$("$1/scripts/package.sh" "$out" | tail -n 1)
# Run as root, lintian says it would rather not: that is no finding.
report=$(lintian --pedantic --info --tag-display-limit 0 "$deb" 2>&1 | grep -v '^running with root privileges' || true)
echo "$report"
if grep -qE '^[EW]: ' <<<"$report"; then
  echo "FAIL: lintian has errors or warnings" >&2
  exit 1
fi
echo "lintian finds nothing above the info level in $(basename "$deb")"
