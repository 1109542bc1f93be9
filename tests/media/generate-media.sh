#!/usr/bin/env bash
# Generates the media the tests play into the folder given as $1.
# Existing files are kept, so a second run costs nothing.
set -euo pipefail
out=${1:?usage: generate-media.sh OUTDIR}
mkdir -p "$out"
cd "$out"

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

# make NAME ARGS...: writes NAME through a temporary file, so an interrupted run leaves no half file
make() {
  local name=$1; shift
  [ -s "$name" ] && return 0
  local tmp="tmp_${name}"
  ff "$@" "$tmp"
  mv -f "$tmp" "$name"
}

clip() { # NAME SECONDS [SIZE]
  local size=${3:-320x180}
  make "$1" -f lavfi -i "testsrc2=size=${size}:rate=25:duration=$2" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$2" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -b:a 96k -ac 2 \
    -shortest -movflags +faststart -f mp4
}

clip clip_2s.mp4 2
clip clip_3s.mp4 3
clip clip_6s.mp4 6
clip clip_10s.mp4 10
clip clip_25s.mp4 25
clip clip_60s.mp4 60 160x90

make solid_red_1s.mp4 -f lavfi -i "color=c=0xFF0000:size=320x180:rate=25:duration=1" \
  -f lavfi -i "anullsrc=r=48000:cl=stereo" -t 1 \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest -f mp4
make solid_blue_1s.mp4 -f lavfi -i "color=c=0x0000FF:size=320x180:rate=25:duration=1" \
  -f lavfi -i "anullsrc=r=48000:cl=stereo" -t 1 \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest -f mp4
make noaudio_2s.mp4 -f lavfi -i "testsrc2=size=320x180:rate=25:duration=2" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -an -f mp4
# A sine of amplitude 0.5 on both channels: -6.02 dBFS peak.
make tone_2s.mp4 -f lavfi -i "color=c=gray:size=320x180:rate=25:duration=2" \
  -f lavfi -i "aevalsrc=0.5*sin(2*PI*1000*t)|0.5*sin(2*PI*1000*t):s=48000:d=2" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 192k -shortest -f mp4
make prores_2s.mov -f lavfi -i "testsrc2=size=320x180:rate=25:duration=2" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=2" \
  -c:v prores_ks -profile:v 2 -c:a pcm_s16le -shortest -f mov
make still.jpg -f lavfi -i "testsrc2=size=640x360:rate=1" -frames:v 1 -f image2 -c:v mjpeg
make still.png -f lavfi -i "testsrc2=size=640x360:rate=1" -frames:v 1 -f image2 -c:v png
make tone.wav -f lavfi -i "aevalsrc=0.5*sin(2*PI*1000*t)|0.5*sin(2*PI*1000*t):s=48000:d=3" -c:a pcm_s16le -f wav
# Three channels with no channel layout: the decoder reports them unordered.
# A small picture track paces the player on a machine without a sound device.
make tone_3ch_nolayout.mkv -f lavfi -i "testsrc2=size=160x90:rate=25:duration=2" -f lavfi \
  -i "aevalsrc=0.5*sin(2*PI*1000*t)|0.5*sin(2*PI*1000*t)|0.5*sin(2*PI*1000*t):s=48000:d=2" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a pcm_s16le -shortest -f matroska
make tone.mp3 -f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=3" -c:a libmp3lame -b:a 128k -f mp3

