#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs of it.
#   check-install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
expect() {
  if [ ! -s "$prefix/$1" ]; then
    echo "missing: $1"
    fail=1
  fi
}
expect bin/vantrell
expect share/applications/app.vantrell.desktop
expect share/metainfo/app.vantrell.metainfo.xml
expect share/icons/hicolor/scalable/apps/app.vantrell.svg
for size in 16 22 24 32 48 64 128 256 512; do
  png=share/icons/hicolor/${size}x${size}/apps/app.vantrell.png
  expect "$png"
  # The PNG header holds the width and height as big-endian numbers at bytes 16 and 20.
  if [ -s "$prefix/$png" ]; then
    dims=$(od -An -tu1 -j16 -N8 "$prefix/$png" | tr -s ' ')
    want=" 0 0 $((size / 256)) $((size % 256)) 0 0 $((size / 256)) $((size % 256))"
    if [ "$dims" != "$want" ]; then
      echo "wrong size: $png ($dims)"
      fail=1
    fi
  fi
done
expect share/man/man1/vantrell.1
[ -x "$prefix/bin/vantrell" ] || { echo "not executable: bin/vantrell"; fail=1; }

desktop-file-validate "$prefix/share/applications/app.vantrell.desktop" || fail=1
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/app.vantrell.metainfo.xml" || fail=1
# The entry names the icon and the binary that were installed.
grep -qx 'Icon=app.vantrell' "$prefix/share/applications/app.vantrell.desktop" || { echo "desktop entry: wrong Icon"; fail=1; }
grep -qx 'Exec=vantrell' "$prefix/share/applications/app.vantrell.desktop" || { echo "desktop entry: wrong Exec"; fail=1; }
man -l "$prefix/share/man/man1/vantrell.1" >/dev/null 2>&1 || { echo "the man page does not render"; fail=1; }

# The installed binary answers without a display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/vantrell" --version)
[[ "$out" == "Vantrell "* ]] || { echo "--version printed: $out"; fail=1; }
exit $fail
