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

cmake --build "$build" --target bench_playout bench_joins >/dev/null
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

# joinclip INDEX COLOUR: 4 s of 1080p50 (200 frames), a colour of its own and
# its entry and frame number written on it, so every presented frame is known.
join_frames=200
joinclip() {
  local index=$1 colour=$2 name="join${1}_1080p50.mp4"
  [ -s "$media/$name" ] && return 0
  echo "generating $name" >&2
  ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "color=c=$colour:size=1920x1080:rate=50:duration=4,drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf:fontsize=160:fontcolor=white:x=(w-tw)/2:y=(h-th)/2:text='E$index %{frame_num}'" \
    -f lavfi -i "sine=frequency=$((400 + 100 * index)):sample_rate=48000:duration=4" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 100 -c:a aac -b:a 128k \
    -movflags +faststart "$media/tmp_$name"
  mv -f "$media/tmp_$name" "$media/$name"
}
join_clips=()
index=1
for colour in 0x802020 0x208020 0x202080 0x808020 0x802080; do
  joinclip $index $colour
  join_clips+=("$media/join${index}_1080p50.mp4")
  index=$((index + 1))
done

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

# Joins of a five-entry playlist, cut and 1 s crossfade, under the program's default backend.
echo
"$build/bench/bench_joins" --header
for transition in 0 1000; do
  QT_MEDIA_BACKEND=ffmpeg "$build/bench/bench_joins" --frames "$join_frames" --transition "$transition" \
    "${join_clips[@]}" 2>>"$log" || echo "| $transition | failed (see $log) |"
done
echo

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
