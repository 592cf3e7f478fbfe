# Sourced by the window runs: start_private_x LOG starts an Xvfb of 640x480
# at 24 bits on a display number it picks itself (-displayfd), and sets
# `display` to that number and `xvfb` to its process; its messages go to LOG.
start_private_x() {
  local log=$1
  Xvfb -displayfd 1 -screen 0 640x480x24 -nolisten tcp >"$log.display" 2>"$log" &
  xvfb=$!
  display=
  for _ in $(seq 200); do
    # The number is whole once its line ends.
    if [ "$(wc -l <"$log.display")" -ge 1 ]; then
      display=$(tr -dc 0-9 <"$log.display")
      return 0
    fi
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
  done
  echo "Xvfb did not start: $(cat "$log")" >&2
  return 1
}
