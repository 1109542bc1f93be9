#!/usr/bin/env bash
# The start command builds the application target only; the test command builds everything.
# cmake, the package check and the program are stand-ins that record how they were called.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/fake" "$work/build/bin"
cat >"$work/fake/cmake" <<'SH'
#!/bin/sh
echo "$*" >>"$OTVP_FAKE_LOG"
SH
cat >"$work/fake/dpkg-query" <<'SH'
#!/bin/sh
echo "install ok installed"
SH
cat >"$work/build/bin/otvp" <<'SH'
#!/bin/sh
echo "otvp $*" >>"$OTVP_FAKE_LOG"
SH
chmod +x "$work/fake/cmake" "$work/fake/dpkg-query" "$work/build/bin/otvp"

export OTVP_FAKE_LOG="$work/calls.log"
export OTVP_BUILD_DIR="$work/build"
export PATH="$work/fake:$PATH"
export DISPLAY="${DISPLAY:-:fake}"

fail() { echo "FAIL: $*"; cat "$OTVP_FAKE_LOG"; exit 1; }

bash "$root/scripts/run-app.sh" --some-option
build_line=$(grep -- '--build' "$OTVP_FAKE_LOG" || true)
[ "$(echo "$build_line" | wc -l)" -eq 1 ] || fail "run-app.sh should build once"
echo "$build_line" | grep -q -- '--target otvp' || fail "run-app.sh builds more than the application: $build_line"
grep -q '^otvp --some-option$' "$OTVP_FAKE_LOG" || fail "run-app.sh did not start the program with its arguments"

: >"$OTVP_FAKE_LOG"
bash "$root/scripts/build.sh"
build_line=$(grep -- '--build' "$OTVP_FAKE_LOG" || true)
echo "$build_line" | grep -q -- '--target' && fail "build.sh alone must build every target: $build_line"
echo "PASS"
