#!/usr/bin/env bash
# Makes the pictures and the clip the example programs load, into examples/media/ or the folder
# given: the ship and the enemy of the sprite game, the landscape of the pictures example
# (ImageMagick), and the clip of the animation example (ffmpeg, lossless, so the example can check
# its pixels). The files are shipped with the examples; run this again after changing it.
# Usage: scripts/make_example_media.sh [FOLDER]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/examples/media}"
mkdir -p "$out"
# The colours the examples check have channels of 0 or 255 only: a picture's colour and INK's
# reach a 16-bit screen by different roundings, and only those two values agree. Black is the
# colour sprites leave out.

# The player's ship: a green arrow pointing up, 32x24.
convert -size 32x24 xc:black -fill '#00FF00' -draw "polygon 16,0 31,23 16,17 0,23" \
  -strip -type TrueColor "PNG24:$out/ship.png"
# An enemy: a red ball with a yellow eye, 24x24.
convert -size 24x24 xc:black -fill '#FF0000' -draw "circle 11.5,11.5 11.5,0.5" \
  -fill '#FFFF00' -draw "rectangle 9,8 14,13" -strip -type TrueColor "PNG24:$out/enemy.png"
# The landscape: blue sky over green ground, a yellow sun and a brown house, 320x240.
convert -size 320x240 xc:'#0080F8' -fill '#008000' -draw "rectangle 0,160 319,239" \
  -fill '#FFFF00' -draw "circle 260,50 260,80" -fill '#A05000' -draw "rectangle 60,110 139,169" \
  -fill '#FF0000' -draw "polygon 50,110 100,70 150,110" -strip -type TrueColor "PNG24:$out/landscape.png"
# The clip: a white square crossing a blue screen in three seconds, 10 frames a second, 128x96.
ffmpeg -v error -y -f lavfi -i "color=c=0x0000FF:s=128x96:r=10:d=3,format=bgr0" \
  -f lavfi -i "color=c=white:s=24x24:r=10:d=3,format=bgr0" \
  -filter_complex "[0][1]overlay=x='8+t*32':y=36:format=rgb,format=bgr0" -c:v ffv1 -pix_fmt bgr0 "$out/clip.avi"
