#!/usr/bin/env bash
# scripts/dev-services in a runtime folder of its own: it starts the sound server, the bus and the
# keyring, also in a session with a display (where a keyring started on demand would ask for a
# password on it and wait), a second start reuses them, and stop ends every process it started
# there (also the keyring the bus started on demand), and nothing of another runtime folder.
# A start that fails leaves nothing of its own running: with the keyring not answering, the keyring
# daemon it started stops and the services that ran in the folder before stay; without secret-tool
# (installed by scripts/install-deps, not by --package) it names what is missing and what installs
# it, and starts nothing.
# Then two runs that name no folder, side by side as two test runs start them: each gets a folder
# of its own, and the first to end takes only its own services and folder with it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
outer=${XDG_RUNTIME_DIR:-}
dir=$(mktemp -d /tmp/vantrell-services-XXXXXX)
export VANTRELL_RUNTIME_DIR=$dir
display=""
declare -A runs=()
cleanup() {
  "$root/scripts/dev-services" stop >/dev/null 2>&1 || true
  [ -z "$display" ] || kill "$display" 2>/dev/null || true
  # A side-by-side run still going ends as the test runs end: it stops what it started.
  local run
  for run in "${!runs[@]}"; do
    touch "$dir/end-$run"
    wait "${runs[$run]}" 2>/dev/null || true
  done
  rm -rf "$dir"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The services' processes whose environment names the runtime folder (by default this test's).
ours() {
  local folder=${1:-$dir} pid comm
  ps -eo pid=,comm= | while read -r pid comm; do
    case "$comm" in pulseaudio | dbus-daemon | gnome-keyring-d | gcr-prompter) ;; *) continue ;; esac
    if grep -qzx "XDG_RUNTIME_DIR=$folder" "/proc/$pid/environ" 2>/dev/null; then echo "$comm"; fi
  done | sort | tr '\n' ' '
}

# Whether the sound server, the bus and the keyring of a runtime folder all answer.
answers() {
  local folder=$1
  XDG_RUNTIME_DIR=$folder pactl info >/dev/null 2>&1 || return 1
  DBUS_SESSION_BUS_ADDRESS=unix:path=$folder/bus dbus-send --session --dest=org.freedesktop.DBus \
    --type=method_call --print-reply /org/freedesktop/DBus org.freedesktop.DBus.ListNames >/dev/null 2>&1 ||
    return 1
  local keyring=(env -u DISPLAY -u WAYLAND_DISPLAY "DBUS_SESSION_BUS_ADDRESS=unix:path=$folder/bus" timeout 5)
  echo -n ok | "${keyring[@]}" secret-tool store --label=probe vantrell-devservices probe 2>/dev/null || return 1
  [ "$("${keyring[@]}" secret-tool lookup vantrell-devservices probe 2>/dev/null)" = ok ]
}

# A run as scripts/test makes one, without VANTRELL_RUNTIME_DIR: it sources dev-services, says
# which folder it got, and when told to end stops what it started, as scripts/test's exit does.
side_by_side_run() {
  local name=$1
  env -u VANTRELL_RUNTIME_DIR -u XDG_RUNTIME_DIR -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u WAYLAND_DISPLAY \
    bash -c '
      set -euo pipefail
      . "$1/scripts/dev-services" >/dev/null
      [ -z "$VANTRELL_SERVICES_STARTED" ] ||
        trap "\"$1/scripts/dev-services\" stop $VANTRELL_SERVICES_STARTED >/dev/null" EXIT
      echo "$XDG_RUNTIME_DIR" >"$2.folder"
      while [ ! -e "$2" ]; do sleep 0.1; done
    ' _ "$root" "$dir/end-$name" &
  runs[$name]=$!
}

# Waits for the run to report its folder and prints it; fails when the run ended first.
folder_of() {
  local name=$1
  for _ in $(seq 600); do
    [ -s "$dir/end-$name.folder" ] && { cat "$dir/end-$name.folder"; return 0; }
    kill -0 "${runs[$name]}" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Ends the run as a test run ends; it leaves neither its folder nor a service of it behind.
end_run() {
  local name=$1 folder=$2 left
  touch "$dir/end-$name"
  wait "${runs[$name]}" || fail "the $name run's end failed"
  [ ! -e "$folder" ] || fail "the $name run left its folder $folder"
  left=$(ours "$folder")
  [ -z "$left" ] || fail "the $name run left running: $left"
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

# A keyring that does not answer, here because secret-tool fails: the start fails once it has
# waited for it, and stops the keyring daemon it started, but not the sound server and the bus that
# were running before.
"$root/scripts/dev-services" stop keyring >/dev/null
fakes=$dir/fakes
mkdir "$fakes"
printf '#!/bin/sh\nexit 1\n' >"$fakes/secret-tool"
chmod +x "$fakes/secret-tool"
status=0
out=$(PATH="$fakes:$PATH" bash -c '. "$1/scripts/dev-services"' _ "$root" 2>&1) || status=$?
[ "$status" -ne 0 ] || fail "a start with a keyring that does not answer succeeded: $out"
grep -q "the keyring is not usable" <<<"$out" || fail "no word of the keyring: $out"
running=$(ours)
[ "$running" = "dbus-daemon pulseaudio " ] || fail "after the failed start, running: $running"
"$root/scripts/dev-services" stop >/dev/null

# Without secret-tool, in a folder of its own name.
rm "$fakes/secret-tool"
find /usr/bin -maxdepth 1 ! -name secret-tool ! -type d -exec ln -s -t "$fakes" {} + 2>/dev/null || true
status=0
out=$(VANTRELL_RUNTIME_DIR=$dir/without PATH=$fakes bash -c '. "$1/scripts/dev-services"' _ "$root" 2>&1) ||
  status=$?
[ "$status" -ne 0 ] || fail "a start without secret-tool succeeded: $out"
grep -q "secret-tool (package libsecret-tools).*scripts/install-deps" <<<"$out" ||
  fail "the failure does not name secret-tool and what installs it: $out"
left=$(ours "$dir/without")
[ -z "$left" ] || fail "a start without secret-tool left running: $left"

"$root/scripts/dev-services" stop >/dev/null
left=$(ours)
[ -z "$left" ] || fail "left running: $left"

# Two runs side by side.
side_by_side_run first
side_by_side_run second
first=$(folder_of first) || fail "the first run could not start its services"
second=$(folder_of second) || fail "the second run could not start its services"
[ "$first" != "$second" ] || fail "both runs use $first"
answers "$first" || fail "the first run's services do not answer: $(ours "$first")"
answers "$second" || fail "the second run's services do not answer: $(ours "$second")"
end_run first "$first"
answers "$second" || fail "the first run's end stopped the second's services: $(ours "$second")"
end_run second "$second"

# The test services this suite runs with are still there.
if [ -n "$outer" ]; then
  XDG_RUNTIME_DIR=$outer pactl info >/dev/null 2>&1 || fail "the suite's sound server is gone"
fi
echo "PASS"
