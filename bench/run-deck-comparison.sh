#!/usr/bin/env bash
# The decks on our FFmpeg engine through the program chain beside the
# reference player (mpv --vo=gpu --gpu-sw) on the same clips in the same run.
# Prints one Markdown table per measurement.
#   bench/run-deck-comparison.sh [BUILD_DIR]        (default: ./build)
# ROUNDS=N repeats every row N times, the engine and mpv interleaved (default
# 1); REPORT_ONLY=1 prints the tables of the last run again without measuring.
# Runs under Xvfb unless a display is set, with a PulseAudio server of its own
# (a 48 kHz null sink), so nothing else is heard in its capture. Clips are
# generated once into BUILD_DIR/bench-media/compare.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$build"
fi

cmake --build "$build" --target bench_deckcompare bench_avoffset bench_joins >/dev/null
media="$build/bench-media/compare"
out="$media/results"
log="$media/bench.log"
rounds=${ROUNDS:-1}
mkdir -p "$media" "$out"
if [ -z "${REPORT_ONLY:-}" ]; then
  rm -f "$out"/*.rows "$out"/*.mpv.*
  : > "$log"
fi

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
  --load="module-remap-source master=bench_null.monitor source_name=bench_capture" \
  --load=module-native-protocol-unix --log-target=stderr >"$pulse_dir/pulse.log" 2>&1 &
pulse_pid=$!
export PULSE_RUNTIME_PATH="$pulse_dir" PULSE_SERVER="unix:$pulse_dir/native"
for _ in $(seq 1 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "PulseAudio did not start" >&2; exit 1; }
no_device="unix:$pulse_dir/none" # PULSE_SERVER for the rows without an audio device

generate() { # NAME FFMPEG-ARGS...
  local name=$1; shift
  [ -s "$media/$name" ] && return 0
  echo "generating $name" >&2
  ffmpeg -hide_banner -loglevel error -nostdin -y "$@" -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 100 \
    -c:a aac -b:a 128k -movflags +faststart "$media/tmp_$name"
  mv -f "$media/tmp_$name" "$media/$name"
}
hd() { # NAME SECONDS: 1080p50 test pattern with a 1 kHz tone
  generate "$1" -f lavfi -i "testsrc2=size=1920x1080:rate=50:duration=$2" \
    -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=$2" -shortest
}
hd hd50_60s.mp4 60
hd hd50_4s.mp4 4
hd hd50_1s.mp4 1
# Black, one white frame and a 100 ms 1 kHz beep from the same time: 1 s, then every 2 s.
generate flash_10s.mp4 \
  -f lavfi -i "color=c=black:size=1920x1080:rate=50:duration=10,drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='eq(mod(n\,100)\,50)'" \
  -f lavfi -i "aevalsrc='0.5*sin(2*PI*1000*t)*gte(t\,1)*lt(mod(t+1\,2)\,0.1)':sample_rate=48000:duration=10"
# The five entries of a playlist: 4 s each (200 frames), each its own colour, entry and frame number.
join_clips=()
for index in 1 2 3 4 5; do
  colour=$(echo "0x802020 0x208020 0x202080 0x808020 0x802080" | cut -d' ' -f$index)
  generate "join${index}.mp4" \
    -f lavfi -i "color=c=$colour:size=1920x1080:rate=50:duration=4,drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf:fontsize=160:fontcolor=white:x=(w-tw)/2:y=(h-th)/2:text='E$index %{frame_num}'" \
    -f lavfi -i "sine=frequency=$((400 + 100 * index)):sample_rate=48000:duration=4"
  join_clips+=("$media/join${index}.mp4")
done

deck="$build/bench/bench_deckcompare"
row() { # TABLE ENGINE COMMAND...: one row of ours, into the table's file
  local table=$1 engine=$2; shift 2
  local device=yes
  [ "$PULSE_SERVER" = "$no_device" ] && device=no
  echo "$table $engine audio device $device: load $(load)" >>"$out/load.rows"
  "$@" >>"$out/$table.rows" 2>>"$log" \
    || echo "| $engine | failed: ${*##*/} (see $log) |" >>"$out/$table.rows"
}
load() { awk '{print $1}' /proc/loadavg; }

# mpv on the same clips: its figures come from mpv-stats.lua, its CPU and
# peak memory from GNU time.
mpv_run() { # TABLE FILE... ; extra options in MPV_ARGS
  local table=$1; shift
  local stats="$media/mpv.stats"
  /usr/bin/time -o "$media/mpv.time" -f "%e %U %S %M" \
    mpv --no-config --vo=gpu --gpu-sw --fs --force-window=immediate --really-quiet ${MPV_ARGS:-} \
      --script="$here/mpv-stats.lua" "$@" 2>"$stats" >/dev/null || true
  grep MPVSTAT "$stats" >"$out/$table.mpv.$round" || true
  cat "$media/mpv.time" >>"$out/$table.mpv.$round"
}

