#!/usr/bin/env bash
# The README's commands that delete what the application leaves behind run as written in a home
# where no speech model was ever added, the usual case: they delete the settings and the recordings
# and succeed, and leave the home's other files alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

commands=$("$root/tests/support/readme-commands" "and the speech models:")
mkdir -p "$home/.config/Vantrell" "$home/Documents/Vantrell/Recordings" "$home/.local/share"
echo "[General]" >"$home/.config/Vantrell/Vantrell.conf"
echo "[]" >"$home/Documents/Vantrell/recordings.json"
echo "kept" >"$home/.config/other.conf"
echo "kept" >"$home/Documents/notes.txt"

out=$(cd "$home" && HOME=$home bash -euo pipefail -c "$commands" 2>&1) || fail "the README's commands failed: $out"
for gone in .config/Vantrell Documents/Vantrell; do
  [ ! -e "$home/$gone" ] || fail "~/$gone is still there"
done
for kept in .config/other.conf Documents/notes.txt .local/share; do
  [ -e "$home/$kept" ] || fail "~/$kept was deleted"
done
echo PASS
