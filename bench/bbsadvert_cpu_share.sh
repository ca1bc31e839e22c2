#!/usr/bin/env bash
# What bbsadvert costs while it animates in a window of the given size under Xvfb: its CPU share of
# one core and the X server's, measured over 10 s after 2 s of warm-up, its peak memory, and the
# window's presentations, rectangles and pixels sent per second (through the tests' presentation
# shim, when it is built). "hidden" unmaps the window first, as a window manager does when it is
# minimised. QV_SHARE_SECONDS measures for longer; QV_WINDOW_NAME names another program's window.
#
# Usage: bench/bbsadvert_cpu_share.sh build/bin/bbsadvert [WIDTHxHEIGHT] [hidden]
set -euo pipefail
program=$(realpath "$1")
size=${2:-960x720}
mode=${3:-shown}
seconds=${QV_SHARE_SECONDS:-10}
name=${QV_WINDOW_NAME:-$(basename "$program")}
width=${size%x*}
height=${size#*x}
shim=${BBSADVERT_SHIM:-$(dirname "$program")/../tests/bbsadvert/libbbsadvert_presentation_shim.so}
work=$(mktemp -d)
screen_width=$((width > 1280 ? width : 1280))
screen_height=$((height > 1024 ? height : 1024))
# However this script ends, its X server does not outlive it by long; timeout passes a kill on.
timeout --kill-after=5 $((seconds + 60)) \
  Xvfb -displayfd 3 -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
limit=$!
trap 'kill $limit ${holder:-} ${advert:-} 2>/dev/null || true; rm -rf "$work"' EXIT
while [ ! -s "$work/display" ]; do sleep 0.1; done
xvfb=$(cat "/proc/$limit/task/$limit/children")
export DISPLAY=:$(cat "$work/display")
# A FIFO held open keeps standard input free of keys and of end of file.
mkfifo "$work/keys"
sleep $((seconds + 60)) >"$work/keys" &
holder=$!
preload=()
[ -f "$shim" ] && preload=(env LD_PRELOAD="$(realpath "$shim")" QV_PRESENTATION_COUNTER="$work/presented")
WAYLAND_DISPLAY= "${preload[@]}" "$program" <"$work/keys" >/dev/null 2>&1 &
advert=$!
window=$(timeout 20 xdotool search --sync --name "^$name\$" | head -n 1)
# At the top left, so the whole window is on the screen and both programs' X servers copy all of it.
xdotool windowmove "$window" 0 0
xdotool windowsize "$window" "$width" "$height"
[ "$mode" = hidden ] && xdotool windowunmap "$window"
sleep 2
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Presentations, rectangles and pixels sent so far.
presented() { [ -s "$work/presented" ] && od -An -v -t u8 -w24 -N 24 "$work/presented" || echo 0 0 0; }
a0=$(ticks $advert); x0=$(ticks $xvfb); read -r p0 r0 n0 < <(presented); s0=$(date +%s.%N)
sleep "$seconds"
a1=$(ticks $advert); x1=$(ticks $xvfb); read -r p1 r1 n1 < <(presented); s1=$(date +%s.%N)
peak=$(awk '/^VmHWM/ {print $2}' "/proc/$advert/status")
shown=$(xwininfo -id "$window" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')
awk -v a="$((a1 - a0))" -v x="$((x1 - x0))" -v p="$((p1 - p0))" -v r="$((r1 - r0))" -v n="$((n1 - n0))" -v name="$name" -v hz="$(getconf CLK_TCK)" -v s0="$s0" -v s1="$s1" \
  -v peak="$peak" -v shown="$shown" -v mode="$mode" -v counted="${#preload[@]}" 'BEGIN {
    t = s1 - s0
    printf "window %s (%s)\n", shown, mode
    printf "%s: %.2f %% of one core\n", name, 100 * a / hz / t
    printf "X server: %.2f %% of one core\n", 100 * x / hz / t
    printf "peak memory: %.1f MB\n", peak / 1024
    if (counted) {
      printf "presentations: %.1f per second\n", p / t
      printf "rectangles sent: %.1f per second\n", r / t
      printf "pixels sent: %.0f per second\n", n / t
    }
  }'
