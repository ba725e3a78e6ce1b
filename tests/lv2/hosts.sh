#!/bin/sh
# The plugin in the hosts and tools that exist, from the build folder's bundle:
#
#   hosts.sh BUILD_DIR [--described-only]
#
# - lv2_validate (sord_validate against the LV2 vocabularies) finds no error in its description;
# - lv2ls lists the four plugins and lv2info shows their latency port, their presets, and the
#   sidechain of the three that have one;
# - ecasound and lv2apply, hosts without sidechains or a worker, apply the plain-input plugin to
#   a stereo file with a voice (noise that swells and fades twice a second) on the left and a
#   sawtooth on the right: what comes out is the sawtooth shaped by the voice, loud where the
#   voice is and quiet where it is not;
# - jalv runs the stereo plugin on a JACK server of its own (the dummy backend, not real time, so
#   it runs as root on a machine without a sound card), with Chunk Length set on its command
#   line: JACK shows the ports, the latency of 2048 frames and the limiter's 128 on the
#   outputs, a metronome into the carrier and the modulator comes out vocoded (not silent), and
#   Chunk Length turned at jalv's prompt while it plays changes the latency, jalv lists the
#   presets, and the Low Latency one brings the latency to 240 frames (5 ms).
# With --described-only (a sanitizer build, whose plugin no plain host can load) only the first
# two. Prints "FAIL: ..." for each fault and exits 1 if there was one.
set -u
# JACK keeps its servers' registry in /dev/shm: where it can (as root), the script runs with a
# /dev/shm of its own, so that no other JACK server on the machine (another test run's, or one
# killed before it could unregister) meets it.
if [ -z "${ORVANE_PRIVATE_SHM:-}" ] && [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
  ORVANE_PRIVATE_SHM=1 exec unshare -m sh -c \
    'mount -t tmpfs -o size=1g orvane-shm /dev/shm && exec sh "$0" "$@"' "$0" "$@"
fi
build=$(cd "$1" && pwd)
bundles=$build/lib/lv2
bundle=$bundles/orvane.lv2
work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-lv2.XXXXXX") || exit 1
pids=""
# Ends what it started, the last started first (jalv before its server), each given 5 s to end
# before it is killed.
cleanup() {
  for pid in $pids; do
    kill "$pid" 2>/dev/null
    for i in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  # What a killed JACK client or server leaves in shared memory.
  [ -n "${JACK_DEFAULT_SERVER:-}" ] && rm -f /dev/shm/jack_sem.*_"$JACK_DEFAULT_SERVER"_*
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
export LV2_PATH="$bundles"

# ---- The description
lv2_validate "$bundle/manifest.ttl" "$bundle/orvane.ttl" "$bundle/presets.ttl" >"$work/validate" 2>&1 ||
  fail "lv2_validate: $(cat "$work/validate")"
grep -q "^Found 0 errors" "$work/validate" || fail "lv2_validate: $(cat "$work/validate")"
grep -qi "warning" "$work/validate" && fail "lv2_validate: $(cat "$work/validate")"

lv2ls >"$work/list" 2>&1
for uri in urn:orvane:lv2:vocoder urn:orvane:lv2:vocoder-mono urn:orvane:lv2:vocoder-voice \
  urn:orvane:lv2:vocoder-pair; do
  grep -qx "$uri" "$work/list" || fail "lv2ls does not list $uri: $(cat "$work/list")"
  lv2info "$uri" >"$work/info" 2>&1 || fail "lv2info $uri: $(cat "$work/info")"
  grep -q "Has latency: *yes" "$work/info" || fail "lv2info $uri: no latency port"
  for preset in Classic Robot Choir Whisper Fine Blend "Low Latency"; do
    grep -q "^[[:space:]]*$preset\$" "$work/info" || fail "lv2info $uri: no preset $preset"
  done
  if [ "$uri" = urn:orvane:lv2:vocoder-pair ]; then
    grep -q "lv2core#isSideChain" "$work/info" && fail "lv2info $uri: a sidechain"
  else
    grep -q "lv2core#isSideChain" "$work/info" || fail "lv2info $uri: no sidechain"
  fi
done

if [ "${2:-}" = "--described-only" ]; then
  [ "$failures" -eq 0 ] || exit 1
  echo "the description passes lv2_validate, lv2ls and lv2info"
  exit 0
fi

# ---- Hosts without sidechains: the plain-input plugin on a stereo file
# The RMS level of FILE's left channel over [FROM, FROM + 0.1 s).
level() {
  sox "$1" -n remix 1 trim "$2" 0.1 stat 2>&1 | awk '/^RMS +amplitude/ { print $3 }'
}
# Louder by at least 10 dB where the voice swells (0.45 s and 1.45 s, the output 2048 + 128
# frames late) than where it has faded (0.2 s and 1.2 s).
vocoded() {
  for at in 0 1; do
    loud=$(level "$1" "$at.45")
    quiet=$(level "$1" "$at.2")
    awk -v l="$loud" -v q="$quiet" 'BEGIN { exit !(l > 0.01 && l > 3.16 * q) }' ||
      fail "$2: not the voice's shape (level $loud where it swells, $quiet where it fades)"
  done
}
sox -n -r 48000 -c 1 -b 16 "$work/voice.wav" synth 2 pinknoise vol 0.5 tremolo 2 100
sox -n -r 48000 -c 1 -b 16 "$work/synth.wav" synth 2 sawtooth 110 vol 0.5
# (wavpcm: ecasound reads no WAVE_FORMAT_EXTENSIBLE.)
sox -M "$work/voice.wav" "$work/synth.wav" -t wavpcm "$work/pair.wav"
ecasound -q -f:s16_le,2,48000 -i "$work/pair.wav" -o "$work/ecasound.wav" \
  -elv2:urn:orvane:lv2:vocoder-pair,2048 >"$work/ecasound.log" 2>&1 ||
  fail "ecasound: $(cat "$work/ecasound.log")"
vocoded "$work/ecasound.wav" ecasound
lv2apply -i "$work/pair.wav" -o "$work/lv2apply.wav" -c chunk_length 2048 \
  urn:orvane:lv2:vocoder-pair >"$work/lv2apply.log" 2>&1 || fail "lv2apply: $(cat "$work/lv2apply.log")"
vocoded "$work/lv2apply.wav" lv2apply

# ---- jalv on a JACK dummy server of its own
export JACK_DEFAULT_SERVER="orvane-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1
jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 64 >"$work/jackd.log" 2>&1 &
pids="$! $pids"
if ! jack_wait -w -t 10 >/dev/null 2>&1; then
  fail "the JACK dummy server did not start: $(cat "$work/jackd.log")"
  exit 1
fi
# jalv reads commands from its standard input; a pipe held open keeps it running.
mkfifo "$work/jalv.in"
sleep 600 >"$work/jalv.in" &
pids="$! $pids"
# (Line-buffered, so that what it prints at its prompt reaches the log at once.)
stdbuf -oL jalv -n orvane -c chunk_length=2048 urn:orvane:lv2:vocoder <"$work/jalv.in" >"$work/jalv.log" 2>&1 &
pids="$! $pids"
for i in $(seq 100); do
  jack_lsp 2>/dev/null | grep -q "^orvane:output_right$" && break
  sleep 0.1
done
jack_lsp -l >"$work/ports" 2>&1
for port in carrier_left carrier_right modulator output_left output_right; do
  grep -q "^orvane:$port$" "$work/ports" || fail "jalv: no JACK port orvane:$port: $(cat "$work/jalv.log")"
done
# The outputs' latency: the plugin's 2048 + 128 frames after the inputs.
awk '/^orvane:output_left$/ { getline; print }' "$work/ports" | grep -q "playback latency = \[ 2176 2176 \]" ||
  fail "jalv: the output's latency is not 2176 frames: $(cat "$work/ports")"

jack_metro -n metronome -b 240 -f 440 -A 0.5 -D 60 >/dev/null 2>&1 &
pids="$! $pids"
for i in $(seq 50); do
  jack_lsp 2>/dev/null | grep -q "^metronome:" && break
  sleep 0.1
done
metronome=$(jack_lsp | grep "^metronome:" | head -1)
for port in carrier_left carrier_right modulator; do
  jack_connect "$metronome" "orvane:$port" || fail "jack_connect $metronome orvane:$port"
done
jack_rec -f "$work/out.wav" -d 2 -b 16 orvane:output_left orvane:output_right >"$work/rec.log" 2>&1 ||
  fail "jack_rec: $(cat "$work/rec.log")"
# Some 16-bit sample past the header is not zero.
if [ -s "$work/out.wav" ]; then
  nonzero=$(od -An -v -tx2 -j 64 "$work/out.wav" | tr -s ' ' '\n' | grep -c -v -e '^0000$' -e '^$')
  [ "$nonzero" -gt 1000 ] || fail "jalv: the vocoded metronome is silent ($nonzero samples not zero)"
else
  fail "jack_rec wrote nothing: $(cat "$work/rec.log")"
fi
# Waits up to 5 s for the plugin's output to report FRAMES of latency to JACK; fails saying WHAT
# did not bring it there.
await_latency() {
  for i in $(seq 50); do
    jack_lsp -l 2>/dev/null | awk '/^orvane:output_left$/ { getline; print }' |
      grep -q "playback latency = \[ $1 $1 \]" && return
    sleep 0.1
  done
  fail "jalv: $2 did not bring the latency to $1 frames: $(jack_lsp -l 2>&1)"
}
# A control turned at jalv's prompt while it plays (through jalv's worker thread): the latency
# follows the chunk length.
echo "chunk_length = 512" >"$work/jalv.in"
await_latency 640 "chunk_length = 512"
# The presets at jalv's prompt: listed, and one applied.
echo "presets" >"$work/jalv.in"
for i in $(seq 50); do grep -q "Low Latency" "$work/jalv.log" && break; sleep 0.1; done
for preset in Classic Robot Choir Whisper Fine Blend "Low Latency"; do
  grep -q "$preset" "$work/jalv.log" || fail "jalv does not list the preset $preset: $(cat "$work/jalv.log")"
done
echo "preset urn:orvane:lv2:preset:low-latency" >"$work/jalv.in"
await_latency 240 "the Low Latency preset"
grep -qi "error\|fail" "$work/jalv.log" && fail "jalv: $(cat "$work/jalv.log")"

[ "$failures" -eq 0 ] || exit 1
echo "the plugins pass lv2_validate, lv2ls and lv2info, vocode in ecasound and lv2apply, and run in jalv on a JACK dummy server"
