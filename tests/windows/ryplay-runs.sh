#!/usr/bin/env bash
# ryplay.exe under Wine through RYDisplay.dll and the engine's DLL: H.264 and
# H.265 streams headless and into its own window on a private Xvfb (also
# dewarped, with a text shape), records
# into .ts, .mkv and .mp4 that the machine's own ffprobe reads whole,
# snapshots, a record file played with its sound on SDL's disk driver, and
# talk captured from the disk driver's microphone.
#
#     ryplay-runs.sh WINE_RUN RYPLAY.exe MEDIA_DIR OUT_DIR
set -euo pipefail
wine_run=$1 ryplay=$2 media=$3 out=$4
rm -rf "$out"
mkdir -p "$out"
fails=0
fail() {
  echo "FAILED: $*" >&2
  fails=$((fails + 1))
}

# Runs ryplay.exe; its standard error (the summary last) in $out/NAME.log.
run() {
  local name=$1
  shift
  local status=0
  "$wine_run" "$ryplay" "$@" >"$out/$name.out" 2>"$out/$name.log" || status=$?
  tr -d '\r' <"$out/$name.log" >"$out/$name.txt"
  if [ "$status" -ne 0 ]; then
    fail "$name: ryplay.exe $* ended with $status"
    cat "$out/$name.txt" >&2
    return 1
  fi
  echo "$name: $(tail -n 1 "$out/$name.txt")"
}
expect_line() {
  grep -q -- "$2" "$out/$1.txt" || { fail "$1: no line '$2'"; cat "$out/$1.txt" >&2; }
}
frames_of() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 "$1" 2>/dev/null | head -n 1 || true
}
size_of() {
  ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$1" 2>/dev/null || true
}

for coder in h264 h265; do
  run "$coder-headless" --fast "$media/live.$coder" --snapshot "$out/$coder.png" &&
    expect_line "$coder-headless" "pictures shown 50,"
  [ "$(size_of "$out/$coder.png")" = "320,240" ] || fail "$coder snapshot: $(size_of "$out/$coder.png")"
done

for container in ts mkv mp4; do
  run "record-$container" --fast "$media/live.h264" --record "$out/record.$container" &&
    expect_line "record-$container" "record written to"
  # Read back by the Linux side: every frame of the stream.
  got=$(frames_of "$out/record.$container")
  [ "$got" = 50 ] || fail "record.$container: $got frames for ffprobe, 50 fed"
done

# The window: ryplay's own, on a private X server. Wine's desktop takes its
# display from the first program of a Wine server: the window runs have a
# prefix of their own (RY_WINE_X11_PREFIX), whose server is ended after them.
export WINEPREFIX=${RY_WINE_X11_PREFIX:?}
source "$(dirname "$0")/private-x.sh"
xvfb=
trap 'wineserver -k 2>/dev/null || true; [ -n "$xvfb" ] && kill $xvfb 2>/dev/null || true' EXIT
start_private_x "$out/xvfb.log"
for coder in h264 h265; do
  DISPLAY=":$display" run "$coder-window" --window "$media/live.$coder" &&
    expect_line "$coder-window" "pictures shown 50,"
  grep -q "headless" "$out/$coder-window.txt" && fail "$coder-window played headless"
done
# Dewarped views and a text shape (cairo with Windows' fonts) in the window.
DISPLAY=":$display" run fisheye-window --window --fast --fisheye quad --shape label \
  "$media/live.h264" && expect_line fisheye-window "pictures shown 50,"
wineserver -k 2>/dev/null || true
kill "$xvfb" 2>/dev/null || true
trap - EXIT
unset WINEPREFIX

# A record file with its sound, on SDL's disk driver.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/sound.raw" \
  run file-sound --file --sound "$media/record.mkv" --snapshot "$out/file.jpg" &&
  expect_line file-sound "pictures shown 75,"
[ "$(size_of "$out/file.jpg")" = "320,240" ] || fail "file snapshot: $(size_of "$out/file.jpg")"
# 3 s of a 440 Hz sine at 48 kHz stereo 16-bit: over a second of it loud.
loud=$(od -An -td2 -v -w4 "$out/sound.raw" 2>/dev/null | awk '$1 > 1000 || $1 < -1000 {n++} END {print n + 0}')
[ "$loud" -gt 48000 ] || fail "sound: $loud loud frames in $out/sound.raw"

# Talk capture: SDL's disk driver reads a 440 Hz tone as the microphone; the
# WAV holds about the seconds asked, loud.
ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=8000 -t 5 -f s16le -ac 1 \
  "$out/tone.raw"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$out/talk-played.raw" SDL_DISKAUDIOFILEIN="$out/tone.raw" \
  run talk --talk 2 "$out/talk.wav" && expect_line talk "s of sound written to"
talk_loud=$(ffmpeg -nostdin -v error -i "$out/talk.wav" -f s16le -ac 1 -ar 8000 - 2>/dev/null |
  od -An -td2 -v -w2 | awk '$1 > 1000 || $1 < -1000 {n++} END {print n + 0}')
[ "$talk_loud" -gt 8000 ] || fail "talk: $talk_loud loud samples in $out/talk.wav"

run from-file "$media/record.mkv" --snapshot-from-file "$out/from-file.png" --offset 2000 --width 160 ||
  true
[ "$(size_of "$out/from-file.png")" = "160,120" ] || fail "snapshot from file: $(size_of "$out/from-file.png")"

[ "$fails" -eq 0 ] || exit 1
echo "ryplay.exe under Wine: every run as expected"
