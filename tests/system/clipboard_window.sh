#!/usr/bin/env bash
# The clipboard commands in a real window on a virtual X display, seen from another program
# (xclip): WRITE TO CLIPBOARD's 8-bit text "caf" + CHR$(233) reads as UTF-8 "café" while the program
# runs; a UTF-8 text another program put there reads back as the 8-bit text; a clipboard holding
# only a picture reads as the empty text. Needs xvfb-run and xclip (scripts/setup_tests.sh);
# without them the test is reported as skipped (status 77).
set -u
quillmoor="$1"
. "$(dirname "$0")/window_test_lib.sh"
needs_tools xvfb-run xclip xdotool
run_under_xvfb "$@"
work="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
cd "$work"
mkdir data
export XDG_DATA_HOME="$work/data"
hex() { od -An -tx1 | tr -d ' \n'; }

# The program owns the clipboard while it runs: xclip asks it for the text.
cat > write.qma <<'QMA'
write to clipboard "caf" + chr$(233)
sync on
do
  sync
loop
QMA
timeout 60 "$quillmoor" -x write.qma > /dev/null 2>&1 &
pid=$!
pids+=("$pid")
wait_for_first_window
read_back() { [ "$(timeout 5 xclip -o -selection clipboard 2>/dev/null | hex)" = "636166c3a9" ]; }
wait_until read_back || fail "xclip read [$(timeout 5 xclip -o -selection clipboard 2>/dev/null | hex)], not UTF-8 café"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null

# GET CLIPBOARD$ of what another program holds, written to a file as the program's 8-bit text.
cat > read.qma <<'QMA'
t$ = get clipboard$()
open to write 1, "out.txt"
write string 1, t$
close file 1
end
QMA
# The run stays in its window after END: it is ended once the file is there.
read_into_file() {  # what xclip offers, its type
  rm -f out.txt
  printf "$1" | xclip -i -selection clipboard -t "$2" > /dev/null 2>&1
  timeout 60 "$quillmoor" -x read.qma > /dev/null 2>&1 &
  local reader=$!
  pids+=("$reader")
  wait_until [ -s out.txt ] || fail "the reading run wrote no file"
  kill "$reader" 2>/dev/null
  wait "$reader" 2>/dev/null
}
read_into_file 'na\303\257ve \342\202\254' UTF8_STRING
text="$(head -c 7 out.txt | hex)"
[ "$text" = "6e61ef76652080" ] || fail "GET CLIPBOARD\$ read [$text], not the 8-bit text of 'naïve €'"
read_into_file '\211PNG' image/png
[ "$(head -c 1 out.txt | hex)" != "89" ] && [ "$(tr -d '\r\n' < out.txt | wc -c)" = 0 ] ||
  fail "a picture alone read as [$(hex < out.txt)], not the empty text"

[ "$failures" -eq 0 ] && echo "clipboard in a window: all checks passed"
exit $((failures > 0))
