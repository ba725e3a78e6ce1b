#!/bin/sh
# The engine's speed and memory, whole process, against the FFT lower bound measured in the
# same run. Usage: bench/engine/run.sh [BUILD_DIR]   (default: build)
# With ORVANE_BENCH_CPUS=0,1 in the environment, everything runs on those processors only.
#
# Makes a 60-second speech modulator (mono, 44.1 kHz, espeak-ng) and a 60-second stereo
# sawtooth-chord carrier (sox), their 10-minute and 5-second versions, then times `vocoder`
# (median of 5 runs: wall time, CPU time, peak resident memory) and engine_bench's
# BM_FftLowerBound, and the same 60 s voice at 48 kHz over the 44.1 kHz carrier against it at
# 44.1 kHz. ORVANE_BENCH_REFERENCE=OTHER/vocoder also times another engine beside it (versus.sh
# builds an earlier commit's and runs this script in that form).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
vocoder=$build/bin/vocoder
bench=$build/bin/engine_bench
[ -x "$vocoder" ] && [ -x "$bench" ] || {
  echo "run.sh: build the vocoder and engine_bench targets in $build first" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# Speech: a long stream of sentences, 22.05 kHz from espeak-ng, converted to 44.1 kHz.
python3 - "$work/text.txt" <<'PY'
import random, sys
random.seed(5)
words = ("the quick brown fox jumps over a lazy dog while seven singers hum softly across "
         "the quiet harbour at night and every voice rises into the cold clear air").split()
with open(sys.argv[1], "w") as f:
    for _ in range(40):
        f.write(" ".join(random.choice(words) for _ in range(14)).capitalize() + ". ")
PY
espeak-ng -f "$work/text.txt" -w "$work/speech22.wav"
sox "$work/speech22.wav" -r 44100 -b 16 "$work/speech-long.wav" gain -n -1
sox "$work/speech-long.wav" "$work/mod60.wav" repeat 9 trim 0 60
sox "$work/speech22.wav" -r 48000 -b 16 "$work/speech-long48.wav" gain -n -1
sox "$work/speech-long48.wav" "$work/mod60-48k.wav" repeat 9 trim 0 60
# Carrier: a minor chord of sawtooths, detuned between the two channels.
sox -n -r 44100 -b 16 -c 6 "$work/chord6.wav" synth 60 \
  sawtooth 110 sawtooth 130.8 sawtooth 164.8 sawtooth 110.4 sawtooth 131.3 sawtooth 165.4
sox "$work/chord6.wav" "$work/car60.wav" remix 1,2,3 4,5,6 gain -n -3
sox "$work/mod60.wav" "$work/mod600.wav" repeat 9
sox "$work/car60.wav" "$work/car600.wav" repeat 9
sox "$work/mod60.wav" "$work/mod5.wav" trim 0 5
sox "$work/car60.wav" "$work/car5.wav" trim 0 5

exec python3 "$here/measure.py" "$vocoder" "$bench" "$work"
