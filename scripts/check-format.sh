#!/usr/bin/env bash
# Checks that the C and C++ files of the tree are formatted as .clang-format
# says, and names those that are not. With --fix it formats them instead.
# The public and the engine's header keep their hand-aligned tables of
# values with comments over several lines, which clang-format would break
# up: they are the two files it leaves alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' | grep -v -x -e include/RYDisplay.h -e include/VEDAVizozuDefs.h)
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "not formatted as .clang-format says (scripts/check-format.sh --fix formats them):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "format: ${#files[@]} files as .clang-format says"