[ -n "${REPORT_ONLY:-}" ] && rounds=0
for round in $(seq 1 "$rounds"); do
  echo "round $round, load $(load)" >&2
  echo "round $round: load $(load) at start" >>"$out/load.rows"
  engine=ffmpeg
  {
    # (a) cold: 20 clicks on a deck holding nothing; to the first present of the new source.
    row click "$engine" "$deck" --row click --clip "$media/hd50_4s.mp4" --runs 20
    # (a) cued: the next playlist entry waits prerolled; from the crossfader's cut to its first present.
    row cued "$engine" "$deck" --row cued --clip "$media/hd50_1s.mp4" --next "$media/hd50_4s.mp4" --runs 20
    # (b) (c) (e): 60 s of 1080p50; frames never presented, the end against the last frame, CPU, memory.
    row play "$engine" "$deck" --row play --clip "$media/hd50_60s.mp4" --frames 3000
    # (d) joins of the five-entry playlist, cut and 1 s crossfade.
    for transition in 0 1000; do
      "$build/bench/bench_joins" --frames 200 --transition "$transition" "${join_clips[@]}" \
        2>>"$log" | sed "s/^|/| $engine |/" >>"$out/joins.rows" || echo "| $engine | $transition | failed |" >>"$out/joins.rows"
    done
    # (f) heard (the sink's monitor) minus seen (the flash frame's present).
    row avsync "$engine" "$build/bench/bench_avoffset" --clip "$media/flash_10s.mp4" --flash-first 1000 --flash-every 2000
    # (g) no audio device: the same clips on the monotonic clock.
    PULSE_SERVER=$no_device row play "$engine" "$deck" --row play --clip "$media/hd50_60s.mp4" --frames 3000
    PULSE_SERVER=$no_device row play "$engine" "$deck" --row play --clip "$media/flash_10s.mp4" --frames 500
  }
  # The reference player, in the same round.
  clicks=(); for _ in $(seq 1 20); do clicks+=("$media/hd50_4s.mp4"); done
  MPV_ARGS="--ao=pulse --length=0.5" mpv_run click "${clicks[@]}"
  MPV_ARGS="--ao=pulse" mpv_run play "$media/hd50_60s.mp4"
  MPV_ARGS="--ao=pulse" mpv_run joins "${join_clips[@]}"
  MPV_ARGS="--ao=pulse" mpv_run avsync "$media/flash_10s.mp4"
  MPV_ARGS="--ao=null" mpv_run nodevice "$media/hd50_60s.mp4"
  echo "round $round: load $(load) at end" >>"$out/load.rows"
done

median_worst() { # values on stdin -> "median / worst"
  sort -g | awk '{v[NR]=$1} END {if (NR) printf "%.1f / %.1f", v[int((NR+1)/2)], v[NR]; else printf "-"}'
}
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p"; }
mpv_files() { ls "$out"/$1.mpv.* 2>/dev/null || true; }

echo "## Load average"; echo; cat "$out/load.rows"; echo
echo "## (a) Click to first presented frame, cold"; echo
"$deck" --header click; cat "$out/click.rows"
for f in $(mpv_files click); do
  printf '| mpv --vo=gpu --gpu-sw | yes | hd50_4s | %s | %s | start-file to playback-restart |\n' \
    "$(field first <"$f" | head -1)" "$(field first <"$f" | median_worst)"
done
echo; echo "## (a) Cued: cut into the prerolled entry"; echo
"$deck" --header cued; cat "$out/cued.rows"; echo
echo "## (b) (c) (e) 1080p50 over 60 s; (g) rows with audio device \"no\""; echo
"$deck" --header play; cat "$out/play.rows"
for kind in play nodevice; do
  for f in $(mpv_files $kind); do
    read -r wall user sys rss < <(tail -1 "$f")
    printf '| mpv --vo=gpu --gpu-sw (%s) | %s | hd50_60s | 3000 | - | - | dropped %s, decoder dropped %s | - | - | %s (end after duration from the first frame) | - | %.2f | %d |\n' \
      "$([ $kind = play ] && echo ao=pulse || echo ao=null)" "$([ $kind = play ] && echo yes || echo no)" \
      "$(field dropped <"$f")" "$(field decoder-dropped <"$f")" "$(field end <"$f")" \
      "$(echo "$user $sys $wall" | awk '{print ($1 + $2) / $3}')" "$((rss / 1024))"
  done
done
echo; echo "## (d) Joins of a five-entry playlist"; echo
"$build/bench/bench_joins" --header | sed 's/^| transition/| engine | transition/; s/^|---:|/|---|---:|/'
cat "$out/joins.rows"
for f in $(mpv_files joins); do
  printf '| mpv | 0 | end-file to the next first frame, each join (ms): %s | | | | dropped %s | |\n' \
    "$(field gap <"$f" | grep -v '^-$' | paste -sd' ')" "$(field dropped <"$f" | paste -sd' ')"
done
echo; echo "## (f) A/V offset"; echo
"$build/bench/bench_avoffset" --header; cat "$out/avsync.rows"
for f in $(mpv_files avsync); do
  printf '| mpv --vo=gpu --gpu-sw | yes | flash_10s | - | - | its avsync property, mean %s, worst %s | | | |\n' \
    "$(field av-mean <"$f")" "$(field av-worst <"$f")"
done
