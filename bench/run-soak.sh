#!/usr/bin/env bash
# Soak of the real program: bench_soak drives bin/otvp for MINUTES (default
# 150) on a display and a sound server of its own (Xvfb on a free display
# number, PulseAudio with a null sink) and writes RSS, threads and open
# descriptors once a minute to OUT/soak.csv.
#   bench/run-soak.sh [BUILD_DIR] [MINUTES] [OUT]     (default OUT: BUILD_DIR/soak)
# The program's pid is on the second line of the output: a profiler can attach
# to it (heaptrack -p PID) for part of the run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
minutes=${2:-150}
out=${3:-$build/soak}
mkdir -p "$out"
out=$(cd "$out" && pwd)

cmake --build "$build" --target otvp bench_soak >/dev/null

media="$out/media"
mkdir -p "$media"
# clip NAME PATTERN FREQUENCY SECONDS: 1280x720p25 H.264 with a tone.
clip() {
  [ -s "$media/$1" ] && return 0
  ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "$2=size=1280x720:rate=25:duration=$4" \
    -f lavfi -i "sine=frequency=$3:sample_rate=48000:duration=$4" -c:v libx264 -preset veryfast \
    -pix_fmt yuv420p -g 50 -c:a aac -shortest -movflags +faststart "$media/tmp_$1"
  mv -f "$media/tmp_$1" "$media/$1"
}
clip clip1.mp4 testsrc2 440 14
clip clip2.mp4 smptehdbars 660 14
clip clip3.mp4 rgbtestsrc 880 14
clip pad.mp4 testsrc 1000 8
[ -s "$media/still.png" ] || ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi \
  -i "testsrc2=size=1280x720:rate=1" -frames:v 1 "$media/still.png"
[ -s "$media/tone.wav" ] || ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi \
  -i "sine=frequency=550:sample_rate=48000:duration=6" "$media/tone.wav"

# Copies, so that a rebuild during the soak does not change what runs.
cp -f "$build/bin/otvp" "$out/otvp"
cp -f "$build/bench/bench_soak" "$out/bench_soak"

xvfb_pid="" pulse_pid=""
cleanup() {
  for pid in $pulse_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

display=120
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"

export PULSE_RUNTIME_PATH="$out/pulse"
rm -rf "$PULSE_RUNTIME_PATH"
mkdir -p "$PULSE_RUNTIME_PATH"
pulseaudio --daemonize=no --exit-idle-time=-1 -n \
  --load="module-null-sink sink_name=otvp_soak" \
  --load="module-native-protocol-unix auth-anonymous=1" --log-target=stderr >"$out/pulse.log" 2>&1 &
pulse_pid=$!
for _ in $(seq 1 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

echo "soak: $minutes min on $DISPLAY, CSV $out/soak.csv"
rm -rf "$out/home"
"$out/bench_soak" --app "$out/otvp" --media "$media" --minutes "$minutes" --csv "$out/soak.csv" --work "$out/home"
