#!/usr/bin/env bash
# The README's screenshot of the sprite game as a user sees it: runs examples/sprite_game.qma in a
# real window on a virtual X display, holds the right arrow key for a moment so the ship moves,
# and saves the window as a PNG picture. Fails (status 1) when no window appears, when the picture
# is blank (a few colours at most), or when the ship did not follow the key; reports itself as
# skipped (status 77) when xvfb-run, xdotool, xwd or ImageMagick is missing (scripts/setup_tests.sh
# installs them).
# Usage: scripts/screenshot_sprite_game.sh [QUILLMOOR [PICTURE]]
#        (build/quillmoor and docs/sprite_game.png when not given)
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
quillmoor="$(realpath "${1:-$root/build/quillmoor}")"
picture="$(realpath -m "${2:-$root/docs/sprite_game.png}")"
for tool in xvfb-run xdotool xwd convert; do
  command -v "$tool" > /dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
# Again on a virtual display of the game's size, once.
if [ -z "${QM_SCREENSHOT_DISPLAY:-}" ]; then
  QM_SCREENSHOT_DISPLAY=1 exec xvfb-run -a -s "-screen 0 640x480x24" bash "$0" "$quillmoor" "$picture"
fi
unset QUILLMOOR_HEADLESS
work="$(mktemp -d)"
trap 'kill "$pid" 2> /dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $1"; exit 1; }

# A game that is never finished must not hang the script.
timeout 60 "$quillmoor" -x "$root/examples/sprite_game.qma" > /dev/null 2>&1 &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name Quillmoor 2> /dev/null | head -1)
[ -n "$window" ] || fail "no window appeared"
# The display set-up may replace the first window it showed: look it up again before each use.
current_window() { window=$(xdotool search --onlyvisible --name Quillmoor 2> /dev/null | tail -1); }
capture() { current_window; xwd -silent -id "$window" 2> /dev/null | convert xwd:- "$1" 2> /dev/null; }
# The mean x of the ship's green pixels (near 00FF00: the screen keeps 16 bits of each colour) in
# the rows it flies in, 0 without any.
ship_x() {
  convert "$1" -crop 640x24+0+440 +repage txt:- |
    awk -F'[,:]' '/#[0-3][0-9A-F][E-F][0-9A-F][0-3][0-9A-F]/ { sum += $1; n++ } END { print (n ? int(sum / n) : 0) }'
}

# Let the balls fall for a moment, then fly right for about half a second.
sleep 1.5
current_window
xdotool mousemove 639 0 windowfocus --sync "$window" 2> /dev/null
start=0
for _ in $(seq 20); do
  capture "$work/before.png"
  start=$(ship_x "$work/before.png")
  [ "$start" -gt 0 ] && break
  sleep 0.5
done
[ "$start" -gt 0 ] || fail "the ship is not on the screen"
xdotool keydown Right
sleep 0.5
xdotool keyup Right
sleep 0.3
capture "$work/shot.png"

colours=$(convert "$work/shot.png" -format %k info:)
[ "${colours:-0}" -gt 4 ] || fail "the picture is blank: $colours colours"
moved=$(ship_x "$work/shot.png")
[ "$moved" -gt $((start + 20)) ] || fail "the ship did not follow the right arrow key ($start, then $moved)"
mkdir -p "$(dirname "$picture")"
convert "$work/shot.png" -strip "$picture" || fail "cannot write $picture"
echo "saved $picture: 640x480, $colours colours, the ship moved from x $start to $moved"
