#!/usr/bin/env bash
# Builds and runs the tests. Starts Xvfb when there is no display and a
# PulseAudio null sink when no sound server runs; stops what it started.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OTVP_BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh"

pulse_pid=""
pulse_dir=""
cleanup() {
  if [ -n "$pulse_pid" ]; then kill "$pulse_pid" 2>/dev/null || true; wait "$pulse_pid" 2>/dev/null || true; fi
  if [ -n "$pulse_dir" ]; then rm -rf "$pulse_dir"; fi
}
trap cleanup EXIT

if ! pactl info >/dev/null 2>&1; then
  pulse_dir=$(mktemp -d)
  export PULSE_RUNTIME_PATH="$pulse_dir"
  pulseaudio --daemonize=no --exit-idle-time=-1 -n \
    --load="module-null-sink sink_name=otvp_null" \
    --load=module-native-protocol-unix --log-target=stderr >"$pulse_dir/pulse.log" 2>&1 &
  pulse_pid=$!
  for _ in $(seq 1 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl info >/dev/null 2>&1 || echo "warning: PulseAudio did not start; tests run without sound"
fi

# No retries of the suite: a test that fails once is a finding.
ctest_cmd=(ctest --test-dir "$build" --output-on-failure --parallel "${OTVP_TEST_JOBS:-$(nproc)}" "$@")
rc=0
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" "${ctest_cmd[@]}" || rc=$?
else
  "${ctest_cmd[@]}" || rc=$?
fi
exit $rc
