#!/usr/bin/env bash
# A Windows host's window under Wine on a private Xvfb, read back from the X
# server as screenshots: the colour bars keep their shape (400x150 in the
# 400x400 client area, black bars above and below), the filled shape lies
# on the red bar; paused and made wide, then painted over by the host and
# refreshed, they show again at the new size; the part RyShowRect selects
# keeps its shape; and the host's program ends
# well after destroying its window while the stream played on.
#
#     window-shot.sh WINE_RUN HOST.exe MEDIA_DIR OUT_DIR
set -euo pipefail
wine_run=$1 host=$2 media=$3 out=$4
rm -rf "$out"
mkdir -p "$out"
# Wine's desktop takes its display from the first program of a Wine server:
# window runs have a prefix of their own (RY_WINE_X11_PREFIX), whose server
# is ended after them, so that the next run starts one on its own display.
export WINEPREFIX=${RY_WINE_X11_PREFIX:?}

source "$(dirname "$0")/private-x.sh"
host_pid= xvfb=
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
start_private_x "$out/xvfb.log"

DISPLAY=":$display" "$wine_run" "$host" "$media/bars.h264" "$out" >"$out/host.log" 2>&1 &
host_pid=$!

# Waits for the host's ready.N, takes the screen into screen.N.rgb (and
# .png) and reads the client area's place and size into left top width
# height.
shoot() {
  local phase=$1
  for _ in $(seq 600); do
    [ -e "$out/ready.$phase" ] && break
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -e "$out/ready.$phase" ]; then
    echo "the host never got to step $phase:" >&2
    cat "$out/host.log" >&2
    exit 1
  fi
  read -r left top width height < <(tr -d '\r' <"$out/ready.$phase")
  screen=$out/screen.$phase.rgb
  ffmpeg -nostdin -v error -y -f x11grab -video_size 640x480 -i ":$display" -frames:v 1 \
    -f rawvideo -pix_fmt rgb24 "$screen"
  ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt rgb24 -video_size 640x480 -i "$screen" \
    "$out/screen.$phase.png"
  touch "$out/shot.$phase"
}

# The colour at a point of the client area, as R G B.
pixel() {
  od -An -tu1 -v -j $((((top + $2) * 640 + left + $1) * 3)) -N3 "$screen"
}
fails=0
expect() {
  local name=$1 x=$2 y=$3 r=$4 g=$5 b=$6 got
  read -r -a got <<<"$(pixel "$x" "$y")"
  for i in 0 1 2; do
    local want=$r
    [ "$i" -eq 1 ] && want=$g
    [ "$i" -eq 2 ] && want=$b
    local d=$((got[i] - want))
    if [ "${d#-}" -gt 40 ]; then
      echo "$name at $x,$y: ${got[*]}, expected about $r $g $b ($screen)" >&2
      fails=$((fails + 1))
      return
    fi
  done
}

# A square window: the 320x120 bars at 400x150, 125 rows of background
# above and below.
shoot 1
[ "$width" -eq 400 ] && [ "$height" -eq 400 ] || { echo "client area ${width}x$height" >&2; exit 1; }
expect "background above" 200 60 0 0 0
expect "background below" 200 340 0 0 0
expect "picture's top row" 150 128 0 255 0
expect "picture's bottom row" 250 272 0 0 255
expect "red bar" 50 250 255 0 0
expect "green bar" 150 250 0 255 0
expect "blue bar" 250 250 0 0 255
expect "white bar" 350 250 255 255 255
expect "shape" 50 175 255 255 0

# Paused, made 600x200, painted black by the host and refreshed: the bars
# at 533x200 from column 33, background left and right.
shoot 2
[ "$width" -eq 600 ] && [ "$height" -eq 200 ] || { echo "client area ${width}x$height" >&2; exit 1; }
expect "background left" 12 100 0 0 0
expect "background right" 588 100 0 0 0
expect "red bar" 80 180 255 0 0
expect "green bar" 233 100 0 255 0
expect "blue bar" 366 100 0 0 255
expect "white bar" 500 100 255 255 255
expect "shape" 100 66 255 255 0

# Playing again with the right half shown (RyShowRect): the blue and white
# bars, 160x120, at 267x200 from column 167.
shoot 3
expect "background left" 12 100 0 0 0
expect "background right" 588 100 0 0 0
expect "the part's left edge, blue" 175 100 0 0 255
expect "blue bar" 230 100 0 0 255
expect "white bar" 370 100 255 255 255

status=0
wait "$host_pid" || status=$?
host_pid=
cat "$out/host.log"
[ "$status" -eq 0 ] || { echo "the host ended with $status" >&2; exit 1; }
[ "$fails" -eq 0 ] || exit 1
echo "window under Wine: bars and shape in place, kept at a new size and refreshed, a part shown"
