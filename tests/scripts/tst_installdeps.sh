#!/usr/bin/env bash
# scripts/install-deps against a stand-in of apt on PATH: while apt installs, a line tells the step
# it is at once 10 seconds have passed without one, also within the same tenth of the installation
# (a slow machine stays that long in one tenth), and a failing apt's error shows with a failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
fakes=$(mktemp -d)
trap 'rm -rf "$fakes"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Nothing is installed; sudo runs what it is given; apt-get reports as APT::Status-Fd=2 makes it.
printf '#!/bin/sh\nexit 1\n' >"$fakes/dpkg-query"
printf '#!/bin/sh\nexec "$@"\n' >"$fakes/sudo"
cat >"$fakes/apt-get" <<'EOF'
#!/usr/bin/env bash
[ "$1" = update ] && { echo "Hit:1 http://deb.debian.org/debian bookworm InRelease"; exit 0; }
echo "Reading package lists..."
if [ "$FAKE_APT" = fails ]; then
  echo "E: Unable to locate package cmake" >&2
  exit 100
fi
printf '%s\n' "dlstatus:1:0.0000:Retrieving file 1 of 2" "dlstatus:2:50.0000:Retrieving file 2 of 2" \
  "pmstatus:dpkg-exec:0.0000:Running dpkg" "pmstatus:cmake:1.0000:Unpacking cmake (amd64)" >&2
# A step that takes long, as an unpack on a busy disk does: the next step, in the same tenth,
# comes after more than the quiet interval, and the one right after it does not show.
sleep 11
printf '%s\n' "pmstatus:cmake:2.0000:Setting up cmake (amd64)" "pmstatus:g++:3.0000:Unpacking g++ (amd64)" >&2
EOF
chmod +x "$fakes"/*

run() { FAKE_APT=$1 PATH="$fakes:$PATH" "$root/scripts/install-deps" --package 2>&1; }

out=$(run slow) || fail "install-deps failed: $out"
grep -qx 'install-deps: installing 0 % (Running dpkg)' <<<"$out" || fail "no line for the installation's start: $out"
grep -qx 'install-deps: installing 2 % (Setting up cmake (amd64))' <<<"$out" ||
  fail "no line for the step after 10 quiet seconds: $out"
! grep -q 'Unpacking' <<<"$out" || fail "a line for a step right after the last one, in its tenth: $out"
grep -qx 'install-deps: installed [0-9]* packages' <<<"$out" || fail "no closing line: $out"

status=0
out=$(run fails) || status=$?
[ "$status" -ne 0 ] || fail "a failing apt-get install ended with 0: $out"
grep -qx 'E: Unable to locate package cmake' <<<"$out" || fail "apt's error does not show: $out"
grep -q 'install-deps: apt-get install failed' <<<"$out" || fail "no failure line: $out"
echo PASS
