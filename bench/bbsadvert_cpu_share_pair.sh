#!/usr/bin/env bash
# Two builds of bbsadvert measured by bbsadvert_cpu_share.sh at the same time, each on its own X
# server, so that both see the same load on a shared machine: the fairer comparison there.
#
# Usage: bench/bbsadvert_cpu_share_pair.sh BEFORE AFTER [WIDTHxHEIGHT] [hidden]
set -euo pipefail
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/bbsadvert_cpu_share.sh" "$1" "${@:3}" >"$work/before" &
before=$!
"$here/bbsadvert_cpu_share.sh" "$2" "${@:3}" >"$work/after"
wait $before
echo "before ($1):"
sed 's/^/  /' "$work/before"
echo "after ($2):"
sed 's/^/  /' "$work/after"
