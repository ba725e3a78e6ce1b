#!/bin/sh
# The plugin live in jalv: a JACK dummy server of its own at 48 kHz with 64-frame periods (the
# dummy backend needs no sound card; not real time unless ORVANE_JACK_REALTIME=1, which needs
# root or real-time rights), jalv running the stereo
# plugin at 1024/124/32 with a metronome into its carrier and its modulator, for SECONDS
# (default 600); then the xruns JACK counted (its "XRun" lines), and, for comparison, those of
# the same server over the same time with the metronome alone (what the machine's scheduling
# costs without the plugin). Usage:
#
#   bench/lv2/jalv_xruns.sh [SECONDS [BUILD_DIR]]     (BUILD_DIR default: build)
#
# Needs jackd2 and jalv (the test group of scripts/debian-packages.txt).
set -eu
# A /dev/shm of its own where it can (as root), so no other JACK server's registry meets it.
if [ -z "${ORVANE_PRIVATE_SHM:-}" ] && [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
  ORVANE_PRIVATE_SHM=1 exec unshare -m sh -c \
    'mount -t tmpfs -o size=1g orvane-shm /dev/shm && exec sh "$0" "$@"' "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-600}
build=${2:-$root/build}
export LV2_PATH="$build/lib/lv2"
[ -f "$LV2_PATH/orvane.lv2/orvane.so" ] || { echo "jalv_xruns.sh: build the plugin in $build first" >&2; exit 1; }
work=$(mktemp -d)
pids=""
# Ends what a run started, the last started first (jalv before its server).
stop() {
  for pid in $pids; do
    kill "$pid" 2>/dev/null || true
    for i in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  pids=""
  rm -f /dev/shm/jack_sem.*_"$JACK_DEFAULT_SERVER"_*
}
trap 'stop; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

# run NAME WITH_PLUGIN: one run of $seconds; prints its xruns and the server's CPU load.
export JACK_NO_START_SERVER=1
JACK_DEFAULT_SERVER=""
run() {
  export JACK_DEFAULT_SERVER="orvane-bench-$$-$1"
  jackd -n "$JACK_DEFAULT_SERVER" $realtime -d dummy -r 48000 -p 64 >"$work/$1.jackd" 2>&1 &
  pids="$! $pids"
  jack_wait -w -t 10 >/dev/null
  jack_metro -n metronome -b 240 -f 440 -A 0.5 -D 60 >/dev/null 2>&1 &
  pids="$! $pids"
  sleep 1
  metronome=$(jack_lsp | grep "^metronome:" | head -1)
  if [ "$2" = yes ]; then
    mkfifo "$work/$1.in"
    sleep $((seconds + 60)) >"$work/$1.in" &
    pids="$! $pids"
    jalv -n orvane -c chunk_length=1024 -c chunk_overlap=124 -c band_count=32 \
      urn:orvane:lv2:vocoder <"$work/$1.in" >"$work/$1.jalv" 2>&1 &
    pids="$! $pids"
    for i in $(seq 100); do jack_lsp | grep -q "^orvane:output_right$" && break; sleep 0.1; done
    for port in carrier_left carrier_right modulator; do jack_connect "$metronome" "orvane:$port"; done
    jack_connect orvane:output_left system:playback_1
    jack_connect orvane:output_right system:playback_2
  else
    jack_connect "$metronome" system:playback_1
  fi
  before=$(grep -c "XRun" "$work/$1.jackd" || true)
  sleep "$seconds"
  load=$(timeout 3 jack_cpu_load 2>/dev/null | grep -o "[0-9.]*" | head -1 || true)
  after=$(grep -c "XRun" "$work/$1.jackd" || true)
  stop
  echo "$1: $((after - before)) xruns in $seconds s (64-frame periods at 48 kHz; DSP load ${load:-?} %)"
}
if [ "${ORVANE_JACK_REALTIME:-0}" = 1 ]; then realtime=--realtime; else realtime=--no-realtime; fi
echo "$realtime; $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
run plugin yes
run alone no
