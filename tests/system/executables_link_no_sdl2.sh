#!/usr/bin/env bash
# The executables link neither SDL2 nor the image, font, network or call libraries: the sdl2
# backend loads SDL2 when a window opens, each image format and the fonts load their library at
# first use, ENet and libcurl load at the first net or FTP command, and CALL DLL opens libffi at its
# first call, so a program that needs none of them starts without mapping any.
set -u
failures=0
for executable in "$@"; do
  needed="$(readelf -d "$executable" | grep NEEDED)"
  if grep -qiE "sdl|png|jpeg|tiff|freetype|fontconfig|enet|curl|ffi" <<< "$needed"; then
    echo "FAIL: $(basename "$executable") links a library it should open at first use:"
    echo "$needed"
    failures=1
  fi
done
if [ "$failures" -eq 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; exit 1; fi
