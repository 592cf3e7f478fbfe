#!/usr/bin/env bash
# Builds the Windows media libraries (scripts/windows-deps.sh) and proves
# they work: the smoke test of tests/windows-deps, cross-built against each
# prefix and run with CTest under Wine.
#
#     scripts/windows-deps-test.sh [i686] [x86_64]     # default: both
#
# JOBS as for windows-deps.sh; the builds are in build/windows-deps/TARGET.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(x86_64 i686)

"$root/scripts/install-deps.sh"
export WINEPREFIX=${WINEPREFIX:-$root/build/wine}
for target in "${targets[@]}"; do
  # Appending: a log file behind standard error is not cut back to nothing.
  prefix=$("$root/scripts/windows-deps.sh" "$target" | tee -a /dev/stderr | tail -n 1)
  dir=$root/build/windows-deps/$target
  cmake -S "$root/tests/windows-deps" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$target.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DRY_WINDOWS_DEPS="$prefix" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -V | grep -E '^[0-9]+: |tests passed|tests failed'
done
