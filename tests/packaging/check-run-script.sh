#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts ./run.sh without a display: after the dependency check and the build, the program's one
# line is all it prints, and it fails. Usage: check-run-script.sh SOURCE_FOLDER
set -euo pipefail
source_folder=$1
set +e
printed=$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 120 "$source_folder/run.sh" 2>&1)
status=$?
set -e
[[ $status -eq 1 ]] || { echo "FAIL: run.sh exited $status; it printed:"; echo "$printed"; exit 1; }
lines=$(printf '%s\n' "$printed" | wc -l)
[[ $lines -eq 1 && "$printed" == "Quillet needs a graphical session"* ]] ||
  { echo "FAIL: run.sh printed $lines lines:"; echo "$printed"; exit 1; }
echo "run.sh said one line: $printed"
