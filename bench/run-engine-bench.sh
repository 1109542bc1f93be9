#!/usr/bin/env bash
# Measures the deck engine (bench_mediaengine) on the formats the tests use and
# on 10 s 1080p50 versions of the heavy ones, generated once into
# BUILD_DIR/bench-media/engine.
#   bench/run-engine-bench.sh [BUILD_DIR]        (default: ./build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
media="$build/bench-media/engine"
mkdir -p "$media"
cmake --build "$build" --target bench_mediaengine >/dev/null

hd() { # NAME PIXEL-FORMAT CODEC-ARGS...
  local name=$1 pixfmt=$2; shift 2
  [ -s "$media/$name" ] && return 0
  echo "generating $name" >&2
  ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "testsrc2=size=1920x1080:rate=50:duration=10" \
    -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=10" \
    -vf "setparams=colorspace=bt709:color_primaries=bt709:color_trc=bt709:range=tv,format=$pixfmt" \
    "$@" -shortest "$media/tmp_$name"
  mv -f "$media/tmp_$name" "$media/$name"
}
hd hd50_h264_8bit.mp4 yuv420p -c:v libx264 -preset veryfast -c:a aac
hd hd50_hevc_10bit.mp4 yuv420p10le -c:v libx265 -preset ultrafast -x265-params log-level=error -c:a aac
hd hd50_prores_422hq.mov yuv422p10le -c:v prores_ks -profile:v 3 -c:a pcm_s16le
hd hd50_dnxhr_hqx.mov yuv422p10le -c:v dnxhd -profile:v dnxhr_hqx -c:a pcm_s16le
hd hd50_xdcam_hd422.mxf yuv422p -c:v mpeg2video -b:v 50M -g 12 -c:a pcm_s24le -f mxf

echo "## test formats (320x180 and SD, 2 s at 25 fps; XDCAM 1080 at 25 fps)"
"$build/bench/bench_mediaengine" "$build/testmedia" 'fmt_*' 2>/dev/null
echo
echo "## 1080p50, 10 s"
"$build/bench/bench_mediaengine" "$media" 'hd50_*' 2>/dev/null
