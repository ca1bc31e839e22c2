#!/usr/bin/env bash
# CPU share of one core that install takes while it waits at its menu and on the VGA advice screen, and
# how often it is woken meanwhile (context switches of its main thread), each measured over SECONDS
# (default 3) on a pseudo terminal. Usage: bench/install_cpu_share.sh build/bin/install [SECONDS]
set -euo pipefail
source "$(dirname "$0")/idle_share.sh"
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
idle_share "$install" "$seconds" "install at the menu"
printf '>' >&3
sleep 0.5
idle_share "$install" "$seconds" "install on the advice screen"
