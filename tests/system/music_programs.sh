#!/usr/bin/env bash
# The BASIC programs of the music commands on the WAV file sink: the files are made here (a tone as
# WAV by sox, MP3 by lame and Ogg by ffmpeg, a short WAV, a MIDI file of a few notes and a damaged
# one written by python), the programs of tests/music_programs/ run beside them (a program with
# REM CD TRACKS has a fake drive, the others none). A .mod file ends the run with the
# "not in this build" message; without a soundfont a MIDI file gives 3502.
set -euo pipefail
qmtest="$1"
quillmoor="$2"
here="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 1 sine 440 vol 0.5
sox -n -r 22050 -c 1 -b 16 "$work/short.wav" synth 0.4 sine 660 vol 0.5
lame -b 128 --quiet "$work/tone.wav" "$work/tone.mp3"
ffmpeg -v error -y -i "$work/tone.wav" -c:a libvorbis "$work/tone.ogg"
python3 - "$work" <<'PY'
import struct, sys
def track(events):
    return b"MTrk" + struct.pack(">I", len(events)) + events
notes = b""
for note in (60, 64, 67, 72):
    notes += b"\x00\x90" + bytes([note, 100]) + b"\x83\x60\x80" + bytes([note, 0])
notes += b"\x00\xff\x2f\x00"
header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480)
open(sys.argv[1] + "/notes.mid", "wb").write(header + track(b"\x00\xc0\x00" + notes))
open(sys.argv[1] + "/damaged.mid", "wb").write(header + b"MTrk" + struct.pack(">I", 400) + notes[:20])
PY
mkdir -p "$work/files"
cp "$here"/music_programs/*.qma "$work"/*.wav "$work"/*.mp3 "$work"/*.ogg "$work"/*.mid "$work/files/"
cp "$work/tone.wav" "$work/files/it's \"here\".wav"
status=0
QUILLMOOR_HEADLESS=1 QUILLMOOR_AUDIO="file:$work/sink.wav" "$qmtest" "$work/files" || status=1

# Module files wait for their players: the run ends naming the command and the kind.
printf 'load music "song.mod", 1\n' > "$work/module.qma"
: > "$work/song.mod"
if (cd "$work" && QUILLMOOR_HEADLESS=1 QUILLMOOR_AUDIO=none "$quillmoor" -x module.qma) > "$work/out.txt" 2>&1; then
  echo "FAIL: LOAD MUSIC of a .mod ended with status 0"; status=1
fi
if ! grep -q "LOAD MUSIC of MOD files is not in this build" "$work/out.txt"; then
  echo "FAIL: LOAD MUSIC of a .mod: $(cat "$work/out.txt")"; status=1
fi

# Without the soundfont the MIDI file cannot be played: 3502, and the reason on stderr.
printf 'load music "notes.mid", 1\n' > "$work/nofont.qma"
if (cd "$work" && QUILLMOOR_HEADLESS=1 QUILLMOOR_AUDIO="file:$work/nofont.wav" QUILLMOOR_SOUNDFONT="$work/none.sf2" \
    "$quillmoor" -x nofont.qma) > "$work/out.txt" 2>&1; then
  echo "FAIL: a MIDI file without a soundfont loaded"; status=1
fi
if ! grep -q "Music could not be loaded" "$work/out.txt" || ! grep -q "soundfont" "$work/out.txt"; then
  echo "FAIL: a MIDI file without a soundfont: $(cat "$work/out.txt")"; status=1
fi
# An absolute path is used as it is.
printf 'load music "%s/tone.wav", 1\nplay music 1\ne = music exist(1)\nif e = 0 then end\nprint "played"\n' "$work" \
  > "$work/absolute.qma"
if ! (cd "$work/files" && QUILLMOOR_HEADLESS=1 QUILLMOOR_AUDIO="file:$work/absolute.wav" "$quillmoor" -x ../absolute.qma) \
    > "$work/out.txt" 2>&1 || ! grep -q "played" "$work/out.txt"; then
  echo "FAIL: LOAD MUSIC of an absolute path: $(cat "$work/out.txt")"; status=1
fi
exit "$status"
