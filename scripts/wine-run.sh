#!/usr/bin/env bash
# Runs a Windows program of a cross build under Wine: the emulator of the
# Windows toolchain files, so that CTest and GoogleTest's test discovery run
# the test programs as they run native ones.
#
#     scripts/wine-run.sh PROGRAM.exe [ARGS...]
#
# The Wine prefix is build/wine unless WINEPREFIX names another; it is made
# on first use (once, whoever comes first: several tests start at once).
# Wine's own messages are off unless WINEDEBUG says otherwise; no display is
# needed for console programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko install prompts while the prefix is made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot -i >/dev/null 2>&1
      wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi

# GoogleTest's discovery reads the test list line by line; the program's
# text-mode standard output ends lines with CR LF.
for arg in "$@"; do
  if [ "$arg" = --gtest_list_tests ]; then
    wine "$@" | tr -d '\r'
    exit "${PIPESTATUS[0]}"
  fi
done
exec wine "$@"
