#!/usr/bin/env bash
# Plays a generated stream with the C++ example host into its own window on
# a private Xvfb server.
# Usage: run_window_host.sh WINDOW_HOST
set -euo pipefail
host=$1
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display")
ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25 -frames:v 25 -c:v libx265 -x265-params log-level=none \
  -pix_fmt yuv420p "$work/stream.h265"
"$host" "$work/stream.h265" h265