# The same short clip in the containers a show brings; the content, not the name, makes each a video.
container() { # NAME FORMAT CODEC-ARGS... (codecs each container takes)
  local name=$1 format=$2; shift 2
  make "$name" -f lavfi -i "testsrc2=size=320x180:rate=25:duration=2" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=2" "$@" -shortest -f "$format"
}
container video_2s.mkv matroska -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac
container video_2s.mxf mxf -c:v mpeg2video -b:v 4M -pix_fmt yuv420p -c:a pcm_s16le
container video_2s.mov mov -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac
container video_2s.ts mpegts -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac
container video_2s.webm webm -c:v libvpx -deadline realtime -cpu-used 8 -b:v 1M -c:a libopus
container video_2s.avi avi -c:v mpeg4 -q:v 5 -c:a pcm_s16le
# Audio only, in containers that usually hold video.
make audio_only.mp4 -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=3" -c:a aac -f mp4
make audio_only.mkv -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=3" -c:a aac -f matroska
# Audio with cover art: the picture is a video stream of one attached picture.
make cover.png -f lavfi -i "testsrc2=size=300x300:rate=1" -frames:v 1 -f image2 -c:v png
make cover_art.mp3 -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" -i cover.png \
  -map 0:a -map 1:v -c:a libmp3lame -b:a 128k -c:v png -disposition:v attached_pic -id3v2_version 3 -f mp3
make cover_art.m4a -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=3" -i cover.png \
  -map 0:a -map 1:v -c:a aac -c:v png -disposition:v attached_pic -f ipod
# A Matroska file holding only a subtitle: no stream to play.
if [ ! -s subtitles_only.mkv ]; then
  printf '1\n00:00:00,000 --> 00:00:02,000\nOnly words\n' > tmp_words.srt
  make subtitles_only.mkv -i tmp_words.srt -c:s srt -f matroska
  rm -f tmp_words.srt
fi

# A clip whose middle is overwritten with garbage: audio (and video) packets that do not decode.
if [ ! -s audio_broken.mp4 ]; then
  rm -f tmp_broken_src.mp4
  make tmp_broken_src.mp4 -f lavfi -i "testsrc2=size=320x180:rate=25:duration=4" \
    -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=4" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -ac 2 -shortest -movflags +faststart -f mp4
  size=$(stat -c %s tmp_broken_src.mp4)
  head -c $((size / 3)) /dev/zero | tr '\0' '\125' |
    dd of=tmp_broken_src.mp4 bs=1 seek=$((size / 3)) conv=notrunc status=none
  mv -f tmp_broken_src.mp4 audio_broken.mp4
fi

# Three solid colours for crossfades; green's video starts 0.6 s after its sound,
# so a fade into it runs for a while before its first picture.
for c in red:FF0000 blue:0000FF; do
  make "solid_${c%%:*}_3s.mp4" -f lavfi -i "color=c=0x${c#*:}:size=320x180:rate=25:duration=3" \
    -f lavfi -i "anullsrc=r=48000:cl=stereo" -t 3 \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest -f mp4
done
# Red for 1.5 s, then blue: shows whether the picture moves on.
make red_then_blue_5s.mp4 -f lavfi -i "color=c=0xFF0000:size=320x180:rate=25:duration=1.5" \
  -f lavfi -i "color=c=0x0000FF:size=320x180:rate=25:duration=3.5" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=5" \
  -filter_complex "[0:v][1:v]concat=n=2:v=1:a=0[v]" -map "[v]" -map 2:a \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -ac 2 -shortest -f mp4
make solid_green_late_3s.mkv -itsoffset 0.6 -f lavfi -i "color=c=0x00FF00:size=320x180:rate=25:duration=2.4" \
  -f lavfi -i "anullsrc=r=48000:cl=stereo" -t 3 \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -f matroska

