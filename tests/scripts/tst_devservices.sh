#!/usr/bin/env bash
# scripts/dev-services in a runtime folder of its own: it starts the sound server, the bus and the
# keyring, also in a session with a display (where a keyring started on demand would ask for a
# password on it and wait), a second start reuses them, and stop ends every process it started
# there (also the keyring the bus started on demand), and nothing of another runtime folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
outer=${XDG_RUNTIME_DIR:-}
dir=$(mktemp -d /tmp/vantrell-services-XXXXXX)
export VANTRELL_RUNTIME_DIR=$dir
display=""
cleanup() {
  "$root/scripts/dev-services" stop >/dev/null 2>&1 || true
  [ -z "$display" ] || kill "$display" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The services' processes whose environment names this runtime folder.
ours() {
  local pid comm
  ps -eo pid=,comm= | while read -r pid comm; do
    case "$comm" in pulseaudio | dbus-daemon | gnome-keyring-d | gcr-prompter) ;; *) continue ;; esac
    if grep -qzx "XDG_RUNTIME_DIR=$dir" "/proc/$pid/environ" 2>/dev/null; then echo "$comm"; fi
  done | sort | tr '\n' ' '
}

# A display of its own, as a desktop session has one.
Xvfb -displayfd 3 -nolisten tcp 3>"$dir/display" 2>/dev/null &
display=$!
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
[ -s "$dir/display" ] || fail "Xvfb did not start"
started=$(DISPLAY=":$(cat "$dir/display")" timeout 60 bash -c \
  '. "$1/scripts/dev-services" >/dev/null && echo "$VANTRELL_SERVICES_STARTED"' _ "$root") ||
  fail "the start did not finish: $(ours)"
[ "$started" = "sound bus keyring" ] || fail "started \"$started\""
running=$(ours)
for name in pulseaudio dbus-daemon gnome-keyring-d; do
  [[ " $running" == *" $name "* ]] || fail "$name is not running: $running"
done
[[ " $running" != *" gcr-prompter "* ]] || fail "a password prompt opened: $running"
again=$(. "$root/scripts/dev-services" >/dev/null && echo "$VANTRELL_SERVICES_STARTED")
[ -z "$again" ] || fail "a second start started \"$again\""

"$root/scripts/dev-services" stop >/dev/null
left=$(ours)
[ -z "$left" ] || fail "left running: $left"

# The test services this suite runs with are still there.
if [ -n "$outer" ]; then
  XDG_RUNTIME_DIR=$outer pactl info >/dev/null 2>&1 || fail "the suite's sound server is gone"
fi
echo "PASS"
