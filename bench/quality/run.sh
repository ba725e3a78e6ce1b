#!/bin/sh
# The engine's sound figures: makes the material (espeak-ng voices, sox carriers) into a scratch
# folder, then quality_bench renders the matrix with the engine and prints every figure.
#
# Usage: bench/quality/run.sh [VOCODER]
#   VOCODER   the engine to measure (default: ORVANE_VOCODER, else BUILD/bin/vocoder)
# Environment:
#   ORVANE_BUILD          the build folder holding bin/quality_bench (default: build)
#   ORVANE_QUALITY_JOBS   renders at once (default 3)
#   ORVANE_QUALITY_KEEP=1 keeps the scratch folder (material and renders) and says where
#   ORVANE_QUALITY_ONLY   a comma-separated list of settings, e.g. 1024/124/32,256/0/16
#   ORVANE_QUALITY_QUICK=1 the quick form (CI): the main figures at three settings
# Exit status 0 when every figure holds, 1 when one does not, 2 when the run itself failed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${ORVANE_BUILD:-$root/build}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
vocoder=${1:-${ORVANE_VOCODER:-$build/bin/vocoder}}
case $vocoder in /*) ;; *) vocoder=$(pwd)/$vocoder ;; esac
bench=$build/bin/quality_bench
[ -x "$vocoder" ] || { echo "run.sh: no engine at $vocoder" >&2; exit 2; }
[ -x "$bench" ] || { echo "run.sh: build quality_bench in $build first (benchmarks on)" >&2; exit 2; }
for tool in sox espeak-ng; do
  command -v $tool >/dev/null || { echo "run.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done

mkdir -p "$build/quality"
work=$(mktemp -d "$build/quality/run.XXXXXX")
if [ "${ORVANE_QUALITY_KEEP:-0}" = 1 ]; then
  echo "run.sh: material and renders kept in $work" >&2
else
  trap 'rm -rf "$work"' EXIT INT TERM
fi
m=$work/material
mkdir -p "$m"

# Speech: espeak-ng (22.05 kHz) at 44.1 kHz, 16 bits, peaking at -1 dBFS.
say() {  # voice, text, name
  espeak-ng -v "$1" -w "$m/$3-22k.wav" "$2"
  sox -R "$m/$3-22k.wav" -b 16 "$m/$3.wav" gain -6 rate 44100 gain -n -1
}
say en "The quick brown fox jumps over the lazy dog, while seven singers hum across the quiet harbour." male
say en+f3 "Every voice rises into the cold clear air, as night falls over the old town and its lights." female
say en+m3 "A gentle breeze carried the scent of pine needles over the silent valley below." male2
say en-us+f4 "She sells fresh peaches at the market, and sings softly while the morning passes." female2
say en "Sister Susie sits and sews shirts for soldiers; she says the sixth sheep is sick. Yes, success!" sibilant
# The modulator at its own rate, for the output's rate and length.
sox -R "$m/male-22k.wav" -b 16 "$m/male-22050.wav" gain -n -1

# Speech with a pause of 400 ms and a white noise floor 64 dB under its peak (RMS).
espeak-ng -v en -w "$m/a-22k.wav" "Seven singers hum softly."
espeak-ng -v en -w "$m/b-22k.wav" "The harbour is quiet tonight."
sox -R "$m/a-22k.wav" "$m/a.wav" gain -6 rate 44100
sox -R "$m/b-22k.wav" "$m/b.wav" gain -6 rate 44100
sox -R -r 44100 -c 1 -n "$m/gap.wav" trim 0 0.4
sox -R "$m/a.wav" "$m/gap.wav" "$m/b.wav" -b 16 "$m/clean.wav" gain -n -1
length=$(soxi -D "$m/clean.wav")
sox -R -r 44100 -c 1 -n "$m/floor-raw.wav" synth "$length" whitenoise
rms=$(sox -R "$m/floor-raw.wav" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
gain=$(awk -v r="$rms" 'BEGIN {printf "%.6f", 10 ^ ((-1 - 64) / 20) / r}')
sox -R -m -v 1 "$m/clean.wav" -v "$gain" "$m/floor-raw.wav" -b 16 "$m/noisy.wav"
rm -f "$m"/*-22k.wav "$m/a.wav" "$m/b.wav" "$m/gap.wav" "$m/clean.wav" "$m/floor-raw.wav"

# Carriers, 7 s (longer than every modulator), 44.1 kHz, 16 bits.
# Each tone 10 dB under full scale, so that their mix does not clip.
sox -R -r 44100 -c 3 -n "$m/chord3.wav" synth 7 sawtooth 110 sawtooth 130.8 sawtooth 164.8 gain -10
sox -R "$m/chord3.wav" -b 16 "$m/saw-mono.wav" remix 1,2,3 gain -n -3
sox -R -r 44100 -c 6 -n "$m/chord6.wav" synth 7 \
  sawtooth 110 sawtooth 130.8 sawtooth 164.8 sawtooth 110.4 sawtooth 131.3 sawtooth 165.4 gain -10
sox -R "$m/chord6.wav" -b 16 "$m/saw-stereo.wav" remix 1,2,3 4,5,6 gain -n -3
sox -R -r 44100 -c 1 -n -b 16 "$m/white.wav" synth 7 whitenoise gain -n -3
sox -R -r 44100 -c 1 -n -b 16 "$m/pink.wav" synth 7 pinknoise highpass 20 gain -n -3
# A pad whose right channel is its left turned over: the channels' mono mix is silence.
sox -R -r 44100 -c 3 -n "$m/pad3.wav" synth 7 sawtooth 220 sawtooth 277.2 sawtooth 329.6 gain -10
sox -R -D "$m/pad3.wav" -b 16 "$m/antiphase.wav" remix 1v0.3,2v0.3,3v0.3 1v-0.3,2v-0.3,3v-0.3 lowpass 2500 gain -n -3
# The mono chord on the left channel only.
sox -R "$m/saw-mono.wav" "$m/hard-left.wav" remix 1 0
# The mono chord as stereo with two identical channels.
sox -R "$m/saw-mono.wav" "$m/dual-mono.wav" remix 1 1
# One second of a soft noise pad (white noise under a gentle low-pass at 3 kHz), which the engine
# repeats under longer modulators: its level above 12 kHz is steady, and the jump where its end
# meets its start is the only sharp edge in it.
sox -R -r 44100 -c 1 -n -b 16 "$m/loop.wav" synth 1 whitenoise lowpass 3000 gain -n -3
# The same pad made 6 s long, which the engine does not repeat: what the loop figure's windows
# give where nothing loops.
sox -R -r 44100 -c 1 -n -b 16 "$m/unlooped.wav" synth 6 whitenoise lowpass 3000 gain -n -3
# The chord low-passed steeply at 3 kHz: next to nothing above it.
sox -R "$m/chord3.wav" -b 16 "$m/dark.wav" remix 1,2,3 sinc -3000 gain -n -3
rm -f "$m/chord3.wav" "$m/chord6.wav" "$m/pad3.wav"

# Music-like carriers, 7 s, stereo, mixed here from synthesised parts, each part well under
# full scale so that no mix or effect clips.
# chord NAME SECONDS FREQ... : plucked notes with their harmonics, the notes spread across the
# stereo field.
chord() {
  name=$1 seconds=$2
  shift 2
  tones=""
  for f in "$@"; do tones="$tones pluck $f"; done
  sox -R -r 44100 -n -c $# "$m/$name-n.wav" synth "$seconds" $tones gain -12
  left="" right="" i=1
  for f in "$@"; do
    l=$(awk -v i=$i -v n=$# 'BEGIN {printf "%.2f", 0.3 + 0.4 * (i - 1) / (n - 1)}')
    left="$left${left:+,}${i}v$l" right="$right${right:+,}${i}v$(awk -v l=$l 'BEGIN {print 1 - l}')"
    i=$((i + 1))
  done
  sox -R "$m/$name-n.wav" "$m/$name.wav" remix "$left" "$right"
  rm -f "$m/$name-n.wav"
}
# Jazz-like: four seventh chords with a walking bass note, brushes (short noise bursts on the
# off-beats, high-passed) and a ride; reverb for the room.
chord j1 1.75 130.8 164.8 196 246.9 65.4
chord j2 1.75 146.8 174.6 220 261.6 73.4
chord j3 1.75 98 123.5 146.8 174.6 49
chord j4 1.75 130.8 164.8 196 246.9 65.4
sox -R "$m/j1.wav" "$m/j2.wav" "$m/j3.wav" "$m/j4.wav" "$m/jchords.wav"
sox -R -r 44100 -n -c 2 "$m/brush1.wav" synth 0.08 whitenoise gain -6 highpass 4000 fade 0.002 0.08 0.07 pad 0.16 0.198
sox -R "$m/brush1.wav" "$m/brushes.wav" repeat 16 trim 0 7
sox -R -m -v 1 "$m/jchords.wav" -v 0.25 "$m/brushes.wav" -b 16 "$m/jazz.wav" gain -6 reverb 30 gain -n -3
# Strings-like: a pad of detuned sawtooths, slow attack, softened, wide (reverb).
sox -R -r 44100 -n -c 6 "$m/str6.wav" synth 7 sawtooth 220 sawtooth 277.2 sawtooth 329.6 \
  sawtooth 221 sawtooth 278.4 sawtooth 331 fade 0.8 7 1 gain -10
sox -R "$m/str6.wav" -b 16 "$m/strings.wav" remix 1,2,3 4,5,6 lowpass 4000 tremolo 5 15 gain -6 reverb 50 gain -n -3
# A near-mono drum stem: kick (a falling sine), snare (a noise burst) and hats, the same on both
# sides but for a little room.
sox -R -r 44100 -n -c 1 "$m/kick.wav" synth 0.25 sine 110:45 fade 0 0.25 0.2 pad 0 0.25
sox -R -r 44100 -n -c 1 "$m/snare.wav" synth 0.12 whitenoise gain -6 bandpass 2000 1.5 fade 0.001 0.12 0.1 pad 0 0.38
sox -R -r 44100 -n -c 1 "$m/hat.wav" synth 0.04 whitenoise gain -6 highpass 7000 fade 0 0.04 0.03 pad 0 0.085
sox -R "$m/kick.wav" "$m/snare.wav" "$m/kickbar.wav"
sox -R "$m/kickbar.wav" "$m/kicks.wav" repeat 9 trim 0 7
sox -R "$m/hat.wav" "$m/hats.wav" repeat 56 trim 0 7
sox -R -m -v 0.5 "$m/kicks.wav" -v 0.25 "$m/hats.wav" "$m/drum1.wav"
sox -R "$m/drum1.wav" -b 16 "$m/drums.wav" remix 1 1 gain -6 reverb 10 10 20 gain -n -3
# A waltz: oom-pah-pah, a low note then two chord stabs a bar, two chords.
chord w1 0.6 98 49
chord w2 0.3 196 246.9 293.7
chord w3 0.6 110 55
chord w4 0.3 220 277.2 329.6
sox -R "$m/w1.wav" "$m/w2.wav" "$m/w2.wav" "$m/w3.wav" "$m/w4.wav" "$m/w4.wav" "$m/wbars.wav"
sox -R "$m/wbars.wav" -b 16 "$m/waltz.wav" repeat 3 trim 0 7 gain -6 reverb 40 gain -n -3
rm -f "$m"/j?.wav "$m"/w?.wav "$m/jchords.wav" "$m/brush1.wav" "$m/brushes.wav" "$m/str6.wav" \
  "$m/kick.wav" "$m/snare.wav" "$m/hat.wav" "$m/kickbar.wav" "$m/kicks.wav" "$m/hats.wav" \
  "$m/drum1.wav" "$m/wbars.wav"
# Voices as a microphone in a room gives them: the voice with a little reverb, over a floor of
# room tone (pink noise, RMS at FLOOR dBFS) that is under and between the words, and breaths that
# rise out of it. room NAME FLOOR SOURCE: SOURCE (a voice of the above, or a file made below).
room() {
  length=$(soxi -D "$3")
  sox -R -r 44100 -c 1 -n "$m/tone-raw.wav" synth "$length" pinknoise highpass 40
  rms=$(sox -R "$m/tone-raw.wav" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
  gain=$(awk -v r="$rms" -v f="$2" 'BEGIN {printf "%.6f", 10 ^ (f / 20) / r}')
  sox -R "$3" "$m/dry.wav" reverb 30 50 40 gain -n -1
  sox -R -m -v 1 "$m/dry.wav" -v "$gain" "$m/tone-raw.wav" -b 16 "$m/$1.wav"
  rm -f "$m/tone-raw.wav" "$m/dry.wav"
}
room room-male -50 "$m/male.wav"
room room-female -50 "$m/female.wav"
# Phrases that start out of near-silence: each led by a breath (band-passed noise rising over
# 250 ms, 39 dB under the voice's peak, ending 150 ms before the words), with 600 ms between
# them; the voice alone (phrases-clean: where its onsets are found) and over floors of -60, -50
# and -40 dBFS.
i=0
for line in "en|Open the window." "en+f3|Carry it home, please." "en+m3|Nobody came back." \
            "en-us+f4|Bring me the paper." "en|Light the candles now." "en+f3|Tell me a story."; do
  espeak-ng -v "${line%%|*}" -w "$m/p-22k.wav" "${line#*|}"
  sox -R "$m/p-22k.wav" "$m/p$i.wav" gain -6 rate 44100 silence 1 0.001 -60d reverse silence 1 0.001 -60d reverse gain -n -1
  sox -R -r 44100 -c 1 -n "$m/breath$i.wav" synth 0.35 pinknoise sinc 400-2500 fade q 0.25 0.35 0.1 gain -n -40 pad 0.45 0.15
  i=$((i + 1))
done
sox -R "$m"/breath0.wav "$m"/p0.wav "$m"/breath1.wav "$m"/p1.wav "$m"/breath2.wav "$m"/p2.wav \
  "$m"/breath3.wav "$m"/p3.wav "$m"/breath4.wav "$m"/p4.wav "$m"/breath5.wav "$m"/p5.wav \
  "$m/phrases-dry.wav" pad 0 0.3
sox -R "$m/phrases-dry.wav" -b 16 "$m/phrases-clean.wav" reverb 30 50 40 gain -n -1
for floor in 60 50 40; do room phrases-$floor -$floor "$m/phrases-dry.wav"; done
rm -f "$m"/p-22k.wav "$m"/p?.wav "$m"/breath?.wav "$m/phrases-dry.wav"

# A steady modulator for the loop, 5.5 s: a buzz whose spectrum is the same in every chunk.
sox -R -r 44100 -c 1 -n -b 16 "$m/steady.wav" synth 5.5 sawtooth 97 gain -n -6

# A loud modulator, pink noise peaking at full scale: its renders must still stay under -1 dBFS.
sox -R -r 44100 -c 1 -n -b 16 "$m/loud.wav" synth 5 pinknoise highpass 20 gain -n 0

# Files vocoded with themselves: peaking at -2 dBFS, under the limiter's ceiling.
sox -R "$m/male.wav" "$m/self-mono.wav" gain -n -2
sox -R -M "$m/male.wav" "$m/female.wav" "$m/self-stereo.wav" gain -n -2

status=0
"$bench" "$vocoder" "$m" "$work/renders" || status=$?
exit $status
