#!/usr/bin/env bash
# Installs the build into a temporary prefix, builds the C example host
# against it twice, once with pkg-config and once with find_package, from a
# copy of its sources, and plays a generated stream with each build; builds
# the C++ window host with the README's pkg-config line and a run path, and
# plays a stream with it into a window of a private Xvfb server.
# Usage: consume_installed.sh BUILD_DIR EXAMPLES_DIR
set -euo pipefail
build=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
cp -r "$examples" "$work/src"
ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25 -frames:v 30 -c:v libx264 -bf 0 -g 10 \
  -pix_fmt yuv420p "$work/stream.h264"

# With pkg-config.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
flags=$(pkg-config --cflags --libs RYDisplay)
case "$flags" in *"$build"*|*"$(dirname "$examples")"*) echo "pkg-config names the build or source tree: $flags"; exit 1;; esac
cc -std=c11 -o "$work/pc_host" "$work/src/c/play_stream.c" $flags
LD_LIBRARY_PATH=$prefix/lib "$work/pc_host" "$work/stream.h264" h264 "$work/pc.png"
test -s "$work/pc.png"

# The C++ window host, as the README builds it outside the system's
# folders: the run path names the prefix, so no LD_LIBRARY_PATH is needed.
c++ -std=c++20 "$work/src/cpp/window_host.cpp" $(pkg-config --cflags --libs RYDisplay x11) \
  -Wl,-rpath,"$(pkg-config --variable=libdir RYDisplay)" -o "$work/window_host"
env -u LD_LIBRARY_PATH "$(dirname "$0")/run_window_host.sh" "$work/window_host"

# With find_package.
cmake -S "$work/src" -B "$work/cm" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/cm" --target play_stream >/dev/null
# Whole outputs first: grep -q ending a pipe early would fail it under pipefail.
runpath=$(readelf -d "$work/cm/play_stream" | grep -E 'R(UN)?PATH' || true)
case "$runpath" in *"$prefix"*) ;; *) echo "find_package host runs from outside the prefix: $runpath"; exit 1;; esac
"$work/cm/play_stream" "$work/stream.h264" h264 "$work/cm.png"
test -s "$work/cm.png"

# The installed libraries are those the hosts loaded.
loaded=$(LD_LIBRARY_PATH=$prefix/lib ldd "$work/pc_host")
case "$loaded" in *"$prefix/lib/libRYDisplay.so"*) ;; *) echo "pc_host loads another libRYDisplay.so"; exit 1;; esac
loaded=$(env -u LD_LIBRARY_PATH ldd "$work/window_host" | awk '$1 == "libRYDisplay.so" {print $3}')
if [ "$(realpath -m "$loaded")" != "$(realpath "$prefix/lib/libRYDisplay.so")" ]; then
  echo "window_host loads another libRYDisplay.so: $loaded"; exit 1
fi
needed=$(ldd "$prefix/lib/libRYDisplay.so")
case "$needed" in *"$prefix/lib/libVEDAVizozu.so"*) ;; *) echo "libRYDisplay.so loads another player"; exit 1;; esac
echo "consumed the installed tree with pkg-config and find_package; the window host built with pkg-config"
