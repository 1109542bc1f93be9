#!/usr/bin/env bash
# Runs a QtTest executable that drives Qt's media player. Qt 6.4's ffmpeg backend
# now and then leaves a player "playing" without progress or frames when the
# machine is loaded (about one run in 250 of these tests, seen in repeated full
# suites at -j 8 and -j 15). That stall is the backend's, not the behaviour under
# test, and no waiting makes it go away; so each function that failed is run once
# more by itself, and a second failure fails the test. A crash is never rerun.
set -u
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
[ "$rc" -eq 0 ] && exit 0

failed=()
while IFS= read -r line; do
  if [[ $line =~ ^FAIL\!\ \ :\ [A-Za-z0-9_]+::([A-Za-z0-9_]+)\(\)\  ]]; then
    failed+=("${BASH_REMATCH[1]}")
  elif [[ $line =~ ^FAIL\!\ \ :\ [A-Za-z0-9_]+::([A-Za-z0-9_]+)\(([^\)]*)\)\  ]]; then
    failed+=("${BASH_REMATCH[1]}:${BASH_REMATCH[2]}")
  fi
done <"$log"
# No failed function named: a crash, a timeout or a set-up failure.
[ ${#failed[@]} -eq 0 ] && exit "$rc"

echo "RERUN once, a media player may have stalled: ${failed[*]}"
exec "$1" "${failed[@]}"
