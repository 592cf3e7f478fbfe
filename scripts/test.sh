#!/usr/bin/env bash
# The test command: installs what is missing, checks the formatting, then
# builds and runs every test three times: a plain build, an
# address+undefined sanitizer build and a thread sanitizer build; the
# display library's unit tests once more in a 32-bit build; the libraries,
# the engine and ryplay for 32- and 64-bit Windows with their tests under
# Wine; and each fuzz target for a while.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc)
"$root/scripts/check-format.sh"

run() {
  local name=$1
  shift
  local dir="$root/build/$name"
  echo "=== $name build ==="
  cmake -S "$root" -B "$dir" -DRY_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
}

run release -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The sanitizer builds run several times slower: one engine-wide budget of
# four decoder threads keeps their parallel tests from swamping the cores.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 RY_DECODER_THREADS=4 \
  run asan -DCMAKE_BUILD_TYPE=Debug -DRY_SANITIZER=address,undefined -DRY_BUILD_BENCHMARKS=OFF
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" RY_DECODER_THREADS=4 \
  run tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRY_SANITIZER=thread -DRY_BUILD_BENCHMARKS=OFF
# The display and log libraries at 32 bits, on the test double (no 32-bit
# media libraries needed), with GoogleTest built from Debian's sources.
CFLAGS=-m32 CXXFLAGS=-m32 \
  run m32 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRY_DISPLAY_ONLY=ON -DRY_GTEST_SOURCE=/usr/src/googletest
# The engine's media libraries for Windows, built once from Debian's sources
# into a cache, and their smoke test under Wine.
"$root/scripts/windows-deps-test.sh"
# The three libraries as Windows DLLs and ryplay.exe, 32 and 64 bits, with
# their tests and the C example host under Wine.
"$root/scripts/windows.sh"
# Each fuzz target for 20 seconds, in its own clang build.
"$root/scripts/fuzz.sh" 20
