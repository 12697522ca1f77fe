#!/usr/bin/env bash
# The multiplayer commands between real processes: inside a private network namespace (only its
# loopback, so the enumeration port is ours) a host program and a client program run at once, and
# the single-process programs check the commands' errors. Skipped (77) where namespaces cannot be
# made. Usage: net_programs.sh QUILLMOOR QMTEST
set -u
quillmoor="$1"
qmtest="$2"
programs="$(cd "$(dirname "$0")/../net_programs" && pwd)"
if ! unshare -n true 2>/dev/null; then
  echo "SKIPPED: no private network namespace can be made here"
  exit 77
fi
export QUILLMOOR_HEADLESS=1
# shellcheck disable=SC2016
unshare -n bash -c '
  ip link set lo up || exit 1
  work="$(mktemp -d)"
  trap "rm -rf \"$work\"" EXIT
  cp "$3"/pair/*.qma "$work"/
  timeout 60 "$1" -x "$work/host.qma" > "$work/host.out" 2>&1 &
  host=$!
  sleep 2
  timeout 60 "$2" "$work/client.qma"
  client=$?
  wait "$host"
  hosted=$?
  if [ "$hosted" -ne 0 ] || [ "$(tr -d " \n" < "$work/host.out")" != "7" ]; then
    echo "FAIL: the host ended with $hosted and printed:"; cat "$work/host.out"; exit 1
  fi
  [ "$client" -eq 0 ] || exit 1
  # What the client received (42, the empty text, and the bitmap and the mesh made again as blocks)
  # is what the host sent, byte for byte.
  if ! cmp "$work/sent.bin" "$work/got.bin"; then
    echo "FAIL: what the client received differs from what the host sent"; exit 1
  fi
  timeout 120 "$2" "$3/alone"
' net_programs "$quillmoor" "$qmtest" "$programs"
