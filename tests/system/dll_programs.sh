#!/usr/bin/env bash
# The DLL-call programs of tests/dll_programs/ against the test library CMake builds: the library
# is copied beside them as testlib.so into a temporary folder and the conformance runner checks
# them there. Then getpid of libc.so.6, called by a program quillmoor runs, must be quillmoor's
# own process id.
set -euo pipefail
qmtest="$1"
quillmoor="$2"
library="$3"
here="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here"/dll_programs/*.qma "$work/"
cp "$library" "$work/testlib.so"
status=0
QUILLMOOR_HEADLESS=1 "$qmtest" "$work" || status=1
(cd "$work" && QUILLMOOR_HEADLESS=1 exec "$quillmoor" -x dll_getpid.qma > "$work/pid.txt") &
pid=$!
wait "$pid" || status=1
printed="$(tr -d ' \r\n' < "$work/pid.txt")"
if [ "$printed" != "$pid" ]; then
  echo "FAIL: getpid through CALL DLL printed '$printed', the process id was $pid"
  status=1
else
  echo "getpid through CALL DLL: $printed, the process id"
fi
exit "$status"
