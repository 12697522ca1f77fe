#!/usr/bin/env bash
# A program playing a WAV file is heard through the WAV file sink (QUILLMOOR_AUDIO=file:PATH): sox
# makes a second of a 440 Hz tone as IMA ADPCM (so the codec path plays too), the program plays it
# and waits 1.5 s, and the output holds the tone.
set -euo pipefail
quillmoor="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
sox -D -n -r 22050 -c 1 -e ima-adpcm tone.wav synth 1 sine 440 gain -6
cat > tone.qma <<'PROGRAM'
sync on
load sound "tone.wav", 1
play sound 1
t = timer()
repeat
  sync
until timer() - t > 1500
end
PROGRAM
QUILLMOOR_HEADLESS=1 QUILLMOOR_AUDIO="file:$work/out.wav" "$quillmoor" -x tone.qma

# The tone's frequency from the crossings of the left channel within its sounding stretches (a
# busy machine can leave a real-time output short of samples for a moment), a quarter second at least.
python3 - "$work/out.wav" <<'CHECK'
import struct, sys
data = open(sys.argv[1], 'rb').read()[44:]
left = struct.unpack('<%dh' % (len(data) // 2), data[:len(data) // 2 * 2])[0::2]
# Stretches without 32 silent frames in a row.
stretches, start, quiet = [], None, 0
for i, v in enumerate(list(left) + [0] * 32):
    if v != 0:
        start, quiet = (i if start is None else start), 0
    elif start is not None:
        quiet += 1
        if quiet == 32:
            stretches.append(left[start:i - 31])
            start, quiet = None, 0
stretches = [part for part in stretches if len(part) >= 441]
frames = sum(len(part) for part in stretches)
if frames < 11025:
    sys.exit('FAIL: %s holds no tone of a quarter second' % sys.argv[1])
# Crossings with a margin, so the codec's noise around zero counts no extra ones.
def crossings(part):
    count, side = 0, 0
    for v in part:
        now = 1 if v > 1000 else (-1 if v < -1000 else side)
        count += side != 0 and now != side
        side = now
    return count
crossings = sum(crossings(part) for part in stretches)
frequency = crossings / 2 / (frames / 44100)
if abs(frequency - 440) > 2:
    sys.exit('FAIL: %s holds %.1f Hz, not 440' % (sys.argv[1], frequency))
CHECK
echo "sound file sink: the WAV file's tone is heard"