# colour NAME SIZE MATRIX RANGE CODEC PIXFMT TAGS...: colour bars encoded with the given
# matrix and range, and ffmpeg's own decode of its first frame as NAME.rgb (rgb24),
# converted with the matrix and range the player must pick for that file.
colour() {
  local name=$1 size=$2 matrix=$3 range=$4 codec=$5 pixfmt=$6; shift 6
  make "$name" -f lavfi -i "smptehdbars=size=${size}:rate=25:duration=1" \
    -vf "scale=out_color_matrix=${matrix}:out_range=${range}" -c:v "$codec" -pix_fmt "$pixfmt" "$@" -an -f matroska
  [ -s "$name.rgb" ] && return 0
  ff -i "$name" -frames:v 1 \
    -vf "scale=in_color_matrix=${matrix}:in_range=${range}:flags=accurate_rnd+full_chroma_int,format=rgb24" \
    -f rawvideo "tmp_$name.rgb"
  mv -f "tmp_$name.rgb" "$name.rgb"
}
x264=(-preset ultrafast -x264-params log-level=error)
colour colour_sd_untagged.mkv 640x360 bt601 tv libx264 yuv420p "${x264[@]}"
colour colour_hd_untagged.mkv 1280x720 bt709 tv libx264 yuv420p "${x264[@]}"
colour colour_sd_bt709.mkv 640x360 bt709 tv libx264 yuv420p "${x264[@]}" -colorspace bt709
colour colour_hd_bt601.mkv 1280x720 bt601 tv libx264 yuv420p "${x264[@]}" -colorspace smpte170m
colour colour_sd_bt2020.mkv 640x360 bt2020 tv libx264 yuv420p "${x264[@]}" -colorspace bt2020nc
colour colour_sd_full.mkv 640x360 bt601 pc libx264 yuv420p "${x264[@]}" -color_range pc
colour colour_sd_full_bt601.mkv 640x360 bt601 pc libx264 yuv420p "${x264[@]}" -colorspace smpte170m -color_range pc
colour colour_hd_full_bt709.mkv 1280x720 bt709 pc libx264 yuv420p "${x264[@]}" -colorspace bt709 -color_range pc
# HEVC Main10 decodes to 10-bit planar frames.
colour colour_hevc_main10.mkv 640x360 bt709 tv libx265 yuv420p10le -preset ultrafast \
  -x265-params log-level=error -colorspace bt709
# Animated GIF: frames arrive as 32-bit BGRA.
make anim.gif -f lavfi -i "smptebars=size=320x180:rate=10:duration=2" -f gif
[ -s anim.gif.rgb ] || { ff -i anim.gif -frames:v 1 -f rawvideo -pix_fmt rgb24 tmp_anim.rgb && mv -f tmp_anim.rgb anim.gif.rgb; }
# Only a subtitle stream: nothing to hear or see.
if [ ! -s subtitles_only.mkv ]; then
  printf '1\n00:00:00,000 --> 00:00:05,000\nOnly words.\n' > tmp_words.srt
  ff -i tmp_words.srt -c:s srt -f matroska tmp_subtitles_only.mkv
  mv -f tmp_subtitles_only.mkv subtitles_only.mkv
  rm -f tmp_words.srt
fi
# Sound files with a cover picture as their only "video".
make tone_cover.png -f lavfi -i "testsrc2=size=300x300:rate=1" -frames:v 1 -f image2 -c:v png
make tone_cover.mp3 -f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=3" -i tone_cover.png \
  -map 0:a -map 1:v -c:a libmp3lame -b:a 128k -c:v png -disposition:v attached_pic -id3v2_version 3 -f mp3
make tone_cover.m4a -f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=3" -i tone_cover.png \
  -map 0:a -map 1:v -c:a aac -b:a 128k -c:v png -disposition:v attached_pic -f ipod

[ -s picture_named_video.mp4 ] || cp still.jpg picture_named_video.mp4
[ -e empty.mp4 ] || : > empty.mp4
[ -s notes.txt ] || printf 'These are notes, not media.\n' > notes.txt

echo "test media ready in $out"

# Broadcast delivery formats, 2 s at 25 frames a second with a 440 Hz tone, each
# tagged with its colour space and range so a player can be checked for them.
tagged() { # NAME SIZE COLOUR-SPACE RANGE PIXEL-FORMAT ARGS... (codec and container)
  local name=$1 size=$2 space=$3 range=$4 pixfmt=$5; shift 5
  local primaries=$space trc=$space
  [ "$space" = bt470bg ] && trc=smpte170m
  make "$name" -f lavfi -i "testsrc2=size=${size}:rate=25:duration=2" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=2" \
    -vf "setparams=colorspace=${space}:color_primaries=${primaries}:color_trc=${trc}:range=${range},format=${pixfmt}" \
    "$@" -shortest
}
tagged fmt_h264_8bit.mp4 320x180 bt709 tv yuv420p -c:v libx264 -preset ultrafast -c:a aac -f mp4
tagged fmt_h264_10bit.mp4 320x180 bt709 tv yuv420p10le -c:v libx264 -preset ultrafast -c:a aac -f mp4
tagged fmt_hevc_8bit.mp4 320x180 bt709 tv yuv420p -c:v libx265 -preset ultrafast \
  -x265-params log-level=error -c:a aac -f mp4
