# Sourced by the benchmarks of a waiting program. idle_share PID SECONDS LABEL prints the share of one core
# the process took over SECONDS and how often its main thread was switched away meanwhile (each wake-up
# adds at least one switch).
idle_share() {
  local pid=$1 seconds=$2 label=$3 t0 t1 s0 s1 w0 w1
  switches() { awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n }' "/proc/$pid/status"; }
  t0=$(awk '{print $14 + $15}' "/proc/$pid/stat"); s0=$(date +%s.%N); w0=$(switches)
  sleep "$seconds"
  t1=$(awk '{print $14 + $15}' "/proc/$pid/stat"); s1=$(date +%s.%N); w1=$(switches)
  awk -v t="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" -v s0="$s0" -v s1="$s1" -v what="$label" -v w="$((w1 - w0))" \
    'BEGIN { printf "%s: %.2f %% of one core, %d wake-ups in %.1f s\n", what, 100 * t / hz / (s1 - s0), w, s1 - s0 }'
}
