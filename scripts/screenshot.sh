#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the screenshot the software-centre metainfo can point at (docs/screenshot.png): the
# program's window with its file list and a picture, on a private X server with a window manager.
# Usage: scripts/screenshot.sh [OUTPUT.png]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLET_BUILD_DIR:-$root/build}"
output=$(realpath -m "${1:-$root/docs/screenshot.png}")
"$root/scripts/ensure-deps.sh" scrot
QUILLET_BUILD_TARGETS="quillet quillet_codecs quillet_pdf_engine" "$root/scripts/build.sh" >/dev/null

work=$(mktemp -d)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The server writes the display number it picked once it is ready.
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
started+=($!)
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
openbox >/dev/null 2>&1 &
started+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done

# Two pictures of our own, so the file list has something to show.
picture() { # name sky ground sun
  cat >"$work/$1.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="1600" height="1067">
  <defs><linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="$2"/><stop offset="1" stop-color="#fdf3e1"/></linearGradient></defs>
  <rect width="1600" height="1067" fill="url(#sky)"/>
  <circle cx="1180" cy="300" r="120" fill="$4"/>
  <path d="M0 760 Q 300 560 640 720 T 1600 640 V 1067 H 0 Z" fill="$3"/>
  <path d="M0 880 Q 420 760 900 860 T 1600 820 V 1067 H 0 Z" fill="#2f5d3a" opacity="0.85"/>
</svg>
SVG
  rsvg-convert "$work/$1.svg" -o "$work/$1.png"
}
picture "山谷清晨" "#7fb3e0" "#6b9a5b" "#ffd36b"
picture "湖边黄昏" "#e0907f" "#7a6b9a" "#ffb36b"

mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/runtime" \
  QT_QPA_PLATFORM=xcb "$build/src/program/quillet" "$work/山谷清晨.png" "$work/湖边黄昏.png" >/dev/null 2>&1 &
started+=($!)
window=$(timeout 30 xdotool search --sync --onlyvisible --name "山谷清晨" | head -n 1)
xdotool windowsize --sync "$window" 1100 700
xdotool windowmove --sync "$window" 150 100
xdotool windowactivate --sync "$window"
# The picture is redrawn for the new size and the list's thumbnails arrive.
sleep 2
mkdir -p "$(dirname "$output")"
scrot --focused --border --overwrite "$output"
echo "$output"
