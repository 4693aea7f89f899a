#!/usr/bin/env bash
# Installs the build into ~/.local of a temporary home, stripped as its packages are, and checks
# what a desktop needs of it. With SOURCE_DIR, also that no installed file names the source or the
# build folder. Then the README's undo of the install leaves the home as it was before.
#   check-install.sh BUILD_DIR [SOURCE_DIR]
set -euo pipefail
build=$(cd "$1" && pwd)
source=${2:-}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
prefix=$home/.local

# What a home has before: folders the install writes into, an empty one and one holding another
# application's file among them.
mkdir -p "$prefix/bin" "$prefix/share/icons/hicolor" "$prefix/share/other"
echo "kept" >"$prefix/share/other/file"
before=$(cd "$home" && find . | sort)

cmake --install "$build" --prefix "$prefix" --strip >/dev/null

fail=0
expect() {
  if [ ! -s "$prefix/$1" ]; then
    echo "missing: $1"
    fail=1
  fi
}
expect bin/vantrell
expect share/applications/app.vantrell.vantrell.desktop
expect share/metainfo/app.vantrell.vantrell.metainfo.xml
expect share/icons/hicolor/scalable/apps/app.vantrell.vantrell.svg
for size in 16 22 24 32 48 64 128 256 512; do
  png=share/icons/hicolor/${size}x${size}/apps/app.vantrell.vantrell.png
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
expect bin/vantrell-backend-standin
# What Debian wants of each package: compressed manual pages, a copyright and a compressed
# changelog.
for page in vantrell vantrell-backend-standin; do
  expect share/man/man1/$page.1.gz
  expect share/doc/$page/copyright
  expect share/doc/$page/changelog.gz
  for gz in share/man/man1/$page.1.gz share/doc/$page/changelog.gz; do
    [ ! -s "$prefix/$gz" ] || gzip -t "$prefix/$gz" || { echo "not gzip: $gz"; fail=1; }
  done
done
for binary in vantrell vantrell-backend-standin; do
  [ -x "$prefix/bin/$binary" ] || { echo "not executable: bin/$binary"; fail=1; }
done

desktop-file-validate "$prefix/share/applications/app.vantrell.vantrell.desktop" || fail=1
# The whole tree, as a software centre reads it: the metainfo's id, its file name, the desktop entry
# it launches and the icon agree.
appstreamcli validate-tree --no-net --pedantic "$prefix" || fail=1
# The entry names the icon and the binary that were installed.
grep -qx 'Icon=app.vantrell.vantrell' "$prefix/share/applications/app.vantrell.vantrell.desktop" || { echo "desktop entry: wrong Icon"; fail=1; }
grep -qx 'Exec=vantrell' "$prefix/share/applications/app.vantrell.vantrell.desktop" || { echo "desktop entry: wrong Exec"; fail=1; }
for page in vantrell vantrell-backend-standin; do
  man -l "$prefix/share/man/man1/$page.1.gz" >/dev/null 2>&1 || { echo "the man page $page does not render"; fail=1; }
done

# The installed binary answers without a display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/vantrell" --version)
[[ "$out" == "Vantrell "* ]] || { echo "--version printed: $out"; fail=1; }
# The installed stand-in runs from its prefix too.
"$prefix/bin/vantrell-backend-standin" --help | grep -q -- --seed || { echo "the stand-in's --help failed"; fail=1; }
if [ -n "$source" ]; then
  "$source/scripts/check-build-paths" "$prefix" "$source" "$build" || fail=1
fi

# The README's undo, run in a folder where build-release is this build.
undo=$("$(dirname "$0")/../support/readme-commands" "An install from the build folder is undone")
mkdir "$home/checkout"
ln -s "$build" "$home/checkout/build-release"
if ! out=$(cd "$home/checkout" && HOME=$home bash -euo pipefail -c "$undo" 2>&1); then
  echo "the README's undo failed: $out"
  fail=1
fi
rm -r "$home/checkout"
after=$(cd "$home" && find . | sort)
if [ "$after" != "$before" ]; then
  echo "the README's undo did not leave the home as it was; what differs (< before, > after):"
  diff <(echo "$before") <(echo "$after") | grep '^[<>]'
  fail=1
fi
exit $fail
