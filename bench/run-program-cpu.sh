#!/usr/bin/env bash
# What a program frame costs on air, for one or more builds side by side with
# mpv in the same run: 1080p50 H.264 with sound for 60 s (bench_deckcompare),
# 1080p50 H.264, UHD 2160p25 and ProRes 422 HQ 1080p50 through the program's
# full-screen 1920x1080 output window (bench_playout --output-window, which
# splits the CPU by thread), and the debug log's growth at steady 1080p50 play.
#   bench/run-program-cpu.sh BUILD_DIR [BUILD_DIR...]
# ROUNDS=N interleaves the builds and mpv N times (default 2). Each row notes
# the load average and the steal time over its run. Clips are generated once
# into the first build's bench-media/program-cpu.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [BUILD_DIR...]" >&2; exit 2; }
builds=()
for dir in "$@"; do builds+=("$(cd "$dir" && pwd)"); done
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "${builds[@]}"
fi
for build in "${builds[@]}"; do
  cmake --build "$build" --target bench_playout bench_deckcompare -j2 >/dev/null
done
media="${builds[0]}/bench-media/program-cpu"
log="$media/bench.log"
rounds=${ROUNDS:-2}
mkdir -p "$media"
: > "$log"

# Our own sound server, stopped (by its id) on exit.
pulse_dir=$(mktemp -d)
pulse_pid=""
cleanup() {
  if [ -n "$pulse_pid" ]; then kill "$pulse_pid" 2>/dev/null || true; wait "$pulse_pid" 2>/dev/null || true; fi
  rm -rf "$pulse_dir"
}
trap cleanup EXIT
PULSE_RUNTIME_PATH="$pulse_dir" pulseaudio --daemonize=no --exit-idle-time=-1 -n \
  --load="module-null-sink sink_name=bench_null rate=48000" \
  --load=module-native-protocol-unix --log-target=stderr >"$pulse_dir/pulse.log" 2>&1 &
pulse_pid=$!
export PULSE_RUNTIME_PATH="$pulse_dir" PULSE_SERVER="unix:$pulse_dir/native"
for _ in $(seq 1 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "PulseAudio did not start" >&2; exit 1; }

clip() { # NAME SIZE RATE SECONDS VIDEO-CODEC-ARGS...
  local name=$1 size=$2 rate=$3 duration=$4; shift 4
  [ -s "$media/$name" ] && return 0
  echo "generating $name" >&2
  ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "testsrc2=size=$size:rate=$rate:duration=$duration" \
    -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=$duration" -shortest "$@" "$media/tmp_$name"
  mv -f "$media/tmp_$name" "$media/$name"
}
h264=(-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 100 -c:a aac -b:a 128k -movflags +faststart)
clip hd50_60s.mp4 1920x1080 50 60 "${h264[@]}"
clip hd50_20s.mp4 1920x1080 50 20 "${h264[@]}"
clip uhd25_30s.mp4 3840x2160 25 30 "${h264[@]}"
clip hd50_prores_20s.mov 1920x1080 50 20 -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le -c:a pcm_s16le

# Load average and the machine's steal share (percent of all CPU time) over a command.
cpu_ticks() { awk '/^cpu / {t = 0; for (i = 2; i <= NF; i++) t += $i; print t, $9}' /proc/stat; }
measured() { # LABEL COMMAND...
  local label=$1; shift
  local before after load
  before=$(cpu_ticks)
  load=$(awk '{print $1}' /proc/loadavg)
  "$@" 2>>"$log" || echo "| $label | failed (see $log) |"
  after=$(cpu_ticks)
  echo "$before $after" | awk -v l="$label" -v a="$load" \
    '{ printf "load: %s: load average %s, steal %.3f %%\n", l, a, ($4 - $2) * 100 / ($3 - $1) }' >&2
}
mpv_row() { # CASE FILE SECONDS
  local name=$1 file=$2 seconds=$3 out
  out=$( { /usr/bin/time -f "CPU %U %S" mpv --no-config --vo=gpu --gpu-sw --fs --ao=pulse --length="$seconds" \
      --term-status-msg='Dropped: ${frame-drop-count}' "$file"; } 2>&1 | tr '\r' '\n')
  echo "$out" | awk -v n="$name" -v s="$seconds" '/^CPU/ {c = $2 + $3} /Dropped:/ {d = $2}
    END { printf "| mpv --vo=gpu --gpu-sw --fs | %s | %.2f cores | dropped %s |\n", n, c / s, d }'
}

for round in $(seq 1 "$rounds"); do
  echo "## round $round"
  for build in "${builds[@]}"; do
    echo "### $build"
    measured "deckcompare $build" "$build/bench/bench_deckcompare" --header play
    measured "deckcompare $build" "$build/bench/bench_deckcompare" --row play --clip "$media/hd50_60s.mp4" --frames 3000
    "$build/bench/bench_playout" --header
    for row in "hd50_20s.mp4 20" "uhd25_30s.mp4 30" "hd50_prores_20s.mov 20"; do
      set -- $row
      measured "playout $1 $build" env QT_MEDIA_BACKEND=ffmpeg "$build/bench/bench_playout" --clip "$media/$1" \
        --seconds "$2" --output-window
    done
    measured "debug log $build" env QT_MEDIA_BACKEND=ffmpeg "$build/bench/bench_playout" \
      --clip "$media/hd50_60s.mp4" --seconds 60 --output-window --debug-log
  done
  echo "### mpv"
  measured "mpv 60 s" mpv_row hd50_60s "$media/hd50_60s.mp4" 60
  measured "mpv 1080p50" mpv_row hd50_20s "$media/hd50_20s.mp4" 20
  measured "mpv UHD" mpv_row uhd25_30s "$media/uhd25_30s.mp4" 30
  measured "mpv ProRes" mpv_row hd50_prores_20s "$media/hd50_prores_20s.mov" 20
done
