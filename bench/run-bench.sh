#!/usr/bin/env bash
# Measures the program chain (crossfader, GPU output, a presenting window) on
# generated clips under both media backends and prints one Markdown table.
#   bench/run-bench.sh [BUILD_DIR]        (default: ./build)
# Runs under Xvfb unless a display is set. BENCH_SECONDS sets how long each
# clip plays (default 12). Clips are generated once into BUILD_DIR/bench-media.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$build"
fi

cmake --build "$build" --target bench_playout >/dev/null
bench="$build/bench/bench_playout"
media="$build/bench-media"
log="$build/bench-media/bench.log"
seconds=${BENCH_SECONDS:-12}
mkdir -p "$media"
: > "$log"

# clip NAME SIZE RATE SECONDS PATTERN: H.264 (High, yuv420p) with a 1 kHz tone.
clip() {
  local name=$1 size=$2 rate=$3 duration=$4 pattern=$5
  [ -s "$media/$name" ] && return 0
  echo "generating $name" >&2
  ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "$pattern=size=$size:rate=$rate:duration=$duration" \
    -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=$duration" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g $((rate * 2)) -c:a aac -b:a 128k -shortest \
    -movflags +faststart "$media/tmp_$name"
  mv -f "$media/tmp_$name" "$media/$name"
}

clip h264_1080p25.mp4 1920x1080 25 20 testsrc2
clip h264_1080p50.mp4 1920x1080 50 20 testsrc2
clip h264_2160p25.mp4 3840x2160 25 20 testsrc2
clip xfade_a_1080p50.mp4 1920x1080 50 6 testsrc2
clip xfade_b_1080p50.mp4 1920x1080 50 8 testsrc

run() { # BACKEND ARGS...
  local backend=$1; shift
  QT_MEDIA_BACKEND=$backend "$bench" "$@" 2>>"$log" || echo "| $backend | failed: $* (see $log) |"
}

"$bench" --header
for backend in ffmpeg gstreamer; do
  for name in h264_1080p25 h264_1080p50 h264_2160p25; do
    run "$backend" --clip "$media/$name.mp4" --seconds "$seconds"
  done
  run "$backend" --crossfade "$media/xfade_a_1080p50.mp4" "$media/xfade_b_1080p50.mp4" --transition 2000
done
# llvmpipe rasterising on the GUI thread alone: what the software GPU costs per frame.
LP_NUM_THREADS=0 run ffmpeg --clip "$media/h264_1080p25.mp4" --seconds "$seconds"
