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

# Host reader: any file; the kinds the tool plays, cut short.
for f in gen_b.h264 gen.h265 gen.mp4 gen.mkv gen.ts; do head -c 6000 "$tmp/$f" > "$out/host_reader/$f"; done
head -c 3000 "$media/bear.h265" > "$out/host_reader/bear.h265"

# Display records: arbitrary bytes; a few starts that open a live stream or a record object.
printf '\x01\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x60' > "$out/display_records/live"
head -c 3000 /dev/urandom > "$out/display_records/random"
{ printf '\x05\x05\x05\x05\x01\x01'; head -c 4000 "$media/BA_MW_D.264"; } > "$out/display_records/frames"
du -sh "$out"
