#!/usr/bin/env bash
# What bbsadvert costs and sends while it animates as sixel images in xterm (-ti vt340) under Xvfb,
# with no display of its own: bytes of its output and sixel images a second, measured over 10 s after
# 3 s of warm-up, its CPU share of one core and xterm's, and the time its questions to the terminal
# took at start (from strace: the first question written to the first byte of the picture).
#
# Usage: bench/bbsadvert_terminal_share.sh build/bin/bbsadvert [COLUMNSxROWS] [untraced]
# "untraced" runs it without strace, for its CPU share; the start-up time is then not measured.
set -euo pipefail
program=$(realpath "$1")
grid=${2:-80x25}
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb ${xterm:-} 2>/dev/null || true; rm -rf "$work"' EXIT
while [ ! -s "$work/display" ]; do sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
# script(1) between xterm and the advert keeps a copy of all the advert writes; strace times its questions.
tracer="strace -ttt -e trace=write,read -s 32 -o '$work/trace'"
[ "${3:-}" = untraced ] && tracer="" && : >"$work/trace"
inner="echo \$\$ > '$work/pid'; exec env -u DISPLAY $tracer '$program'"
xterm -ti vt340 -b 0 -geometry "$grid+0+0" -e script -q -f -c "$inner" "$work/out" >/dev/null 2>&1 &
xterm=$!
while [ ! -s "$work/pid" ]; do sleep 0.1; done
sleep 3
advert=$(cat "$work/pid")
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
images() { grep -a -o $'\eP0;1;0q' "$work/out" | wc -l; }
a0=$(ticks $advert); x0=$(ticks $xterm); b0=$(stat -c %s "$work/out"); i0=$(images); s0=$(date +%s.%N)
sleep 10
a1=$(ticks $advert); x1=$(ticks $xterm); b1=$(stat -c %s "$work/out"); i1=$(images); s1=$(date +%s.%N)
first=$(awk '/write\(.*\\33\[c/ {print $1; exit}' "$work/trace")
picture=$(awk '/write\(.*\\33\[H\\33\[2J/ {print $1; exit}' "$work/trace")
awk -v a="$((a1 - a0))" -v x="$((x1 - x0))" -v b="$((b1 - b0))" -v i="$((i1 - i0))" -v hz="$(getconf CLK_TCK)" \
  -v s0="$s0" -v s1="$s1" -v first="$first" -v picture="$picture" -v grid="$grid" 'BEGIN {
    t = s1 - s0
    printf "xterm %s as a VT340\n", grid
    printf "output: %.1f KB/s, %.1f sixel images/s\n", b / t / 1000, i / t
    printf "bbsadvert: %.1f %% of one core%s\n", 100 * a / hz / t, first == "" ? "" : " (traced)"
    printf "xterm: %.1f %% of one core\n", 100 * x / hz / t
    if (picture != "") printf "questions at start: %.1f ms\n", 1000 * (picture - first)
  }'
