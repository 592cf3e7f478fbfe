#!/usr/bin/env bash
# The demo: installs what is missing, builds, generates a short sample stream,
# plays it through libRYDisplay.so with the ryplay host tool, writes a
# snapshot PNG and prints a summary; then plays a record file made from the
# same pattern and writes a picture of it with RySnapshotFromFile. Headless by default; in a window when
# DISPLAY is set. Nothing it makes leaves build/demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/demo"
out="$build/output"

"$root/scripts/install-deps.sh"

echo "=== building ryplay and the libraries in $build ==="
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DRY_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target ryplay

mkdir -p "$out"
sample="$out/sample.h264"
snapshot="$out/snapshot.png"
trace="$out/library-trace.txt"
echo "=== generating $sample (5 s of a test pattern, H.264 at 25 fps) ==="
ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=25 -t 5 \
  -c:v libx264 -preset veryfast -x264-params repeat-headers=1:keyint=25 -pix_fmt yuv420p \
  "$sample"

play() {
  # The library writes its trace lines to standard output; keep them apart.
  "$build/bin/ryplay" --snapshot "$snapshot" --snapshot-at 60 "$@" "$sample" >"$trace"
}

echo "=== playing it through libRYDisplay.so ==="
rm -f "$snapshot"
status=0
if [ -n "${DISPLAY:-}" ]; then
  play --window || status=$?
  if [ "$status" -eq 3 ] && [ ! -s "$snapshot" ]; then
    echo "(the window could not be used; playing headless)"
    status=0
    play || status=$?
  fi
else
  play || status=$?
fi

recording="$out/recording.mkv"
echo "=== recording it while playing (ryplay --record), then probing the file ==="
rm -f "$recording"
if "$build/bin/ryplay" --fast --record "$recording" "$sample" >>"$trace"; then
  "$build/bin/ryplay" --probe "$recording" | tail -n 1
else
  status=3
fi

record="$out/record.mkv"
fromFile="$out/from-file.jpg"
echo "=== generating $record (4 s, H.265 with B-frames and AAC sound, Matroska) ==="
ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=25 \
  -f lavfi -i sine=frequency=440 -t 4 -c:v libx265 -preset veryfast \
  -x265-params log-level=error:keyint=25:bframes=2 -pix_fmt yuv420p -c:a aac "$record"
if [ "$status" -eq 0 ]; then
  echo "=== playing it as a record file at 2/1 (the library reads and paces it) ==="
  "$build/bin/ryplay" --file --speed 2/1 "$record" >>"$trace" || status=$?
fi
if [ "$status" -eq 0 ]; then
  echo "=== writing its picture at 2000 ms, 320 pixels wide, with RySnapshotFromFile ==="
  "$build/bin/ryplay" --snapshot-from-file "$fromFile" --offset 2000 --width 320 "$record" \
    >>"$trace" || status=$?
fi

# Sound both ways: the stream's sound out, and a talk capture to a WAV file.
# Without a sound card SDL's disk driver stands in: it writes the played
# sound to a raw file and reads the "microphone" from one.
with_sound="$out/sample-with-sound.mkv"
played="$out/sound-played.raw"
tone="$out/microphone-tone.raw"
talk="$out/talk.wav"
echo "=== generating $with_sound (the test pattern with a 440 Hz tone in G.711 A-law) ==="
ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=25 \
  -f lavfi -i sine=frequency=440:sample_rate=8000 -t 3 -c:v libx264 -preset veryfast -g 25 \
  -pix_fmt yuv420p -c:a pcm_alaw -ar 8000 -ac 1 "$with_sound"
if ls /dev/snd/pcmC* >/dev/null 2>&1 && [ -z "${RY_DEMO_DISK_AUDIO:-}" ]; then
  echo "=== playing it with sound, then 3 s of talk from the microphone ==="
  sound_env=()
else
  echo "=== no sound card: SDL's disk driver writes $played and reads $tone ==="
  ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=8000 -t 5 \
    -f s16le -ac 1 "$tone"
  sound_env=(SDL_AUDIODRIVER=disk "SDL_DISKAUDIOFILE=$played" "SDL_DISKAUDIOFILEIN=$tone")
fi
sound_status=0
env "${sound_env[@]}" "$build/bin/ryplay" --sound "$with_sound" >>"$trace" 2> >(grep -v '^CRITICAL' >&2) \
  || sound_status=$?
env "${sound_env[@]}" "$build/bin/ryplay" --talk 3 "$talk" >>"$trace" 2> >(grep -v '^CRITICAL' >&2) \
  || sound_status=$?
[ "$status" -eq 0 ] && status=$sound_status

echo "=== demo done (exit status $status) ==="
echo "sample stream:       $sample"
echo "snapshot:            $snapshot"
echo "recording:           $recording"
echo "record file:         $record"
echo "picture of the file: $fromFile"

echo "stream with sound:   $with_sound"
if [ ${#sound_env[@]} -gt 0 ]; then
  # 48000 frames of 4 bytes a second, to a tenth of a second.
  seconds=$(awk -v bytes="$(stat -c %s "$played")" 'BEGIN { printf "%.1f", bytes / 192000 }')
  echo "sound played:        $played (48 kHz stereo s16le, $seconds s)"
fi
echo "talk recording:      $talk"
echo "library trace lines: $trace ($(wc -l <"$trace") lines)"
exit "$status"
