#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package into a temporary folder and checks what it installs and depends on.
# Usage: check-package.sh SOURCE_FOLDER VERSION
set -euo pipefail
source_folder=$1
version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

deb=$("$source_folder/scripts/package.sh" "$out" | tail -n 1)
# The package's version is the release's with the package's own revision after it.
[[ "$deb" == "$out/quillet_${version}-"*"_$(dpkg --print-architecture).deb" && -f "$deb" ]] ||
  { echo "FAIL: package.sh's last line is not the package: $deb" >&2; exit 1; }

contents=$(dpkg-deb --contents "$deb" | awk '{ print $1, $2, $NF }')
for entry in \
  "-rwxr-xr-x root/root ./usr/bin/quillet" \
  "-rw-r--r-- root/root ./usr/share/applications/quillet.desktop" \
  "-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/quillet.svg" \
  "-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/quillet.png" \
  "-rw-r--r-- root/root ./usr/share/metainfo/com.local.quillet.metainfo.xml" \
  "-rw-r--r-- root/root ./usr/share/man/man1/quillet.1.gz" \
  "-rw-r--r-- root/root ./usr/share/doc/quillet/copyright" \
  "-rw-r--r-- root/root ./usr/share/doc/quillet/changelog.Debian.gz"; do
  grep -qxF -- "$entry" <<<"$contents" || fail "the package lacks $entry"
done

# The modules, at the place the program looks for them.
for module in codecs pdf; do
  grep -qE -- "^-rw-r--r-- root/root \./usr/lib/(.*/)?quillet/$module\.so$" <<<"$contents" ||
    fail "the package lacks the module $module.so"
done

package_version=$(dpkg-deb --field "$deb" Version)
[[ "$package_version" == "$version-"* ]] || fail "Version $package_version is not a revision of $version"
[[ $(dpkg-deb --field "$deb" Maintainer) == *"<"*"@"*">" ]] || fail "the Maintainer field has no address"
depends=$(dpkg-deb --field "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
# libc6 and the Qt widgets library come from the binary's links, poppler and qpdf from the PDF
# module's; the rest is loaded at run time.
for package in libc6 libqt6widgets6 libpoppler-qt6-3 libqpdf29 fonts-noto-cjk qt6-translations-l10n \
  qt6-image-formats-plugins libqt6svg6 libvips42 libheif1; do
  grep -qxF "$package" <<<"$depends" || fail "Depends lacks $package"
done

tree="$out/tree"
dpkg-deb --extract "$deb" "$tree"
# The program starts without the libraries its modules bring in.
needed=$(readelf -d "$tree/usr/bin/quillet" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for library in libvips libpoppler libqpdf libexiv2; do
  if grep -q "^$library" <<<"$needed"; then fail "the program itself links $library"; fi
done
printed=$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY "$tree/usr/bin/quillet" --version)
[[ "$printed" == "Quillet $version" ]] || fail "the packaged binary prints '$printed'"
zcat "$tree/usr/share/man/man1/quillet.1.gz" | grep -qF "Quillet $version" || fail "the manual page lacks the version"
zcat "$tree/usr/share/doc/quillet/changelog.Debian.gz" | head -n 1 | grep -qF "quillet ($package_version)" ||
  fail "the changelog's last entry is not of version $package_version"
grep -qxF "License: GPL-3.0+" "$tree/usr/share/doc/quillet/copyright" || fail "the copyright file names no licence"
grep -qF "<project_license>GPL-3.0-or-later</project_license>" "$tree/usr/share/metainfo/com.local.quillet.metainfo.xml" ||
  fail "the metainfo names no project licence"
grep -qF "<release version=\"$version\"" "$tree/usr/share/metainfo/com.local.quillet.metainfo.xml" ||
  fail "the metainfo lacks the release"
desktop_types=$(sed -n 's/^MimeType=//p' "$tree/usr/share/applications/quillet.desktop" | tr ';' '\n' | sed '/^$/d')
metainfo_types=$(sed -n 's|^ *<mediatype>\(.*\)</mediatype>$|\1|p' "$tree/usr/share/metainfo/com.local.quillet.metainfo.xml")
[[ -n "$desktop_types" && "$desktop_types" == "$metainfo_types" ]] ||
  fail "the metainfo's media types differ from the desktop entry's: $metainfo_types"
# Every option the desktop entry's commands pass is one the program documents.
help=$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY "$tree/usr/bin/quillet" --help)
for option in $(sed -n 's/^Exec=//p' "$tree/usr/share/applications/quillet.desktop" | tr ' ' '\n' | grep -- '^--' | sort -u); do
  grep -qF -- "  $option " <<<"$help" || fail "the desktop entry passes $option, which --help does not list"
done
size=$(od -An -tu1 -j16 -N8 "$tree/usr/share/icons/hicolor/256x256/apps/quillet.png" | tr -s ' ')
[[ "$size" == " 0 0 1 0 0 0 1 0" ]] || fail "the PNG icon is not 256 × 256 (IHDR:$size)"

[[ $failures -eq 0 ]] || exit 1
echo "package $(basename "$deb") holds every file, depends on its runtime data and runs"
