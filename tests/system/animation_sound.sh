#!/usr/bin/env bash
# An animation's sound track is heard: ffmpeg makes an AVI with a 440 Hz PCM track, a program
# plays it for 3.5 s, and the output holds the tone, once through the WAV file sink
# (QUILLMOOR_AUDIO=file:PATH) and once through SDL2 audio with SDL's disk driver.
set -euo pipefail
quillmoor="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
ffmpeg -v error -y -f lavfi -i "color=blue:s=64x48:r=10:d=4,format=bgr24" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=4" \
  -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le -ac 2 tone.avi
cat > tone.qma <<'PROGRAM'
sync on
load animation "tone.avi", 1
play animation 1
t = timer()
repeat
  sync
until timer() - t > 3500
end
PROGRAM

# The tone's frequency from the zero crossings of the left channel within its sounding stretches
# (a busy machine can leave a real-time output short of samples for a moment: the silence it plays
# then is no part of the tone, and the run plays long enough to leave room for it); the stretches
# must last half a second together, and the tone must
# lie within 2 Hz of 440.
check_tone() {
  python3 - "$1" "$2" <<'CHECK'
import struct, sys
data = open(sys.argv[1], 'rb').read()[int(sys.argv[2]):]
left = list(struct.unpack('<%dh' % (len(data) // 2), data[:len(data) // 2 * 2])[0::2])
stretches, start, zeros = [], None, 0
for i, v in enumerate(left + [0] * 32):
    if v != 0:
        if start is None: start = i
        zeros = 0
    elif start is not None:
        zeros += 1
        if zeros == 32:
            stretches.append(left[start:i - 31])
            start, zeros = None, 0
stretches = [part for part in stretches if len(part) >= 441]
frames = sum(len(part) for part in stretches)
if frames < 22050:
    sys.exit('FAIL: %s holds no tone of half a second' % sys.argv[1])
crossings = sum(sum(1 for a, b in zip(part, part[1:]) if (a < 0) != (b < 0)) for part in stretches)
frequency = crossings / 2 / (frames / 44100)
if abs(frequency - 440) > 2:
    sys.exit('FAIL: %s holds %.1f Hz, not 440' % (sys.argv[1], frequency))
CHECK
}

QUILLMOOR_HEADLESS=1 QUILLMOOR_AUDIO="file:$work/out.wav" "$quillmoor" -x tone.qma
check_tone "$work/out.wav" 44
QUILLMOOR_HEADLESS=1 QUILLMOOR_AUDIO=sdl SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw" \
  "$quillmoor" -x tone.qma 2>/dev/null
check_tone "$work/out.raw" 0
echo "animation sound: the tone is heard through the WAV sink and SDL audio"
