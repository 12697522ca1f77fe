#!/usr/bin/env bash
# Writes the MPEG audio fuzzer's seeds into fuzz/corpus/mpeg_fuzzer/ (or OUT): a tenth of a second
# of each kind the decoder knows, made by lame, twolame and ffmpeg from a tone with clicks (for
# short blocks): layer III MPEG-1 joint stereo, MPEG-2 mono, MPEG-2.5 at 8 kHz, layer II stereo
# with CRC and mono, an ID3v2-tagged file and an MP3 inside a RIFF WAVE file.
# Usage: fuzz/make_mpeg_seeds.sh [OUT]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/fuzz/corpus/mpeg_fuzzer}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tone() {  # rate channels file
  ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=$1:duration=0.12" \
    -f lavfi -i "anoisesrc=d=0.12:r=$1:a=0.3,volume=enable='between(t,0.05,0.06)':volume=1,volume=enable='lt(t,0.05)+gt(t,0.06)':volume=0" \
    -filter_complex amix=inputs=2 -ac "$2" "$3"
}
tone 44100 2 "$work/s44.wav"
tone 22050 1 "$work/m22.wav"
tone 48000 2 "$work/s48.wav"
lame -t -b 128 -m j --quiet "$work/s44.wav" "$out/layer3_44100_joint.mp3"
lame -t -b 64 -m m --quiet "$work/m22.wav" "$out/layer3_22050_mono.mp3"
lame -t -b 16 -m m --resample 8 --quiet "$work/m22.wav" "$out/layer3_mpeg25_8000.mp3"
lame -t -b 96 -m f --quiet "$work/s44.wav" "$out/layer3_44100_mid_side.mp3"
twolame --quiet -b 192 -p "$work/s48.wav" "$out/layer2_48000_crc.mp2"
twolame --quiet -b 64 -m m "$work/m22.wav" "$out/layer2_22050_mono.mp2"
lame -b 64 -m m --quiet --tt seed --add-id3v2 "$work/m22.wav" "$out/layer3_id3v2.mp3"
ffmpeg -loglevel error -y -i "$out/layer3_22050_mono.mp3" -c:a copy -f wav "$out/layer3_in_riff.wav"
ls -l "$out"
