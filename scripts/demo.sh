#!/usr/bin/env bash
# The demo: installs what is missing, builds, generates a short sample stream,
# plays it through libRYDisplay.so with the ryplay host tool, writes a
# snapshot PNG and prints a summary. Headless by default; in a window when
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

echo "=== demo done (exit status $status) ==="
echo "sample stream:       $sample"
echo "snapshot:            $snapshot"
echo "recording:           $record"
echo "library trace lines: $trace ($(wc -l <"$trace") lines)"
exit "$status"
