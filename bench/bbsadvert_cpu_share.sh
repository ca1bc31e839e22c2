#!/usr/bin/env bash
# What bbsadvert costs while it animates in a window of the given size under Xvfb: its CPU share of
# one core and the X server's, measured over 10 s after 2 s of warm-up, its peak memory, and the
# window's presentations per second (through the tests' presentation shim, when it is built).
# "hidden" unmaps the window first, as a window manager does when it is minimised.
#
# Usage: bench/bbsadvert_cpu_share.sh build/bin/bbsadvert [WIDTHxHEIGHT] [hidden]
set -euo pipefail
program=$(realpath "$1")
size=${2:-960x720}
mode=${3:-shown}
width=${size%x*}
height=${size#*x}
shim=${BBSADVERT_SHIM:-$(dirname "$program")/../tests/bbsadvert/libbbsadvert_presentation_shim.so}
work=$(mktemp -d)
screen_width=$((width > 1280 ? width : 1280))
screen_height=$((height > 1024 ? height : 1024))
Xvfb -displayfd 3 -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb ${holder:-} ${advert:-} 2>/dev/null || true; rm -rf "$work"' EXIT
while [ ! -s "$work/display" ]; do sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
# A FIFO held open keeps standard input free of keys and of end of file.
mkfifo "$work/keys"
sleep 60 >"$work/keys" &
holder=$!
preload=()
[ -f "$shim" ] && preload=(env LD_PRELOAD="$(realpath "$shim")" QV_PRESENTATION_COUNTER="$work/presented")
WAYLAND_DISPLAY= "${preload[@]}" "$program" <"$work/keys" >/dev/null 2>&1 &
advert=$!
window=$(xdotool search --sync --name '^bbsadvert$' | head -n 1)
xdotool windowsize "$window" "$width" "$height"
[ "$mode" = hidden ] && xdotool windowunmap "$window"
sleep 2
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
presented() { [ -s "$work/presented" ] && od -An -t u8 -N 8 "$work/presented" | tr -d ' ' || echo 0; }
a0=$(ticks $advert); x0=$(ticks $xvfb); p0=$(presented); s0=$(date +%s.%N)
sleep 10
a1=$(ticks $advert); x1=$(ticks $xvfb); p1=$(presented); s1=$(date +%s.%N)
peak=$(awk '/^VmHWM/ {print $2}' "/proc/$advert/status")
shown=$(xwininfo -id "$window" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')
awk -v a="$((a1 - a0))" -v x="$((x1 - x0))" -v p="$((p1 - p0))" -v hz="$(getconf CLK_TCK)" -v s0="$s0" -v s1="$s1" \
  -v peak="$peak" -v shown="$shown" -v mode="$mode" -v counted="${#preload[@]}" 'BEGIN {
    t = s1 - s0
    printf "window %s (%s)\n", shown, mode
    printf "bbsadvert: %.1f %% of one core\n", 100 * a / hz / t
    printf "X server:  %.1f %% of one core\n", 100 * x / hz / t
    printf "peak memory: %.1f MB\n", peak / 1024
    if (counted) printf "presentations: %.1f per second\n", p / t
  }'
