#!/usr/bin/env bash
# Writes the committed seed corpora: the first kilobytes of the real streams
# (MEDIA, default ../shared/media beside the checkout) and of small streams
# made with the ffmpeg command, in each target's input form.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
media=${1:-$here/../../../shared/media}
out=$here/corpus
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rm -rf "$out"
mkdir -p "$out/engine_frames" "$out/display_records" "$out/host_reader"

gen() {  # name, encoder options
  ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 12 \
    -pix_fmt yuv420p $2 "$tmp/$1"
}
gen gen_b.h264 "-c:v libx264 -preset veryfast -g 6 -bf 2"
gen gen.h265 "-c:v libx265 -preset veryfast -x265-params log-level=none:keyint=6"
gen gen.mp4 "-c:v libx264 -preset veryfast -g 6 -movflags +faststart"
gen gen.mkv "-c:v libx265 -preset veryfast -x265-params log-level=none:keyint=6"
gen gen.ts "-c:v libx264 -preset veryfast -g 6 -bf 2"

# Engine frames: 8 control bytes (coder, mode, events), then the stream's start.
engine_seed() {  # name, control bytes (hex), file, bytes
  { printf '%b' "$2"; head -c "$4" "$3"; } > "$out/engine_frames/$1"
}
engine_seed h264_real '\x00\x00\x00\x00\x00\x00\x00\x00' "$media/test-25fps.h264" 6000
engine_seed h264_bframes '\x02\x00\x00\x00\x00\x00\x00\x00' "$media/64x64-I-P-B-P.h264" 4000
engine_seed h264_baseline '\x04\x19\x2b\x00\x00\x00\x00\x00' "$media/BA_MW_D.264" 5000
engine_seed h265_real '\x01\x00\x00\x00\x00\x00\x00\x00' "$media/test-25fps.h265" 6000
engine_seed h265_bear '\x03\x21\x14\x00\x00\x00\x00\x00' "$media/bear.h265" 6000
engine_seed h264_gen '\x00\x11\x1a\x26\x00\x00\x00\x00' "$tmp/gen_b.h264" 5000
engine_seed h265_gen '\x01\x12\x2f\x00\x00\x00\x00\x00' "$tmp/gen.h265" 5000

# Key frames written bit by bit, as no encoder makes them: an H.265 SPS with
# the range extension's Rice adaptation and a PPS with wavefronts whose slice
# has no entry points (libavcodec's slice threads crash on it), and an H.264
# SPS that claims 16384x8192 (beyond the picture size bound).
printf '%b' '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x40\x01\x0c\x01\xff\xff\x01\x60\x00\x00\x03\x00\x90\x00\x00\x03\x00\x00\x03\x00\x5d\x97\x02\x40\x00\x00\x00\x01\x42\x01\x01\x01\x60\x00\x00\x03\x00\x90\x00\x00\x03\x00\x00\x03\x00\x5d\xa0\x10\x20\x20\x59\x65\xe4\x93\x08\x60\x00\x50\x00\x00\x00\x01\x44\x01\xc0\x71\x82\x12\x00\x00\x00\x01\x26\x01\xaf\x80\x03\x1c\xe5\x6c\x88\x7e\xb7\x52\xba\x32\x2c\x9f\x33\x3b\x43\xb1\xbe\x3c\x82\xc8\xa8\x88\x09\x11\x0e\x9f\xfc\xbe\xd4\x4c\x16\x4f\x45\xde\xca\x75\x15\xb3\x8a\x2d\xa6\x6e\x62\x14\x6b\x7c\x75\xa0\xa7\x4b\x5a\xcc\x5d\xc4\x1f\x59\xfd\xfe\x8a\x9f\xbc\xc5\xb1\xd7\xfe\xae\x1a\x8d\xe7\xed\xfc\x08\x2f\xb3\xc7\xc5\x4d\xc1\x6a\xf5\xc3\x79\x43\x3f\xa0\x23\xc5\x40\x24\xf0\xc5\xc9\x86\x67\x30\xc8\x9f\xa0\x0f\xcd' \
  > "$out/engine_frames/h265_rice_wavefronts"
printf '%b' '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x67\x42\x00\x33\xda\x00\x10\x00\x01\x00\x64\x00\x00\x00\x01\x68\xce\x3c\x80\x00\x00\x00\x01\x65\x88\x84\xa9\x24\x92\x49\x24\x92\x49\x24\x92\x49\x24\x92\x49\x24\x92\x49\x24\x92\x49\x24\x92\x49\x24\x92\x49\x24\x92\x49\x24\x92\x49\x24\x92\x49\x24\x92\x49\x24\x92\x49\x24\x92\x49\x24\x92\x49\x24\x92\x49\x24\x92\x49\x24\x92\x49\x24\x92\x49\x24\x92\x48' \
  > "$out/engine_frames/h264_oversized"

# Host reader: any file; the kinds the tool plays, cut short.
for f in gen_b.h264 gen.h265 gen.mp4 gen.mkv gen.ts; do head -c 6000 "$tmp/$f" > "$out/host_reader/$f"; done
head -c 3000 "$media/bear.h265" > "$out/host_reader/bear.h265"

# Display records: arbitrary bytes; a few starts that open a live stream or a record object.
printf '\x01\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x60' > "$out/display_records/live"
head -c 3000 /dev/urandom > "$out/display_records/random"
{ printf '\x05\x05\x05\x05\x01\x01'; head -c 4000 "$media/BA_MW_D.264"; } > "$out/display_records/frames"
du -sh "$out"
