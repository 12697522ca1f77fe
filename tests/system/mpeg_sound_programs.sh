#!/usr/bin/env bash
# The BASIC programs that load MPEG audio files as sounds: the files are made here (a one-second
# tone encoded by lame, the same tone at 22,050 Hz mono as layer II by twolame, the MP3 inside a
# RIFF WAVE file by ffmpeg, and frames of layer I, which is refused), the programs of
# tests/sound_mpeg_programs/ are copied beside them and run by the conformance runner on the WAV
# file sink; then the program that plays the MP3 runs once more alone, and what the sink heard
# must be the tone, not silence; and the WAV file SAVE SOUND wrote of the MP3 must hold what mpg123
# decodes from it.
set -euo pipefail
qmtest="$1"
quillmoor="$2"
here="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ffmpeg -v error -y -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" -ac 2 "$work/tone.wav"
lame -t -b 128 --quiet "$work/tone.wav" "$work/tone.mp3"
ffmpeg -v error -y -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=1" -ac 1 "$work/tone22.wav"
twolame --quiet -b 64 "$work/tone22.wav" "$work/tone.mp2"
mpg123 -q --no-gapless -w "$work/mpg123.wav" "$work/tone.mp3"
ffmpeg -v error -y -i "$work/tone.mp3" -c:a copy -f wav "$work/tone_mp3.wav"
python3 -c "import sys; sys.stdout.buffer.write((b'\xff\xff\x90\x00' + bytes(413)) * 20)" > "$work/layer1.mp3"
cp "$here"/sound_mpeg_programs/*.qma "$work/"
status=0
QUILLMOOR_HEADLESS=1 QUILLMOOR_AUDIO="file:$work/sink.wav" "$qmtest" "$work" || status=1
(cd "$work" && QUILLMOOR_HEADLESS=1 QUILLMOOR_AUDIO="file:$work/heard.wav" "$quillmoor" -x load_and_play_mp3.qma) ||
  status=1
python3 - "$work/heard.wav" <<'PY' || status=1
import struct, sys, wave
with wave.open(sys.argv[1]) as heard:
    data = heard.readframes(heard.getnframes())
values = struct.unpack("<%dh" % (len(data) // 2), data)
peak = max(abs(v) for v in values) if values else 0
if peak < 1000:
    sys.exit(f"FAIL: the sink heard no tone (peak {peak})")
print(f"the sink heard the tone (peak {peak})")
PY
python3 - "$work/saved_from_mp3.wav" "$work/mpg123.wav" <<'PY' || status=1
import struct, sys, wave
def frames(path):
    with wave.open(path) as w:
        shape = (w.getnchannels(), w.getsampwidth(), w.getframerate())
        data = w.readframes(w.getnframes())
    return shape, struct.unpack("<%dh" % (len(data) // 2), data)
saved_shape, saved = frames(sys.argv[1])
reference_shape, reference = frames(sys.argv[2])
if saved_shape != reference_shape:
    sys.exit(f"FAIL: SAVE SOUND wrote {saved_shape}, mpg123 decodes {reference_shape}")
# The load decodes every whole frame, as mpg123 --no-gapless does.
if abs(len(saved) - len(reference)) > 2 * 1152 * 2:
    sys.exit(f"FAIL: SAVE SOUND wrote {len(saved)} values, mpg123 decodes {len(reference)}")
common = min(len(saved), len(reference))
worst = max(abs(a - b) for a, b in zip(saved[:common], reference[:common]))
if worst > 2:
    sys.exit(f"FAIL: the saved PCM differs from mpg123's by up to {worst}")
print(f"SAVE SOUND of the MP3 holds mpg123's PCM ({common} values, within {worst})")
PY
exit "$status"
