#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package quillet_<version>_<arch>.deb from the current build and prints its
# path as the last line. Usage: scripts/package.sh [OUTPUT_FOLDER]   (default: the build folder,
# build/ or QUILLET_BUILD_DIR)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QUILLET_BUILD_DIR:-$root/build}"
output=$(mkdir -p "${1:-$build}" && cd "${1:-$build}" && pwd)

# The package test runs inside a finished build and must not rebuild under the other tests.
if [[ "${QUILLET_PACKAGE_PREBUILT:-}" != 1 ]]; then
  "$root/scripts/ensure-deps.sh"
  "$root/scripts/build.sh" >/dev/null
fi

upstream_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
release_date=$(sed -n 's/^set(QUILLET_RELEASE_DATE \(.*\))$/\1/p' "$root/CMakeLists.txt")
# The package's own revision of the release: its changelog is Debian's, beside the program's.
version="${upstream_version}-1"
# An address that bounces rather than one on a host the project would have to own.
maintainer="Quillet developers <quillet@users.noreply.github.com>"
arch=$(dpkg --print-architecture)
deb="$output/quillet_${version}_${arch}.deb"

# dpkg-shlibdeps reads the package layout of a source tree: debian/control, debian/<package>/.
work=$(mktemp -d "$output/.quillet-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage="$work/debian/quillet"
DESTDIR="$stage" cmake --install "$build" --prefix /usr --strip >/dev/null
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/usr/bin/quillet"
# The compiler's version notes are of no use in a package.
while IFS= read -r -d '' binary; do
  objcopy --remove-section=.comment "$binary"
done < <(find "$stage/usr/bin" "$stage/usr/lib" -type f -print0)

docs="$stage/usr/share/doc/quillet"
mkdir -p "$docs"
sed -e "s/@VERSION@/$version/" -e "s/@UPSTREAM_VERSION@/$upstream_version/" -e "s/@MAINTAINER@/$maintainer/" \
  -e "s/@DATE@/$(LC_ALL=C date -u -R -d "$release_date 12:00")/" "$root/resources/changelog.Debian.in" |
  gzip -9n >"$docs/changelog.Debian.gz"
# The package is not uploaded to Debian, so its first entry closes no request-for-packaging bug.
overrides="$stage/usr/share/lintian/overrides"
mkdir -p "$overrides"
printf '# Built by the project itself, not uploaded to Debian: there is no ITP bug to close.\nquillet: initial-upload-closes-no-bugs\n' \
  >"$overrides/quillet"
find "$stage/usr/share/lintian" "$docs" -type d -exec chmod 0755 {} +
find "$overrides" -type f -exec chmod 0644 {} +
find "$docs" -type f -exec chmod 0644 {} +

mkdir -p "$stage/DEBIAN"
printf 'Source: quillet\n\nPackage: quillet\nArchitecture: any\n' >"$work/debian/control"
# The program and the modules it loads on first use (images, PDFs).
modules=$(cd "$work" && find debian/quillet/usr/lib -name '*.so' -type f)
depends=$(cd "$work" && dpkg-shlibdeps -O debian/quillet/usr/bin/quillet $modules |
  sed -n 's/^shlibs:Depends=//p')
# Loaded at run time, so no library link names them: CJK glyphs, Qt's Chinese texts, the image
# format and SVG plugins, and the libvips HEIF module (in libvips42) with its decoder.
for package in fonts-noto-cjk qt6-translations-l10n qt6-image-formats-plugins libqt6svg6 libvips42 libheif1; do
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] || depends+=", $package"
done

cat >"$stage/DEBIAN/control" <<CONTROL
Package: quillet
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends
Recommends: qt6-wayland
Section: graphics
Priority: optional
Description: viewer and light editor for PDFs and images
 Quillet opens PDF documents and PNG, JPEG, HEIC/HEIF, GIF, BMP, TIFF and
 WebP images, several per window, with a file list beside the viewer and a
 Simplified Chinese interface. Images can be zoomed, turned, mirrored, marked
 up, colour-adjusted, resized and saved back with their metadata; PDFs can be
 paged through, zoomed, rotated, searched and exported as page images.
CONTROL

(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/md5sums"

dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
