#!/usr/bin/env bash
# Builds and runs the tests. Starts Xvfb when there is no display and a
# PulseAudio null sink when no sound server runs; stops what it started.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OTVP_BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh"

source "$root/scripts/null-sink.sh"

# No retries of the suite: a test that fails once is a finding.
ctest_cmd=(ctest --test-dir "$build" --output-on-failure --parallel "${OTVP_TEST_JOBS:-$(nproc)}" "$@")
rc=0
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" "${ctest_cmd[@]}" || rc=$?
else
  "${ctest_cmd[@]}" || rc=$?
fi
exit $rc
