#!/usr/bin/env bash
# Installs what building and running need plus what the tests, the benchmarks, the fuzzer and
# the CI checks need, when missing (one package-list update at most).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev  # the test and benchmark frameworks
  clang libclang-rt-14-dev                    # the fuzzers (libFuzzer)
  clang-format                                # the formatting check
  xvfb xauth x11-apps xdotool                 # a virtual display and typing for the window tests
  xclip                                       # the clipboard seen from another program
  imagemagick netpbm ffmpeg                   # test images and media made at test time
  lame twolame mpg123                         # MPEG audio fixtures made at test time, and the reference decoder
  sox                                         # WAV codec fixtures (ADPCM, A-law, mu-law, wide PCM) and their reference decoding
  fonts-dejavu-core fonts-liberation2         # fonts for the text-drawing tests
  lua5.4 valgrind python3                     # benchmarks side by side and instruction counts
  luajit brandy yabasic                       # the other peers of the side-by-side benchmark
  python3-pyftpdlib iproute2                  # FTP server and loopback in the net tests' private namespaces
  assimp-utils                                # .x files made by an outside exporter for the .x reader's tests
)

exec "$root/scripts/setup.sh" "${test_packages[@]}"
