# Sourced by the test scripts: starts a PulseAudio null sink when no sound
# server answers, and stops it when the sourcing script exits.
pulse_pid=""
pulse_dir=""
stop_null_sink() {
  if [ -n "$pulse_pid" ]; then kill "$pulse_pid" 2>/dev/null || true; wait "$pulse_pid" 2>/dev/null || true; fi
  if [ -n "$pulse_dir" ]; then rm -rf "$pulse_dir"; fi
}
trap stop_null_sink EXIT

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
