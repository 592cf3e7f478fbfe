#!/usr/bin/env bash
# The Windows builds, for 32-bit (i686) and 64-bit (x86-64) Windows, with
# Debian's mingw-w64, tested under Wine. For each target:
#   - builds the engine's media libraries for it from Debian's sources with
#     scripts/windows-deps.sh (once: later runs find them in its cache);
#   - builds the display and log libraries as DLLs, the test double and the
#     unit tests, and with the media libraries the engine as VEDAVizozu.dll,
#     ryplay.exe and the engine's tests under Wine (tests/windows), in
#     build/windows/TARGET/build, and runs them all with CTest under Wine;
#   - installs the Windows tree, build/windows/TARGET/tree (bin/, lib/,
#     include/, share/), and packs it into
#     build/windows/RYDisplay-VERSION-windows-TARGET.zip;
#   - builds the C example host (examples/c) against the installed tree
#     with the tree's CMake package and plays a stream through it under Wine,
#     on the tree's engine (or on the test double without one).
#
#     scripts/windows.sh [i686] [x86_64]     # default: both
#
# JOBS sets the parallel jobs (default: all cores). Wine's prefix is
# build/wine (made on first use, about 10 s) unless WINEPREFIX names another.
# RY_WINDOWS_ENGINE=0 leaves the engine out (no media libraries are built).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(i686 x86_64)

export WINEPREFIX=${WINEPREFIX:-$root/build/wine}
export WINEDEBUG=${WINEDEBUG:--all}
wine_run=$root/scripts/wine-run.sh

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Makes the prefix if needed: once, before the builds start test programs
# in parallel.
started=$(date +%s)
"$wine_run" cmd.exe /c exit 0
echo "=== Wine ready in $(($(date +%s) - started)) s ==="
# One Wine server for the whole step: the tests start many programs at once,
# and a program that starts while an idle server is ending fails to start.
# (A server already running for the prefix serves instead.)
wineserver -p 2>/dev/null || true
trap 'wineserver -k 2>/dev/null || true' EXIT

version=$(sed -n 's/^#define RY_DISPLAY_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
  "$root/include/RYDisplay.h" | paste -sd.)
stream=$root/build/windows/stream.h264
mkdir -p "$root/build/windows"
if [ ! -s "$stream" ]; then
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -frames:v 30 \
    -c:v libx264 -bf 0 -g 10 -pix_fmt yuv420p "$stream"
fi

for target in "${targets[@]}"; do
  toolchain=$root/cmake/mingw-$target.cmake
  [ -f "$toolchain" ] || { echo "no toolchain file for $target: $toolchain" >&2; exit 2; }
  dir=$root/build/windows/$target
  deps=
  if [ "${RY_WINDOWS_ENGINE:-1}" != 0 ]; then
    echo "=== windows $target media libraries ==="
    started=$(date +%s)
    deps=$("$root/scripts/windows-deps.sh" "$target" | tail -n 1)
    echo "$deps ($(($(date +%s) - started)) s)"
  fi
  echo "=== windows $target build ==="
  cmake -S "$root" -B "$dir/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRY_WERROR=ON -DRY_GTEST_SOURCE=/usr/src/googletest \
    -DRY_WINDOWS_DEPS="$deps" "${launcher[@]}" >/dev/null
  cmake --build "$dir/build" -j "$jobs"
  ctest --test-dir "$dir/build" --output-on-failure -j "$jobs" --timeout 600

  echo "=== windows $target tree ==="
  rm -rf "$dir/tree"
  cmake --install "$dir/build" --prefix "$dir/tree" --strip >/dev/null
  zip=$root/build/windows/RYDisplay-$version-windows-$target.zip
  rm -f "$zip"
  (cd "$dir/tree" && cmake -E tar cf "$zip" --format=zip bin lib include share)
  (cd "$dir/tree" && find . -type f | sort)

  echo "=== windows $target example host ==="
  cmake -S "$root/examples" -B "$dir/examples" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_PREFIX_PATH="$dir/tree" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
  cmake --build "$dir/examples" -j "$jobs" >/dev/null
  run=$dir/example-run
  rm -rf "$run"
  mkdir -p "$run"
  # The tree's DLLs beside the host: the engine's, or the test double as the
  # player, which shows no pictures, so that the host ends with 1 after it
  # fed every frame through the exports and took its snapshot.
  cp "$dir/examples/play_stream.exe" "$dir"/tree/bin/*.dll "$stream" "$run/"
  want_status=0 want_last="frames fed 30, pictures shown 30, snapshot written"
  if [ ! -f "$dir/tree/bin/VEDAVizozu.dll" ]; then
    cp "$dir/build/tests/rydisplay/double/lib/VEDAVizozu.dll" "$run/"
    want_status=1 want_last="frames fed 30, pictures shown 0, snapshot written"
  fi
  status=0
  output=$(cd "$run" && "$wine_run" play_stream.exe stream.h264 h264 shot.png) || status=$?
  last=$(printf '%s\n' "$output" | tr -d '\r' | tail -n 1)
  if [ "$status" -ne "$want_status" ] || [ "$last" != "$want_last" ]; then
    printf 'play_stream.exe under Wine: exit status %s, output:\n%s\n' "$status" "$output" >&2
    exit 1
  fi
  echo "play_stream.exe ($target): $last"
done
