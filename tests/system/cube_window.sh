#!/usr/bin/env bash
# A turning cube in a real window on a virtual X display: the camera circles a cube of side 10
# made with the defaults, so the cube turns in the middle of the window, lit grey, while the
# backdrop's dark blue fills the corners; two screenshots taken apart show the picture changing
# as it turns. Needs xvfb-run and xdotool (scripts/setup_tests.sh); without them the test is
# reported as skipped (status 77).
set -u
quillmoor="$1"
. "$(dirname "$0")/window_test_lib.sh"
needs_tools xvfb-run xdotool xwd convert
run_under_xvfb "$@"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > cube.qma <<'QMA'
sync on
make object cube 1, 10
a# = 0.0
do
  a# = a# + 3.0
  position camera sin(a#) * 25.0, 12.0, cos(a#) * 25.0
  point camera 0, 0, 0
  sync
loop
QMA

# A run that is never finished must not hang the test.
timeout 90 "$quillmoor" -x cube.qma > stdout.txt 2> stderr.txt &
pid=$!
wait_for_first_window
# Whether a pixel is grey (its three channels within 12 of each other) and lit (above 40).
grey() {  # file x y
  local value r g b
  value=$(colour "$1" "$2" "$3")
  IFS=, read -r r g b <<< "$value"
  local dg=$((r - g)) db=$((r - b))
  [ "${dg#-}" -le 12 ] && [ "${db#-}" -le 12 ] && [ "$r" -gt 40 ] || { echo "$value"; return 1; }
}
if [ -n "$window" ]; then
  # The pointer follows the mouse: keep it in a corner, away from the cube.
  xdotool mousemove 630 470
  wait_for first.png 3 3 0 0 128 || fail "the backdrop is not in the corner: $(near first.png 3 3 0 0 128)"
  seen=$(grey first.png 320 240) || fail "the cube is not in the middle of the window: $seen"
  seen=$(near first.png 636 3 0 0 128) || fail "the backdrop is not in the top right corner: $seen"
  seen=$(near first.png 3 476 0 0 128) || fail "the backdrop is not in the bottom left corner: $seen"
  sleep 1
  capture second.png
  seen=$(grey second.png 320 240) || fail "the cube left the middle of the window: $seen"
  changed=$(compare -metric AE first.png second.png null: 2>&1 | cut -d' ' -f1)
  [ "${changed%.*}" -gt 100 ] || fail "the cube does not turn: $changed pixels changed"
fi
kill "$pid" 2> /dev/null
wait "$pid" 2> /dev/null
[ -s stdout.txt ] && fail "a window run wrote to standard output: $(cat stdout.txt)"
echo "$((failures == 0 ? 1 : 0)) passed, $((failures > 0 ? 1 : 0)) failed"
[ "$failures" = 0 ]
