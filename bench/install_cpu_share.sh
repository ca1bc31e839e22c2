#!/usr/bin/env bash
# CPU share of one core that install takes while it waits at its menu and on the VGA advice screen, and
# how often it is woken meanwhile (context switches of its main thread), each measured over SECONDS
# (default 3) on a pseudo terminal. Usage: bench/install_cpu_share.sh build/bin/install [SECONDS]
set -euo pipefail
program=$(realpath "$1")
seconds=${2:-3}
work=$(mktemp -d)
trap 'kill ${session:-} ${holder:-} 2>/dev/null || true; rm -rf "$work"' EXIT
mkfifo "$work/keys"
sleep $((seconds * 2 + 60)) >"$work/keys" &
holder=$!
# script(1) gives install a pseudo terminal and passes what the FIFO receives on as typed keys.
(cd "$work" && exec script -qfec "$program" /dev/null <"$work/keys" >/dev/null 2>&1) &
session=$!
exec 3>"$work/keys"
child_of() { cat "/proc/$1/task/$1/children" 2>/dev/null | awk '{print $1}'; }
install=""
for _ in $(seq 50); do
  install=$(child_of "$session")
  [ -n "$install" ] && break
  sleep 0.1
done
[ -n "$install" ] || { echo "install did not start" >&2; exit 1; }
sleep 1
switches() { awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n }' "/proc/$install/status"; }
share() {
  local t0 t1 s0 s1 w0 w1
  t0=$(awk '{print $14 + $15}' "/proc/$install/stat"); s0=$(date +%s.%N); w0=$(switches)
  sleep "$seconds"
  t1=$(awk '{print $14 + $15}' "/proc/$install/stat"); s1=$(date +%s.%N); w1=$(switches)
  awk -v t="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" -v s0="$s0" -v s1="$s1" -v what="$1" -v w="$((w1 - w0))" \
    'BEGIN { printf "install %s: %.2f %% of one core, %d wake-ups in %.1f s\n", what, 100 * t / hz / (s1 - s0), w, s1 - s0 }'
}
share "at the menu"
printf '>' >&3
sleep 0.5
share "on the advice screen"