tagged fmt_hevc_10bit.mp4 320x180 bt709 tv yuv420p10le -c:v libx265 -preset ultrafast \
  -x265-params log-level=error -c:a aac -f mp4
tagged fmt_prores_422hq.mov 320x180 bt709 tv yuv422p10le -c:v prores_ks -profile:v 3 -c:a pcm_s16le -f mov
tagged fmt_prores_4444.mov 320x180 bt709 tv yuva444p10le -c:v prores_ks -profile:v 4 -c:a pcm_s16le -f mov
tagged fmt_dnxhr_hqx.mov 320x180 bt709 tv yuv422p10le -c:v dnxhd -profile:v dnxhr_hqx -c:a pcm_s16le -f mov
tagged fmt_xdcam_hd422.mxf 1920x1080 bt709 tv yuv422p -c:v mpeg2video -b:v 50M -g 12 \
  -c:a pcm_s24le -f mxf
tagged fmt_vp9.webm 320x180 bt709 tv yuv420p -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 1M \
  -c:a libopus -f webm
tagged fmt_mjpeg.avi 320x180 bt470bg pc yuvj422p -c:v mjpeg -q:v 3 -c:a pcm_s16le -f avi
tagged fmt_sd_bt601.mp4 720x576 bt470bg tv yuv420p -c:v libx264 -preset ultrafast -c:a aac -f mp4
# Fields: 50 pictures a second woven into 25 interlaced frames, top field first.
make fmt_h264_interlaced.mp4 -f lavfi -i "testsrc2=size=720x576:rate=50:duration=2" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=2" \
  -vf "interlace=scan=tff,setparams=field_mode=tff:colorspace=bt709:color_primaries=bt709:color_trc=bt709:range=tv" \
  -c:v libx264 -preset ultrafast -flags +ildct+ilme -x264-params interlaced=1:tff=1 -pix_fmt yuv420p \
  -c:a aac -shortest -f mp4

