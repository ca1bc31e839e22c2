#!/usr/bin/env bash
# CPU share of one core that bbsadvert takes while it animates in a window under Xvfb,
# measured over 10 s after 2 s of warm-up. Usage: bench/bbsadvert_cpu_share.sh build/bin/bbsadvert
set -euo pipefail
program=$(realpath "$1")
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb ${holder:-} ${advert:-} 2>/dev/null || true; rm -rf "$work"' EXIT
while [ ! -s "$work/display" ]; do sleep 0.1; done
# A FIFO held open keeps standard input free of keys and of end of file.
mkfifo "$work/keys"
sleep 60 >"$work/keys" &
holder=$!
DISPLAY=:$(cat "$work/display") "$program" <"$work/keys" >/dev/null 2>&1 &
advert=$!
sleep 2
ticks() { awk '{print $14 + $15}' "/proc/$advert/stat"; }
t0=$(ticks); s0=$(date +%s.%N)
sleep 10
t1=$(ticks); s1=$(date +%s.%N)
awk -v t="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" -v s0="$s0" -v s1="$s1" \
  'BEGIN { printf "bbsadvert: %.1f %% of one core\n", 100 * t / hz / (s1 - s0) }'
