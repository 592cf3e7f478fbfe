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

record="$out/recording.mkv"
echo "=== recording it while playing (ryplay --record), then probing the file ==="
rm -f "$record"
if "$build/bin/ryplay" --fast --record "$record" "$sample" >>"$trace"; then
  "$build/bin/ryplay" --probe "$record" | tail -n 1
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

echo "=== demo done (exit status $status) ==="
echo "sample stream:       $sample"
echo "snapshot:            $snapshot"
echo "recording:           $record"
echo "record file:         $record"
echo "picture of the file: $fromFile"
echo "library trace lines: $trace ($(wc -l <"$trace") lines)"
exit "$status"
