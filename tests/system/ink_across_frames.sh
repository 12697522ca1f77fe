#!/usr/bin/env bash
# The ink and text setting a drawing command was queued under hold in every frame that replays it:
# in full screen each frame's requests replay once into each buffer of the flip chain, the second
# time after the next frame's have been queued. Every drawing command and opaque TEXT (whose box is
# drawn in the background ink, at the size SET TEXT SIZE gave) is drawn under SYNC ON and SYNC
# OFF, full screen and windowed, at 16 and 32 bits, and checked after an even and an odd number of
# frames, so both buffers are seen.
set -u
qmtest="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The drawing after INK: a command whose frame may come after the INK's, and the pixels it must
# colour yellow; the text boxes are blue (the background ink) where only size 40 reaches.
drawing() {
  cat <<'QMA'
ink rgb(255,255,0),rgb(0,0,255)
line 0,0,5,0
box 20,0,30,10
dot 40,5
circle 60,5,4
ellipse 80,5,6,4
set text opaque
set text size 40
text 100,0,"BIG"
set text size 12
text 200,0,"small"
QMA
}
expectations() {
  cat <<'QMA'
REM EXPECT PIXEL 3,0 = RGB(255,255,0)
REM EXPECT PIXEL 25,5 = RGB(255,255,0)
REM EXPECT PIXEL 40,5 = RGB(255,255,0)
REM EXPECT PIXEL 64,5 = RGB(255,255,0)
REM EXPECT PIXEL 86,5 = RGB(255,255,0)
REM EXPECT PIXEL 101,35 = RGB(0,0,255)
REM EXPECT PIXEL 201,1 = RGB(0,0,255)
REM EXPECT PIXEL 201,35 = RGB(0,0,0)
QMA
}

for mode in full windowed; do
  for depth in 16 32; do
    for sync in on off; do
      for frames in 20 21; do
        name="$work/${mode}_${depth}_sync_${sync}_${frames}.qma"
        {
          echo "REM DISPLAY 640,480,$depth"
          [ "$mode" = windowed ] && echo "REM WINDOWED"
          echo "REM FRAMES $frames"
          if [ "$sync" = on ]; then
            printf 'sync on\ncls\nsync\n'
            drawing | sed '4i sync'  # the commands after the first SYNC replay a frame later
            printf 'do\nsync\nloop\n'
          else
            printf 'cls\n'
            drawing
            printf 'do\nloop\n'
          fi
          expectations
        } | sed 's/$/\r/' > "$name"
      done
    done
  done
done
QUILLMOOR_HEADLESS=1 "$qmtest" "$work"
