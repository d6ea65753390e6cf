#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source, build and script file of the repository names its licence in its first lines.
# Usage: check-spdx.sh SOURCE_FOLDER
set -euo pipefail
cd "$1"
missing=0
while IFS= read -r file; do
  if ! head -n 3 "$file" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later'; then
    echo "no licence line: $file" >&2
    missing=1
  fi
done < <(git ls-files -- '*.cpp' '*.h' '*.h.in' '*.cmake' '*.sh' 'CMakeLists.txt' '*/CMakeLists.txt' \
  .ci/run bench/run run.sh test.sh | grep -v '^fuzz/corpus/\|^fuzz/regressions/')
exit "$missing"
