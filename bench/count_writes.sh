#!/usr/bin/env bash
# write() calls and bytes that a program sends to its terminal before it first waits for a key, on an
# 80 x 25 pseudo terminal, counted by strace. Usage: bench/count_writes.sh PROGRAM [NAME=VALUE...]
set -euo pipefail
program=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
sleep 2 | script -qfec "stty rows 25 cols 80; env -i $* timeout -s KILL 1 strace -qq -y -o $log \
  -e trace=write,read,poll,ppoll,select,pselect6 $program" /dev/null >/dev/null || true
awk -F'= ' '
  /^write\([0-9]+<\/dev\/(pts|tty)/ { calls++; bytes += $NF; next }
  calls > 0 && (/^read\([0-9]+<\/dev\/(pts|tty)/ || /^(poll|ppoll|select|pselect6)\(.*, (-1|NULL|[1-9][0-9]*)\)/) { exit }
  END { printf "%d write() calls, %d bytes\n", calls, bytes }' "$log"
