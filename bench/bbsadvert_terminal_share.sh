#!/usr/bin/env bash
# What bbsadvert costs and sends while it animates as terminal graphics, with no display of its own, in
# xterm (-ti vt340, sixel images) or kitty (its graphics protocol) under Xvfb: bytes of the first full
# picture, bytes of its output and presentations a second, measured over 10 s after 3 s of warm-up, its
# CPU share of one core and the terminal's, and the time its questions to the terminal took at start
# (from strace: the first question written to the first byte of the picture).
#
# Usage: bench/bbsadvert_terminal_share.sh build/bin/bbsadvert [xterm|kitty] [COLUMNSxROWS] [untraced]
# 80x25 gives scale 1 in both, 120x45 scale 2. "untraced" runs it without strace, for its CPU share;
# the start-up time is then not measured.
set -euo pipefail
program=$(realpath "$1")
terminal=${2:-xterm}
grid=${3:-80x25}
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill ${shown:-} $xvfb 2>/dev/null || true; [ -n "${KEEP:-}" ] && cp -r "$work" "$KEEP"; rm -rf "$work"' EXIT
while [ ! -s "$work/display" ]; do sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
# script(1) between the terminal and the advert keeps a copy of all the advert writes; strace times its
# questions. The advert starts once the terminal shows what it is sent: kitty answers nothing at first.
tracer="strace -ttt -e trace=write,read -s 32 -o '$work/trace'"
[ "${4:-}" = untraced ] && tracer="" && : >"$work/trace"
printf '%s\n' "echo \$\$ > '$work/pid'; exec env -u DISPLAY $tracer '$program'" >"$work/advert.sh"
printf '%s\n' "printf ready; while [ ! -e '$work/go' ]; do sleep 0.05; done" \
  "exec script -q -f -c 'sh $work/advert.sh' '$work/out'" >"$work/start.sh"
start="sh $work/start.sh"
columns=${grid%x*}
rows=${grid#*x}
case $terminal in
  xterm) xterm -ti vt340 -b 0 -geometry "$grid+0+0" -e sh -c "$start" >/dev/null 2>&1 & ;;
  kitty)
    # Nothing of the user's configuration or home; software rendering, as there is no GPU under Xvfb.
    mkdir "$work/home"
    HOME="$work/home" XDG_CONFIG_HOME="$work/home" XDG_CACHE_HOME="$work/home" LIBGL_ALWAYS_SOFTWARE=1 \
      kitty --config NONE -o font_size=10 -o window_padding_width=0 -o remember_window_size=no \
      -o initial_window_width="${columns}c" -o initial_window_height="${rows}c" -o cursor_blink_interval=0 \
      sh -c "$start" >/dev/null 2>&1 &
    ;;
  *)
    echo "usage: $0 PROGRAM [xterm|kitty] [COLUMNSxROWS] [untraced]" >&2
    exit 2
    ;;
esac
shown=$!
sleep 2
: >"$work/go"
while [ ! -s "$work/pid" ]; do sleep 0.1; done
sleep 3
advert=$(cat "$work/pid")
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Every presentation ends with the cursor parked in the first column below the picture: the lowest row
# the output moves it to.
parked() { grep -a -o $'\e\\[[0-9]*;1H' "$work/out" | sort -t'[' -k2 -n | uniq -c | tail -1 | awk '{print $1}'; }
a0=$(ticks $advert); x0=$(ticks $shown); b0=$(stat -c %s "$work/out"); p0=$(parked); s0=$(date +%s.%N)
sleep 10
a1=$(ticks $advert); x1=$(ticks $shown); b1=$(stat -c %s "$work/out"); p1=$(parked); s1=$(date +%s.%N)
first=$(awk '/write\(.*\\33\[c/ {print $1; exit}' "$work/trace")
picture=$(awk '/write\(.*\\33\[H\\33\[2J/ {print $1; exit}' "$work/trace")
awk -v a="$((a1 - a0))" -v x="$((x1 - x0))" -v b="$((b1 - b0))" -v p="$((p1 - p0))" -v hz="$(getconf CLK_TCK)" \
  -v s0="$s0" -v s1="$s1" -v first="$first" -v picture="$picture" -v grid="$grid" -v terminal="$terminal" 'BEGIN {
    t = s1 - s0
    printf "%s %s\n", terminal, grid
    printf "output: %.1f KB/s, %.1f presentations/s\n", b / t / 1000, p / t
    printf "bbsadvert: %.1f %% of one core%s\n", 100 * a / hz / t, first == "" ? "" : " (traced)"
    printf "%s: %.1f %% of one core\n", terminal, 100 * x / hz / t
    if (picture != "") printf "questions at start: %.1f ms\n", 1000 * (picture - first)
  }'
