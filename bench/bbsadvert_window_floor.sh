#!/usr/bin/env bash
# bbsadvert's window against its floor, bbsadvert_window_floor (bench/bbsadvert_window_floor.cpp),
# which sends the same changed areas at the same rate without drawing a pixel. Both are built here
# (BUILD_DIR is configured with QV_BUILD_BENCHMARKS=ON);
# per size and round they run at the same time, each on its own X server, measured by
# bbsadvert_cpu_share.sh over QV_FLOOR_SECONDS (30) in QV_FLOOR_ROUNDS (3) rounds. Prints each
# round's CPU shares of one core (utime + stime) of both programs and both X servers, the ratios
# bbsadvert / floor, their median and range per size, and bbsadvert's peak memory at 960x720.
#
# Usage: bench/bbsadvert_window_floor.sh [BUILD_DIR [WIDTHxHEIGHT ...]]   (build; 960x720 3840x2160)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
sizes=("${@:2}")
[ ${#sizes[@]} -gt 0 ] || sizes=(960x720 3840x2160)
seconds=${QV_FLOOR_SECONDS:-30}
rounds=${QV_FLOOR_ROUNDS:-3}

cmake -S "$here/.." -B "$build" -DQV_BUILD_BENCHMARKS=ON >/dev/null
targets=(bbsadvert qv_display bbsadvert_window_floor)
# The presentation shim, which counts what both send, is built with the tests.
cmake --build "$build" --target help | grep -q '^[^ ]*bbsadvert_presentation_shim:' && targets+=(bbsadvert_presentation_shim)
cmake --build "$build" -j "${QV_JOBS:-4}" --target "${targets[@]}" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One line per run: CPU % of the program, of its X server, peak memory in MB, rectangles and pixels sent per second.
measure() {
  QV_SHARE_SECONDS=$seconds "$here/bbsadvert_cpu_share.sh" "$1" "$2" | awk '
    /% of one core/ && !/^X server/ { program = $(NF - 4) }
    /^X server/ { server = $(NF - 4) }
    /^peak memory/ { peak = $3 }
    /^rectangles sent/ { rects = $3 }
    /^pixels sent/ { pixels = $3 }
    END { print program, server, peak, rects + 0, pixels + 0 }'
}

printf '%-10s %5s  %-28s  %-28s  %s\n' size round "bbsadvert % (X server %)" "floor % (X server %)" "ratio (X server)"
for size in "${sizes[@]}"; do
  for ((round = 1; round <= rounds; ++round)); do
    measure "$build/bin/bbsadvert" "$size" >"$work/advert" &
    advert=$!
    measure "$build/bench/bbsadvert_window_floor" "$size" >"$work/floor"
    wait $advert
    read -r a ax peak arects apixels <"$work/advert"
    read -r f fx _ frects fpixels <"$work/floor"
    echo "$size $round $a $ax $f $fx $peak $arects $apixels $frects $fpixels" >>"$work/rounds"
    awk -v size="$size" -v round="$round" -v a="$a" -v ax="$ax" -v f="$f" -v fx="$fx" 'BEGIN {
      printf "%-10s %5d  %6.2f (%5.2f)%15s  %6.2f (%5.2f)%15s  %4.2f (%4.2f)\n", size, round, a, ax, "", f, fx, "", a / f, ax / fx
    }'
  done
done

echo
awk '
  function median(list, n,    i, j, t) {
    for (i = 1; i <= n; ++i)
      for (j = i + 1; j <= n; ++j)
        if (list[j] < list[i]) { t = list[i]; list[i] = list[j]; list[j] = t }
    return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
  }
  {
    if (!($1 in n)) order[++sizes] = $1
    k = ++n[$1]
    ratio[$1, k] = $3 / $5; server[$1, k] = $4 / $6
    a[$1, k] = $3; ax[$1, k] = $4; f[$1, k] = $5; fx[$1, k] = $6
    if ($1 == "960x720" && $7 > peak) peak = $7
    sent[$1] = sprintf("rectangles/s %.0f against %.0f, pixels/s %.3g against %.3g", $8, $10, $9, $11)
  }
  END {
    for (s = 1; s <= sizes; ++s) {
      z = order[s]; m = n[z]
      lo = 1e9; hi = 0; xlo = 1e9; xhi = 0
      for (k = 1; k <= m; ++k) {
        r[k] = ratio[z, k]; x[k] = server[z, k]; p[k] = a[z, k]; px[k] = ax[z, k]; q[k] = f[z, k]; qx[k] = fx[z, k]
        if (r[k] < lo) lo = r[k]; if (r[k] > hi) hi = r[k]
        if (x[k] < xlo) xlo = x[k]; if (x[k] > xhi) xhi = x[k]
      }
      printf "%s: bbsadvert %.2f %% (X server %.2f %%), floor %.2f %% (X server %.2f %%), medians of %d rounds\n", \
        z, median(p, m), median(px, m), median(q, m), median(qx, m), m
      printf "  ratio %.2f (%.2f-%.2f), X server ratio %.2f (%.2f-%.2f)\n", median(r, m), lo, hi, median(x, m), xlo, xhi
      printf "  last round sent: %s\n", sent[z]
    }
    if (peak > 0) printf "bbsadvert peak memory at 960x720: %.1f MB\n", peak
  }' "$work/rounds"
