#!/bin/sh
# Builds the Debian package (debian/) with dpkg-buildpackage in a copy of this source tree: the
# files git knows (tracked, or new and not ignored), so that neither the build directories nor
# anything outside the copy is written. The packages, .buildinfo and .changes land in OUT.
# Usage: build_deb.sh OUT [dpkg-buildpackage option...]
# DEB_BUILD_OPTIONS=nocheck (with -Pnocheck) leaves out the test suite.
set -eu
out=$1
shift
src=$(cd "$(dirname "$0")/.." && pwd)
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
mkdir -p "$out"
out=$(cd "$out" && pwd)
tree="$out/dorva-${version%-*}"
rm -rf "$tree"
mkdir "$tree"
if [ -e "$src/.git" ]; then
  # A file deleted but not yet committed is listed too: tar skips it.
  (cd "$src" && git ls-files -z -c -o --exclude-standard |
     tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$tree"
else
  (cd "$src" && tar --exclude=./build --exclude='./build-*' --exclude=./obj-* -cf - .) |
    tar -xf - -C "$tree"
fi
cd "$tree"
dpkg-buildpackage -us -uc -b "$@"
