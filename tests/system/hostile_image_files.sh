#!/usr/bin/env bash
# Tiny image files that declare pictures near the largest size, loaded by a program with LOAD
# BITMAP headless: each is refused (the run stops at the warning that the file could not be
# loaded, status 1) or loaded (a run-length bitmap whose runs leave most of it black), in well
# under 100 MB; the time and peak memory of each load are reported. Last, a PNG declaring
# 16384 x 16384 under a 600 MB address-space limit: refused with the warning, never a crash.
# Usage: hostile_image_files.sh QUILLMOOR
set -u
quillmoor="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QUILLMOOR_HEADLESS=1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Sanitizer builds keep shadow memory and reserve address space: memory figures mean nothing there.
sanitized=0
ldd "$quillmoor" | grep -q 'libasan\|libubsan' && sanitized=1

python3 - "$work" <<'PYTHON'
import struct, sys, zlib
out = sys.argv[1]
def write(name, data):
    open(f"{out}/{name}", "wb").write(data)
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
side = 16384
# PNG: 69 bytes, 16384 x 16384 RGB, 10 bytes of image data.
write("declared.png", b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
      + chunk(b"IDAT", bytes(10)) + chunk(b"IEND", b""))
# PCX: the 128-byte header alone, 16384 x 16384 8-bit.
pcx = bytearray(128)
pcx[0:4] = bytes([10, 5, 1, 8])
struct.pack_into("<HHHH", pcx, 4, 0, 0, side - 1, side - 1)
pcx[65] = 1
struct.pack_into("<H", pcx, 66, side)
write("header.pcx", bytes(pcx))
# Run-length BMP, about 1 KB past its palette: runs on 100 rows spread over the picture, then the
# end of the bitmap. It is a whole file: it loads.
runs = b""
for row in range(100):
    runs += bytes([255, 7, 0, 2, 0, 160]) if row else bytes([255, 7])
runs += bytes([0, 1])
bits_at = 14 + 40 + 1024
bmp = b"BM" + struct.pack("<IHHI", bits_at + len(runs), 0, 0, bits_at)
bmp += struct.pack("<IiiHHIIiiII", 40, side, side, 1, 8, 1, len(runs), 0, 0, 0, 0)
bmp += bytes(c for i in range(256) for c in (i, i, i, 0)) + runs
write("runs.bmp", bmp)
# Group 4 fax TIFF of 2 KB whose one strip is declared 2 GB long.
entries = [(256, 4, side), (257, 4, side), (258, 3, 1), (259, 3, 4), (262, 3, 0), (273, 4, 8 + 2 + 8 * 12 + 4),
           (278, 4, side), (279, 4, 0x7FFFFFFF)]
tif = b"II*\0" + struct.pack("<IH", 8, len(entries))
for tag, kind, value in entries:
    tif += struct.pack("<HHI", tag, kind, 1) + (struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value))
tif += struct.pack("<I", 0) + bytes(2000)
write("fax.tif", tif)
# PSD: run-length, 16384 x 16384 and 20000 x 20000, the row counts and a few runs.
def psd(w, h):
    head = b"8BPS" + struct.pack(">H6xHIIHH", 1, 3, h, w, 8, 3) + bytes(12) + struct.pack(">H", 1)
    return head + bytes(2 * h * 3) + bytes([129, 7]) * 500
write("runs.psd", psd(side, side))
write("beyond.psd", psd(20000, 20000))
# TGA: run-length 16384 x 16384, 250 packets.
write("runs.tga", struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, side, side, 24, 0) + bytes([255, 1, 2, 3]) * 250)
PYTHON

cd "$work"
printf '%-14s %-9s %9s %12s\n' file outcome seconds "peak KB"
load() {  # file, expected outcome (refused or loaded)
  printf 'load bitmap "%s", 1\r\nset current bitmap 0\r\nprint bitmap exist(1)\r\nend\r\n' "$1" > load.qma
  /usr/bin/time -f '%e %M' -o time.txt "$quillmoor" -x load.qma > out.txt 2> err.txt
  local status=$? outcome=other
  [ "$status" = 0 ] && [ "$(tr -d '\r' < out.txt | tail -n 1)" = 1 ] && outcome=loaded
  [ "$status" = 1 ] && grep -q "could not be loaded" err.txt && outcome=refused
  read -r seconds peak < <(tail -n 1 time.txt)
  printf '%-14s %-9s %9s %12s\n' "$1" "$outcome" "$seconds" "$peak"
  [ "$outcome" = "$2" ] || fail "$1: $outcome (status $status: $(head -c 300 err.txt)), not $2"
  [ "$sanitized" = 1 ] || [ "$peak" -lt 102400 ] || fail "$1: peak memory $peak KB"
}
load declared.png refused
load header.pcx refused
load runs.bmp loaded
load fax.tif refused
load runs.psd refused
load beyond.psd refused
load runs.tga refused

if [ "$sanitized" = 0 ]; then
  printf 'load image "declared.png", 1\r\nend\r\n' > limited.qma
  (ulimit -v 600000 && "$quillmoor" -x limited.qma > out.txt 2> err.txt)
  status=$?
  [ "$status" = 1 ] && grep -q "could not be loaded" err.txt ||
    fail "declared.png under a 600 MB limit: status $status ($(head -c 300 err.txt))"
fi
[ "$failures" = 0 ] && echo "hostile image files: all passed"
exit $((failures > 0))
