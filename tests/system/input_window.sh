#!/usr/bin/env bash
# The input devices in a real window on a virtual X display: a held Up key reads as scan code 200
# (KEYSTATE(200) is 1, by the key's place), and one notch of the wheel over the window moves
# MOUSEMOVEZ by 120 and takes MOUSEZ from 50 to 99. The program shows what it reads as the colours
# of two boxes. Needs xvfb-run, xdotool, xwd and ImageMagick (scripts/setup_tests.sh); without
# them the test is reported as skipped (status 77).
set -u
quillmoor="$1"
. "$(dirname "$0")/window_test_lib.sh"
needs_tools xvfb-run xdotool xwd convert
run_under_xvfb "$@"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > input.qma <<'QMA'
sync on
do
  c = rgb(0, 0, 255)
  if keystate(200) = 1 then c = rgb(255, 0, 0)
  ink c, 0
  box 0, 0, 99, 99
  c = rgb(0, 0, 255)
  if mousemovez() = 120 then c = rgb(0, 255, 0)
  if mousez() <> 99 then c = rgb(0, 0, 255)
  ink c, 0
  box 100, 0, 199, 99
  sync
loop
QMA

# A run that is never finished must not hang the test.
timeout 90 "$quillmoor" -x input.qma > stdout.txt 2> stderr.txt &
pid=$!
wait_for_first_window
if [ -n "$window" ]; then
  wait_for before.png 50 50 0 0 255 || fail "the program does not show its boxes: $(near before.png 50 50 0 0 255)"
  current_window
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool keydown Up
  wait_for up.png 50 50 255 0 0 || fail "KEYSTATE(200) is not 1 while Up is held: $(near up.png 50 50 255 0 0)"
  xdotool keyup Up
  wait_for released.png 50 50 0 0 255 || fail "KEYSTATE(200) stays 1 after Up is released"
  xdotool mousemove --window "$window" 300 300 click 4
  wait_for wheel.png 150 50 0 255 0 || fail "one wheel notch did not give MOUSEMOVEZ 120 and MOUSEZ 99: $(near wheel.png 150 50 0 255 0)"
fi
kill "$pid" 2> /dev/null
wait "$pid" 2> /dev/null
echo "$((failures == 0 ? 1 : 0)) passed, $((failures > 0 ? 1 : 0)) failed"
[ "$failures" = 0 ]
