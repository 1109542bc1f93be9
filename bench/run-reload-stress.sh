#!/usr/bin/env bash
# Runs bench_reloadstress RUNS times (default 200), each a fresh process, and
# prints how many did not exit 0; their logs are kept in BUILD_DIR/reload-stress.
#   bench/run-reload-stress.sh [BUILD_DIR] [RUNS]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-200}

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$build" "$runs"
fi

cmake --build "$build" --target bench_reloadstress >/dev/null || exit 1
out="$build/reload-stress"
mkdir -p "$out"
clip="$out/hd_1080p50.mp4"
if [ ! -s "$clip" ]; then
  ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc2=size=1920x1080:rate=50:duration=10" \
    -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=10" -c:v libx264 -preset veryfast \
    -pix_fmt yuv420p -c:a aac -shortest -movflags +faststart "$out/tmp.mp4" && mv -f "$out/tmp.mp4" "$clip"
fi

# A copy, so that a rebuild during the runs does not change what runs.
cp -f "$build/bench/bench_reloadstress" "$out/bench_reloadstress"
failed=0
for i in $(seq 1 "$runs"); do
  log="$out/run_$i.log"
  QT_MEDIA_BACKEND=${QT_MEDIA_BACKEND:-ffmpeg} timeout 60 "$out/bench_reloadstress" "$clip" >"$log" 2>&1
  rc=$?
  if [ $rc -ne 0 ]; then
    failed=$((failed + 1))
    echo "run $i: exit $rc (see $log)"
  else
    rm -f "$log"
  fi
done
echo "reload stress: $failed of $runs run(s) failed"
