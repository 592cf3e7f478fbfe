#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each for
# SECONDS (default 600), starting from its committed seed corpus:
#   ./scripts/fuzz.sh [SECONDS] [TARGET...]
# Targets: engine_frames display_records host_reader (default: all three).
# New inputs collect in build/fuzz/work/TARGET, findings in build/fuzz/artifacts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(engine_frames display_records host_reader)
dir="$root/build/fuzz"

cmake -S "$root" -B "$dir" -DRY_WERROR=ON -DRY_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DBUILD_TESTING=OFF -DRY_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

mkdir -p "$dir/artifacts"
for target in "${targets[@]}"; do
  mkdir -p "$dir/work/$target"
  # The engine's threads go on decoding after an input returns: libFuzzer's
  # leak check after each input then sees what they hold in their registers
  # as lost (reports that never reproduce). Leaks of the frame path are
  # checked when the run ends and by the sanitizer builds' tests and the soak.
  leaks=1
  [ "$target" = engine_frames ] && leaks=0
  # FFmpeg's Annex B filters grow their parameter-set buffer one unit at a
  # time; under AddressSanitizer every such realloc maps and copies anew, so
  # a crafted 3 kB file that FFmpeg refuses in 0.1 s natively takes 20 s or
  # more. The reader gets room for that instead of a timeout finding.
  timeout=30
  [ "$target" = host_reader ] && timeout=120
  echo "=== fuzz $target for ${seconds}s ==="
  if ! LSAN_OPTIONS="suppressions=$root/tests/fuzz/lsan.supp" \
      "$dir/bin/fuzz_$target" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=4096 -detect_leaks="$leaks" \
      -print_final_stats=1 -artifact_prefix="$dir/artifacts/$target-" \
      "$dir/work/$target" "$root/tests/fuzz/corpus/$target" >"$dir/$target.log" 2>&1; then
    tail -n 80 "$dir/$target.log"
    echo "fuzz $target: finding, see $dir/artifacts" >&2
    exit 1
  fi
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$dir/$target.log"
done
