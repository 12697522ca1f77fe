#!/usr/bin/env bash
# Writes the seeds of the WAV fuzzers: for wav_fuzzer (fuzz/corpus/wav_fuzzer/, or OUT/wav_fuzzer)
# short sox-made files of each codec and width (IMA ADPCM, Microsoft ADPCM, A-law, mu-law, 8-, 24-
# and 32-bit PCM, float, six channels) and hand-made files with a sampler loop, cue points with
# labels and an odd chunk before the data; for sound_codec_fuzzer (its own folder) each codec's
# format and data in that fuzzer's layout (8 header bytes, the extra bytes, the data).
# Usage: fuzz/make_sound_seeds.sh [OUT]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/fuzz/corpus}"
wav="$out/wav_fuzzer" codec="$out/sound_codec_fuzzer"
mkdir -p "$wav" "$codec"
tone() {  # name, sox output options
  sox -D -n -r 8000 -c "$2" $3 "$wav/$1.wav" synth 0.04 sine 440 sine 1000
}
tone ima_mono 1 "-e ima-adpcm"
tone ima_stereo 2 "-e ima-adpcm"
tone ms_mono 1 "-e ms-adpcm"
tone ms_stereo 2 "-e ms-adpcm"
tone alaw 2 "-e a-law"
tone ulaw 1 "-e u-law"
tone pcm8 1 "-b 8"
tone pcm24 2 "-b 24"
tone pcm32 1 "-b 32"
tone float32 2 "-e float -b 32"
tone six_channels 6 "-b 16"

python3 - "$wav" "$codec" <<'SEEDS'
import os, struct, sys
wav, codec = sys.argv[1], sys.argv[2]

def chunk(name, body):
    return name + struct.pack('<I', len(body)) + body + (b'\0' if len(body) % 2 else b'')

def riff(chunks):
    return b'RIFF' + struct.pack('<I', 4 + len(chunks)) + b'WAVE' + chunks

fmt = chunk(b'fmt ', struct.pack('<HHIIHH', 1, 1, 8000, 16000, 2, 16))
data = chunk(b'data', struct.pack('<300h', *range(300)))
sampler = chunk(b'smpl', b'\0' * 28 + struct.pack('<I', 1) + b'\0' * 12 + struct.pack('<II', 100, 199) + b'\0' * 8)
cues = chunk(b'cue ', struct.pack('<I', 2) + b''.join(
    struct.pack('<II', i, p) + b'data' + struct.pack('<III', 0, 0, p) for i, p in ((1, 10), (2, 20))))
labels = chunk(b'LIST', b'adtl' + chunk(b'labl', struct.pack('<I', 2) + b'second\0') +
               chunk(b'labl', struct.pack('<I', 1) + b'first label\0'))
odd = chunk(b'LIST', b'INFOabc')
open(os.path.join(wav, 'loop_cues_labels.wav'), 'wb').write(riff(fmt + sampler + cues + labels + data))
open(os.path.join(wav, 'odd_chunk.wav'), 'wb').write(riff(fmt + odd + data))

# Each sox-made codec file in the codec fuzzer's layout.
tags = {0x11: 0, 0x02: 1, 0x06: 2, 0x07: 3, 0x01: 4, 0x03: 5, 0xFFFE: 6}
for name in sorted(os.listdir(wav)):
    blob = open(os.path.join(wav, name), 'rb').read()
    at, form, body = 12, None, None
    while at + 8 <= len(blob):
        cid, size = blob[at:at + 4], struct.unpack('<I', blob[at + 4:at + 8])[0]
        if cid == b'fmt ': form = blob[at + 8:at + 8 + size]
        if cid == b'data': body = blob[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    if form is None or body is None: continue
    tag, channels, _, _, align, bits = struct.unpack('<HHIIHH', form[:16])
    extra = form[18:18 + struct.unpack('<H', form[16:18])[0]] if len(form) >= 18 else b''
    if tag not in tags or channels > 255 or bits > 255 or len(extra) > 255: continue
    header = bytes([tags[tag], channels, bits, align & 0xFF, align >> 8, len(extra), 3, 0])
    open(os.path.join(codec, name.replace('.wav', '.seed')), 'wb').write(header + extra + body[:2048])
SEEDS
ls -l "$wav" "$codec"
