#!/usr/bin/env bash
# The window console's running costs on a private Xvfb: the CPU share of one core that install takes, and
# its wake-ups, while it waits at its menu and on the VGA advice screen, each over 10 s; its peak memory (VmHWM).
# Usage: bench/window_console_figures.sh build/bin/install
set -euo pipefail
source "$(dirname "$0")/idle_share.sh"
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
idle_share "$install" 10 "install in a window at the menu"
xdotool windowfocus --sync "$window" key F4
sleep 1
idle_share "$install" 10 "install in a window on the advice screen"
grep VmHWM "/proc/$install/status" | awk '{ printf "install in a window: peak memory (VmHWM) %.1f MiB\n", $2 / 1024 }'
