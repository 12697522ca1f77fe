#!/bin/bash
# CPU time of our MPEG audio decoder beside the mpg123 program, on the same three files decoded to
# nothing: layer III 128 kbit/s 44.1 kHz stereo, layer III 64 kbit/s 22.05 kHz mono and layer II
# 192 kbit/s 44.1 kHz stereo, each three minutes long (made by lame and twolame first).
#   bench/mpeg_side_by_side.sh BUILD_DIR [ROUNDS]
# Every round decodes each file once with each decoder, interleaved, so both see the same machine
# load; the script prints the median CPU seconds (user + system) of ROUNDS runs (5 by default) and
# our ratio to mpg123. Then the wall time of a whole load as a sample load does it (open with the
# exact frame count, then decode every frame into one buffer) of the three-minute layer III file,
# and of LOAD SOUND of that file in a BASIC program (timed by TIMER() around it, on the WAV sink).
set -euo pipefail
build=${1:?usage: mpeg_side_by_side.sh BUILD_DIR [ROUNDS]}
rounds=${2:-5}
build=$(cd "$build" && pwd)
decoder=$build/tools/mpeg_decode
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Three minutes of a chord, a sweep and noise, as music-like material for the encoders.
for spec in "44100 2 stereo44" "22050 1 mono22"; do
  read -r rate channels name <<< "$spec"
  ffmpeg -loglevel error -y -f lavfi \
    -i "aevalsrc=0.3*sin(2*PI*440*t)+0.2*sin(2*PI*(300+40*t)*t)+0.1*(random(0)-0.5):s=$rate:d=180" \
    -ac "$channels" "$name.wav"
done
lame -t -b 128 -m j --quiet stereo44.wav layer3_128k_stereo.mp3
lame -t -b 64 -m m --quiet mono22.wav layer3_64k_mono.mp3
twolame --quiet -b 192 stereo44.wav layer2_192k_stereo.mp2
files=(layer3_128k_stereo.mp3 layer3_64k_mono.mp3 layer2_192k_stereo.mp2)

python3 - "$rounds" "$decoder" "${files[@]}" <<'PY'
import os, statistics, subprocess, sys
rounds, decoder, files = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
runners = {"quillmoor": lambda f: [decoder, f], "mpg123": lambda f: ["mpg123", "-q", "-t", f]}
times = {(name, f): [] for name in runners for f in files}
for _ in range(rounds):
    for f in files:
        for name, command in runners.items():
            child = subprocess.Popen(command(f), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            _, status, usage = os.wait4(child.pid, 0)
            if os.waitstatus_to_exitcode(status) != 0:
                sys.exit(f"{' '.join(command(f))}: failed")
            times[(name, f)].append(usage.ru_utime + usage.ru_stime)
print(f"{'file':<26} {'quillmoor':>10} {'mpg123':>10} {'ratio':>7}")
for f in files:
    ours, theirs = statistics.median(times[("quillmoor", f)]), statistics.median(times[("mpg123", f)])
    print(f"{f:<26} {ours:10.3f} {theirs:10.3f} {ours / theirs:7.2f}")
print(f"(median CPU seconds of {rounds} runs, user + system; three minutes of audio each)")
PY
"$decoder" --load layer3_128k_stereo.mp3
cat > load.qma <<'QMA'
start = timer()
load sound "layer3_128k_stereo.mp3", 1
took = timer() - start
print "LOAD SOUND of layer3_128k_stereo.mp3: "; took; " ms wall time, sound exist "; sound exist(1)
QMA
QUILLMOOR_HEADLESS=1 QUILLMOOR_AUDIO="file:$work/sink.wav" "$build/quillmoor" -x load.qma
