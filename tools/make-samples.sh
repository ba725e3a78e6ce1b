#!/bin/sh
# Makes the demo sounds in assets/samples/ that Orvane's first run offers:
#   voice.wav  a few seconds of speech (espeak-ng), mono, 16-bit, 22.05 kHz: the modulator
#   synth.wav  a broadband synthesiser chord (sox): detuned sawtooths with a little pink noise,
#              stereo, 16-bit, 44.1 kHz: the carrier (shorter than the voice; the engine repeats it)
# Re-runnable; the output is committed. Needs espeak-ng and sox (scripts/debian-packages.txt).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/assets/samples
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

espeak-ng -v en -s 150 -p 45 -w "$work/voice.wav" \
  "Welcome to Orvane. Pick a voice, pick a synth, and turn the knobs. Record, then play."
sox -R "$work/voice.wav" -b 16 "$out/voice.wav" gain -n -1 pad 0.1 0.2

seconds=3
sox -R -n -r 44100 -b 16 -c 8 "$work/chord.wav" synth $seconds \
  sawtooth 130.81 sawtooth 155.56 sawtooth 196.00 sawtooth 261.63 \
  sawtooth 131.19 sawtooth 156.02 sawtooth 196.55 pinknoise
sox -R "$work/chord.wav" -b 16 "$out/synth.wav" \
  remix 1v0.2,2v0.2,3v0.2,4v0.14,8v0.05 5v0.2,6v0.2,7v0.2,4v0.14,8v0.05 gain -n -3
soxi "$out/voice.wav" "$out/synth.wav" | grep -E '^(Input File|Channels|Sample Rate|Precision|Duration)'
