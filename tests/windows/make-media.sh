#!/usr/bin/env bash
# The media the engine's tests under Wine play, made with this machine's
# ffmpeg command (which the Windows programs cannot start), with what a
# plain decode on Linux gives for them:
#   live.h264, live.h265   50 frames, 320x240 at 25 fps, a key frame with its
#                          parameter sets every 10, no B-frames (a camera)
#   *.bgr0.md5             per picture: the MD5 of its BGRX pixels, as the
#                          machine's ffmpeg converts them
#   bars.h264              four colour bars (red, green, blue, white) 320x120
#   chirp.alaw             3 s of a tone rising from 300 Hz by 300 Hz a second,
#                          G.711 A-law at 8 kHz
#   record.mkv             3 s of H.265 with B-frames and AAC sound
#
#     tests/windows/make-media.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
[ -f stamp ] && exit 0
encode() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
source=(-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 50 -pix_fmt yuv420p -preset veryfast)
encode "${source[@]}" -c:v libx264 -g 10 -keyint_min 10 -sc_threshold 0 -bf 0 \
  -x264-params repeat-headers=1 -f h264 live.h264
encode "${source[@]}" -c:v libx265 \
  -x265-params log-level=error:repeat-headers=1:bframes=0:keyint=10:min-keyint=10:scenecut=0:open-gop=0 \
  -f hevc live.h265
for stream in live.h264 live.h265; do
  ffmpeg -nostdin -v error -i "$stream" -pix_fmt bgr0 -f framemd5 - | grep -v '^#' |
    awk -F', *' '{print $6}' >"$stream.bgr0.md5"
done
encode -f lavfi -i "color=red:s=80x120:r=25,format=yuv420p[a];color=lime:s=80x120:r=25[b];color=blue:s=80x120:r=25[c];color=white:s=80x120:r=25[d];[a][b][c][d]hstack=4" \
  -frames:v 75 -pix_fmt yuv420p -c:v libx264 -g 25 -bf 0 -x264-params repeat-headers=1 -f h264 bars.h264
encode -f lavfi -i "aevalsrc=0.5*sin(2*PI*(300*t+150*t*t)):s=8000:d=3" -f alaw chirp.alaw
encode -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440 -t 3 \
  -c:v libx265 -preset veryfast -x265-params log-level=error:keyint=25:bframes=2 -pix_fmt yuv420p \
  -c:a aac record.mkv
touch stamp