# On-air colour clips: flat bars and patches in known RGB colours, wide enough
# that chroma subsampling leaves their middles untouched, over a strip in which
# a white box moves a quarter of its width a picture. Converted to each format
# with the matrix and range it is tagged with.
air_pattern() { # WIDTH HEIGHT RATE: a lavfi graph in planar RGB
  local w=$1 h=$2 rate=$3 d=2 g="" i=0 c
  local bw=$((w / 8)) bh=$((h * 2 / 3)) pw=$((w / 8 * 2)) ph=$((h / 6))
  local sh=$((h - bh - ph))
  for c in B4B4B4 B4B428 28B4B4 28B428 B428B4 B42828 2828B4 5A3C1E; do
    g+="color=c=0x$c:s=${bw}x${bh}:r=$rate:d=$d,format=gbrp[b$i];"; i=$((i + 1))
  done
  i=0
  for c in 181818 E8E8E8 DCA078 3C78C8; do
    g+="color=c=0x$c:s=${pw}x${ph}:r=$rate:d=$d,format=gbrp[p$i];"; i=$((i + 1))
  done
  g+="color=c=black:s=$((bw * 8))x${sh}:r=$rate:d=$d,format=gbrp[s];"
  g+="color=c=white:s=${bw}x${sh}:r=$rate:d=$d,format=gbrp[m];"
  g+="[s][m]overlay=x='mod(n*${bw}/4,W-w)':y=0:format=gbrp[strip];"
  g+="[b0][b1][b2][b3][b4][b5][b6][b7]hstack=8[bars];[p0][p1][p2][p3]hstack=4[patches];"
  echo "${g}[bars][patches][strip]vstack=3"
}
onair() { # NAME SIZE COLOUR-SPACE RANGE PIXEL-FORMAT EXTRA-FILTER ARGS... (codec and container)
  local name=$1 size=$2 space=$3 range=$4 pixfmt=$5 extra=$6; shift 6
  local matrix=$space primaries=$space trc=$space tags
  [ "$space" = bt470bg ] && trc=smpte170m
  [ "$space" = bt2020nc ] && matrix=bt2020 primaries=bt2020 trc=bt2020-10
  tags=",setparams=colorspace=${space}:color_primaries=${primaries}:color_trc=${trc}:range=${range}"
  # untagged-MATRIX: converted with MATRIX, the file says nothing of it.
  [ "${space#untagged-}" != "$space" ] && matrix=${space#untagged-} tags=""
  make "$name" -f lavfi -i "$(air_pattern "${size%x*}" "${size#*x}" 25)" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=2" \
    -vf "${extra}scale=out_color_matrix=${matrix}:out_range=${range}:flags=accurate_rnd+full_chroma_int,format=${pixfmt}${tags}" \
    "$@" -shortest
}
onair onair_h264_8bit.mp4 320x180 bt709 tv yuv420p "" -c:v libx264 -preset ultrafast -c:a aac -f mp4
onair onair_h264_10bit.mp4 320x180 bt709 tv yuv420p10le "" -c:v libx264 -preset ultrafast -c:a aac -f mp4
onair onair_hevc_8bit.mp4 320x180 bt709 tv yuv420p "" -c:v libx265 -preset ultrafast \
  -x265-params log-level=error -c:a aac -f mp4
onair onair_hevc_10bit.mp4 320x180 bt709 tv yuv420p10le "" -c:v libx265 -preset ultrafast \
  -x265-params log-level=error -c:a aac -f mp4
onair onair_prores_422hq.mov 320x180 bt709 tv yuv422p10le "" -c:v prores_ks -profile:v 3 -c:a pcm_s16le -f mov
# See-through in the lower half of the bars: the program stays opaque.
onair onair_prores_4444.mov 320x180 bt709 tv yuva444p10le \
  "format=gbrap,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(between(Y,H/3,2*H/3),96,255)'," \
  -c:v prores_ks -profile:v 4 -c:a pcm_s16le -f mov
onair onair_dnxhr_hqx.mov 320x180 bt709 tv yuv422p10le "" -c:v dnxhd -profile:v dnxhr_hqx -c:a pcm_s16le -f mov
onair onair_xdcam_hd422.mxf 1920x1080 bt709 tv yuv422p "" -c:v mpeg2video -b:v 50M -g 12 -c:a pcm_s24le -f mxf
onair onair_vp9.webm 320x180 bt709 tv yuv420p "" -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 1M \
  -c:a libopus -f webm
onair onair_mjpeg.avi 320x180 bt470bg pc yuvj422p "" -c:v mjpeg -q:v 2 -c:a pcm_s16le -f avi
onair onair_sd_bt601.mp4 720x576 bt470bg tv yuv420p "" -c:v libx264 -preset ultrafast -c:a aac -f mp4
# 50 pictures a second woven into 25 frames, top field first: the box is combed.
make onair_h264_interlaced.mp4 -f lavfi -i "$(air_pattern 720 576 50)" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=2" \
  -vf "scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+full_chroma_int,format=yuv420p,interlace=scan=tff,setparams=field_mode=tff:colorspace=bt709:color_primaries=bt709:color_trc=bt709:range=tv" \
  -c:v libx264 -preset ultrafast -flags +ildct+ilme -x264-params interlaced=1:tff=1 -c:a aac -shortest -f mp4
# Odd sizes: chroma planes of (w + 1) / 2 samples and padded lines.
onair onair_odd_422.mov 321x181 bt709 tv yuv422p10le "pad=321:181:0:0:color=0x5A3C1E," \
  -c:v prores_ks -profile:v 3 -c:a pcm_s16le -f mov
make onair_still.png -f lavfi -i "$(air_pattern 640 360 25)" -frames:v 1 -pix_fmt rgb24 -f image2 -c:v png
make onair_still.jpg -f lavfi -i "$(air_pattern 640 360 25)" -frames:v 1 \
  -vf "scale=out_color_matrix=bt470bg:out_range=pc:flags=accurate_rnd+full_chroma_int,format=yuvj420p" \
  -f image2 -c:v mjpeg -q:v 2
# The frame's own tags decide: full range H.264, BT.2020 HEVC, and untagged
# clips, which go by their height (BT.601 below 720 lines, BT.709 from there).
onair onair_h264_fullrange.mp4 320x180 bt709 pc yuv420p "" -c:v libx264 -preset ultrafast -c:a aac -f mp4
onair onair_hevc_bt2020.mp4 320x180 bt2020nc tv yuv420p10le "" -c:v libx265 -preset ultrafast \
  -x265-params log-level=error -c:a aac -f mp4
onair onair_untagged_sd.mp4 720x576 untagged-bt470bg tv yuv420p "" -c:v libx264 -preset ultrafast -c:a aac -f mp4
onair onair_untagged_hd.mp4 1280x720 untagged-bt709 tv yuv420p "" -c:v libx264 -preset ultrafast -c:a aac -f mp4

# What a thumbnail must show: ffmpeg's own RGB decode of the first frame at or after
# the middle of the clip, with the matrix and range the file is tagged with (untagged:
# BT.601 below 720 lines, BT.709 from there), as NAME.thumb.rgb (rgb24, native size).
thumbref() { # NAME SECONDS MATRIX RANGE
  local name=$1 at=$2 matrix=$3 range=$4
  [ -s "$name" ] && [ ! -s "$name.thumb.rgb" ] || return 0
  ff -i "$name" -an -vf "select='gte(t\,${at})',scale=in_color_matrix=${matrix}:in_range=${range}:flags=accurate_rnd+full_chroma_int,format=rgb24" \
    -frames:v 1 -f rawvideo "tmp_$name.thumb.rgb"
  mv -f "tmp_$name.thumb.rgb" "$name.thumb.rgb"
}
for name in fmt_h264_8bit.mp4 fmt_h264_10bit.mp4 fmt_hevc_8bit.mp4 fmt_hevc_10bit.mp4 \
  fmt_prores_422hq.mov fmt_prores_4444.mov fmt_dnxhr_hqx.mov fmt_xdcam_hd422.mxf fmt_vp9.webm \
  fmt_h264_interlaced.mp4; do
  thumbref "$name" 1 bt709 tv
done
thumbref fmt_mjpeg.avi 1 bt601 pc
thumbref fmt_sd_bt601.mp4 1 bt601 tv
thumbref video_2s.mkv 1 bt601 tv
thumbref colour_hd_untagged.mkv 0.5 bt709 tv
thumbref colour_sd_full.mkv 0.5 bt601 pc

# Sound running on 0.3 s past the last picture, as an AAC track often does.
make tail_audio_1s.mp4 -f lavfi -i "testsrc2=size=160x90:rate=25:duration=1" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=1.3" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -b:a 96k -ac 2 -f mp4

# H.264 with B-frames (pictures leave the decoder in another order than their
# packets) and a key frame each second.
make bframes_4s.mp4 -f lavfi -i "testsrc2=size=320x180:rate=25:duration=4" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=4" \
  -c:v libx264 -preset veryfast -bf 3 -g 25 -pix_fmt yuv420p -c:a aac -b:a 96k -ac 2 -f mp4

# Full HD with B-frames, packets larger than one read of the demuxer's buffer,
# and its index first, so that it also plays from a pipe.
make bframes_hd_1s.mp4 -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=1" \
  -c:v libx264 -preset veryfast -bf 3 -crf 8 -g 25 -pix_fmt yuv420p -movflags +faststart -f mp4
