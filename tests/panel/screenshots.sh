#!/bin/bash
# Looks at the panel as a user would, at each of its sizes: starts orvane under Xvfb in an empty
# folder with the demo sounds loaded from a preset (orvane PRESET.ovp) and a slow stand-in engine
# (it renders nothing and takes a minute), and takes screenshots of the whole screen:
#   panel-1x.png, panel-1.5x.png, panel-2x.png
# Each with a Wav Out render running (the socket lit) and the keyboard focus ring on the Band
# Count knob. Keys only: OK in the setup dialog; Tab to the socket, Space, a name and Return in
# the save dialog; Shift+Tab back to the knob.
#
#   tests/panel/screenshots.sh [BUILD_DIR] [OUT_DIR]
#
# Not part of the test suite: it shows, the reader judges. Needs xvfb, imagemagick, xdotool.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=$(mkdir -p "${2:-$PWD/screenshots}" && cd "${2:-$PWD/screenshots}" && pwd)

if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$out"
fi

work=$(mktemp -d)
pid=
trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME/orvane"
cd "$work"
printf '#!/bin/sh\nsleep 60\n' > slow-vocoder
chmod +x slow-vocoder
printf '%s\r\n' "$work/slow-vocoder" > orvane.cfg
printf '%s\r\n' "$root/assets/samples/voice.wav" "$root/assets/samples/synth.wav" \
  ' 1024 ' ' 124 ' ' 32 ' ' 800 ' ' 384 ' ' 384 ' ' 405 ' ' 195 ' ' 195 ' ' 1 ' '1024' > demo.ovp

for size in 1 1.5 2; do
  printf '[panel]\nsize=%s\n' "$size" > "$XDG_CONFIG_HOME/orvane/orvane.conf"
  "$build/bin/orvane" demo.ovp &
  pid=$!
  dialog=$(xdotool search --sync --onlyvisible --name '^Orvane v1\.1$' | head -1)
  sleep 0.5
  xdotool windowfocus --sync "$dialog" key Return  # OK has the focus
  panel=$(xdotool search --sync --onlyvisible --name '^Orvane$' | head -1)
  sleep 0.7
  # From the first control, Shift+Tab goes round to the last: the Wav Out socket.
  xdotool windowfocus --sync "$panel" key shift+Tab space
  save=$(xdotool search --sync --onlyvisible --name 'Render to File' | tail -1)
  sleep 0.7
  xdotool type --delay 30 take
  xdotool key Return
  sleep 0.7
  # Back from the socket: Preset Store, Preset Load, Play, Record, Band Count.
  xdotool windowfocus --sync "$panel" key shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
  sleep 0.5
  import -window root "$out/panel-${size}x.png"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
done
echo "Screenshots in $out"
