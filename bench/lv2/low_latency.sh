#!/bin/sh
# The low-latency setting against the defaults, on real speech (espeak-ng's voices, as
# bench/quality makes them) over a sawtooth chord: the delay the plugin reports and where its
# vocoded onsets fall, and the clarity bench/quality measures (band-envelope correlation with the
# voice), for the engine and for the plugin run by lv2apply; and Calf Vocoder at its defaults in
# the same place where it is installed (calf-plugins), as a peer to measure against. Usage:
#
#   bench/lv2/low_latency.sh [BUILD_DIR]     (default: build)
#
# ORVANE_LOW_LATENCY_TRY="112/56/24 112/56/32" adds settings to the two.
# Needs espeak-ng, sox and lilv-utils.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
export LV2_PATH="$build/lib/lv2${LV2_PATH:+:$LV2_PATH}:/usr/lib/lv2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clarity="$build/bin/lv2_clarity"
vocoder="$build/bin/vocoder"

say() {
  espeak-ng -v "$1" -w "$work/$3-22k.wav" "$2"
  sox -R "$work/$3-22k.wav" -b 16 "$work/$3.wav" gain -6 rate 44100 gain -n -1
}
say en "The quick brown fox jumps over the lazy dog, while seven singers hum across the quiet harbour." male
say en+f3 "Every voice rises into the cold clear air, as night falls over the old town and its lights." female
sox -R -n -r 44100 -b 16 -c 1 "$work/saw.wav" synth 7 sawtooth 110 synth 7 sawtooth mix 130.8 \
  synth 7 sawtooth mix 164.8 gain -n -6

# render NAME VOICE: every way round, each with its clarity.
render() {
  name=$1
  v="$work/$2.wav"
  seconds=$(soxi -D "$v")
  sox "$work/saw.wav" "$work/car.wav" trim 0 "$seconds"
  sox -M "$v" "$work/car.wav" "$work/pair.wav"
  for setting in 1024/124/32:defaults 112/56/16:Low-Latency ${ORVANE_LOW_LATENCY_TRY:-}; do
    label=${setting#*:}
    [ "$label" = "$setting" ] && label=tried
    set -- $(echo "${setting%%:*}" | tr / ' ')
    "$vocoder" "$v" "$work/car.wav" "$1" "$2" "$3" "$work/engine.wav" 2>/dev/null
    echo "$name, $label ($1/$2/$3), engine:  $("$clarity" "$v" "$work/engine.wav")"
    latency=$(($1 + 128))
    lv2apply -i "$work/pair.wav" -o "$work/plugin.wav" -c chunk_length "$1" -c chunk_overlap "$2" \
      -c band_count "$3" urn:orvane:lv2:vocoder-pair >/dev/null 2>&1
    sox "$work/plugin.wav" "$work/plugin-left.wav" remix 1
    echo "$name, $label ($1/$2/$3), plugin:  $latency frames ($(echo "scale=2; 1000 * $latency / 44100" | bc) ms at 44.1 kHz, $(echo "scale=2; 1000 * $latency / 48000" | bc) at 48), $("$clarity" "$v" "$work/plugin-left.wav" "$latency")"
  done
  if lv2info http://calf.sourceforge.net/plugins/Vocoder >/dev/null 2>&1; then
    sox -M "$work/car.wav" "$work/car.wav" "$v" "$v" "$work/calf-in.wav"
    lv2apply -i "$work/calf-in.wav" -o "$work/calf.wav" http://calf.sourceforge.net/plugins/Vocoder >/dev/null 2>&1
    sox "$work/calf.wav" "$work/calf-left.wav" remix 1
    echo "$name, Calf Vocoder at its defaults: no latency, $("$clarity" "$v" "$work/calf-left.wav")"
  else
    echo "$name: Calf Vocoder is not installed (calf-plugins): no peer figure"
  fi
}
render male male
render female female
