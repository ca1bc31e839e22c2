#!/usr/bin/env bash
# The window console's running costs on a private Xvfb: the CPU share of one core that install takes while
# it waits at its menu and on the VGA advice screen, each over 10 s, and its peak memory (VmHWM).
# Usage: bench/window_console_figures.sh build/bin/install
set -euo pipefail
program=$(realpath "$1")
work=$(mktemp -d)
trap 'kill ${install:-} ${server:-} 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$work/display" 2>/dev/null &
server=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
(cd "$work" && QV_CONSOLE=window WAYLAND_DISPLAY= exec "$program") &
install=$!
window=$(xdotool search --sync --name "install - Quorvantile #08" | head -1)
sleep 2
share() {
  local t0 t1 s0 s1
  t0=$(awk '{print $14 + $15}' "/proc/$install/stat"); s0=$(date +%s.%N)
  sleep 10
  t1=$(awk '{print $14 + $15}' "/proc/$install/stat"); s1=$(date +%s.%N)
  awk -v t="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" -v s0="$s0" -v s1="$s1" -v what="$1" \
    'BEGIN { printf "install in a window %s: %.2f %% of one core\n", what, 100 * t / hz / (s1 - s0) }'
}
share "at the menu"
xdotool windowfocus --sync "$window" key F4
sleep 1
share "on the advice screen"
grep VmHWM "/proc/$install/status" | awk '{ printf "install in a window: peak memory (VmHWM) %.1f MiB\n", $2 / 1024 }'
