#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Quillet builds and runs with, when any is missing.
# As root it runs apt-get; otherwise it prints the one line to run and fails.
set -euo pipefail

packages=(cmake g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  qt6-image-formats-plugins libvips-dev libpoppler-qt6-dev libqpdf-dev libexiv2-dev
  libturbojpeg0-dev zlib1g-dev libpng-dev libgtest-dev libbenchmark-dev fonts-noto-cjk qt6-translations-l10n librsvg2-bin
  dpkg-dev desktop-file-utils appstream groff-base xvfb openbox xdotool x11-utils
  qt6-wayland lintian
  "$@")

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

line="apt-get install -y ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  echo "Quillet needs these packages. Run as root:" >&2
  echo "  $line" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
