#!/usr/bin/env bash
# Measures the program chain (crossfader, program thread, a plain presenting
# window or the program's full-screen output window) on generated clips under
# both media backends and prints one Markdown table, then the same 1080p50 clip
# in mpv (software GPU output, full screen) for comparison: its CPU and its
# "Dropped:" count.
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
  run "$backend" --clip "$media/h264_1080p25.mp4" --seconds "$seconds"
  for hz in 50 60; do
    run "$backend" --clip "$media/h264_1080p50.mp4" --seconds "$seconds" --refresh "$hz"
  done
  # The program's own output window, full screen.
  run "$backend" --clip "$media/h264_1080p50.mp4" --seconds "$seconds" --refresh 50 --output-window
  run "$backend" --clip "$media/h264_1080p50.mp4" --seconds "$seconds" --refresh 50 --monitor
  run "$backend" --clip "$media/h264_1080p50.mp4" --seconds "$seconds" --block-gui 2000
  run "$backend" --clip "$media/h264_2160p25.mp4" --seconds "$seconds"
  run "$backend" --crossfade "$media/xfade_a_1080p50.mp4" "$media/xfade_b_1080p50.mp4" --transition 2000
done

# The reference player on the same clip: CPU cores used and frames it dropped.
if ! command -v mpv >/dev/null; then
  echo "installing mpv for the comparison" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q mpv >>"$log" 2>&1 || true
fi
if command -v mpv >/dev/null; then
  echo
  echo "| player | clip | CPU (cores) | Dropped |"
  echo "|---|---|---:|---:|"
  out=$( { /usr/bin/time -f "CPU %U %S" mpv --vo=gpu --gpu-sw --fs --ao=null --length="$seconds" \
      --term-status-msg='Dropped: ${frame-drop-count}' "$media/h264_1080p50.mp4" ; } 2>&1 | tr '\r' '\n')
  cpu=$(echo "$out" | awk '/^CPU/ {print $2 + $3}' | tail -1)
  dropped=$(echo "$out" | grep -o 'Dropped: [0-9]*' | tail -1 | awk '{print $2}')
  awk -v c="$cpu" -v s="$seconds" -v d="${dropped:-?}" \
    'BEGIN { printf "| mpv --vo=gpu --gpu-sw --fs | h264_1080p50 | %.2f | %s |\n", c / s, d }'
fi
