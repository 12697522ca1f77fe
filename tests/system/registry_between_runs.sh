#!/usr/bin/env bash
# The registry between two runs of quillmoor: WRITE TO REGISTRY in one process is read back by
# GET REGISTRY in the next, with the key and the value named in another letter case; a value never
# written reads 0, and a key path of 255 characters changes nothing where one of 254 is kept. The store lives in the Windows
# folder under a temporary XDG_DATA_HOME.
# Usage: registry_between_runs.sh QUILLMOOR
set -u
quillmoor="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir tmp data
export QUILLMOOR_HEADLESS=1 TMPDIR="$work/tmp" XDG_DATA_HOME="$work/data"
failures=0
check() {  # description, expected, actual
  if [ "$2" != "$3" ]; then echo "FAIL: $1: expected [$2], got [$3]"; failures=$((failures + 1)); fi
}
long_keys='long$ = ""
for i = 1 to 254
  long$ = long$ + "k"
next i
longer$ = long$ + "k"'

cat > write.qma <<QMA
write to registry "Software\\Quillmoor Test\\Game", "High Score", -1
write to registry "Software\\Quillmoor Test\\Game", "Level", 12
$long_keys
write to registry longer\$, "Level", 98
write to registry long\$, "Level", 99
QMA
cat > read.qma <<QMA
print get registry("SOFTWARE\\quillmoor test\\GAME", "high score")
print get registry("software\\Quillmoor Test\\game", "LEVEL")
print get registry("Software\\Quillmoor Test\\Game", "Never Written")
$long_keys
print get registry(long\$, "LEVEL")
QMA

"$quillmoor" -x write.qma; check "the writing run's status" 0 $?
store="$XDG_DATA_HOME/quillmoor/windows/registry.dat"
[ -f "$store" ] || { echo "FAIL: no store at $store"; failures=$((failures + 1)); }
printed="$("$quillmoor" -x read.qma | tr -d '\r' | tr '\n' ' ')"
check "the values read by the next run" "-1 12 0 99 " "$printed"
[ "$(grep -c "kkkkkkkkkk" "$store")" = 1 ] || { echo "FAIL: the store holds other than the one 254-character key"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "registry between runs: all checks passed"
exit $((failures > 0))
