#!/usr/bin/env bash
# Full screen on a desktop larger than the mode, with no window manager (a bare 1024x768 virtual
# X display, through under_xvfb.sh): the 640x480 picture is shown whole, centred at its own size,
# so each of its four corners shows on the screen where it belongs. Then the program leaves full
# screen (SET WINDOW ON) and its picture shows whole in the window again.
# Usage: full_screen_window.sh QUILLMOOR
set -u
quillmoor="$1"
. "$(dirname "$0")/window_test_lib.sh"
needs_tools xwd convert
work="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$work"' EXIT
unset QUILLMOOR_HEADLESS
cd "$work"
cat > corners.qma <<'QMA'
sync on
for frame = 1 to 3000
  cls rgb(0, 0, 255)
  ink rgb(255, 0, 0), 0 : box 0, 0, 9, 9
  ink rgb(255, 255, 0), 0 : box 630, 0, 639, 9
  ink rgb(255, 255, 255), 0 : box 0, 470, 9, 479
  ink rgb(0, 255, 0), 0 : box 630, 470, 639, 479
  if windowed = 0
    if file exist("windowed") = 1
      set window on
      windowed = 1
    endif
  endif
  sync
next frame
QMA
timeout 120 "$quillmoor" -x corners.qma > run.log 2>&1 &
pid=$!
screen() { xwd -root -silent 2>/dev/null | convert xwd:- "$1" 2>/dev/null; }
# Every corner of the picture at its place: the picture's pixel (x, y) at (left + x, top + y).
corners_at() {  # file left top
  near "$1" $(($2 + 4)) $(($3 + 4)) 255 0 0 > /dev/null &&
    near "$1" $(($2 + 635)) $(($3 + 4)) 255 255 0 > /dev/null &&
    near "$1" $(($2 + 4)) $(($3 + 475)) 255 255 255 > /dev/null &&
    near "$1" $(($2 + 635)) $(($3 + 475)) 0 255 0 > /dev/null
}
shown_full_screen() { screen full.png && corners_at full.png 192 144; }
if ! wait_until shown_full_screen; then
  fail "full screen does not show the picture's corners at (192,144)-(831,623)"
  for point in "196 148" "827 148" "196 619" "827 619"; do
    echo "  at $point: $(colour full.png $point 2>/dev/null)"
  done
fi
# Back in a window: the window shows the whole picture wherever it is placed.
touch windowed
window_shows_picture() {
  current_window
  [ -n "${window:-}" ] && capture windowed.png &&
    [ "$(convert windowed.png -format '%w %h' info: 2>/dev/null)" = "640 480" ] && corners_at windowed.png 0 0
}
wait_until window_shows_picture || fail "after SET WINDOW ON the window does not show the whole picture"
kill -0 "$pid" 2>/dev/null || { fail "the run ended early"; cat run.log; }
[ "$failures" = 0 ] && echo "full screen without a window manager: all passed"
exit $((failures > 0))
