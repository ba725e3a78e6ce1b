#!/bin/bash
# Looks at the sound window as a user would, at 1x and 2x (QT_SCALE_FACTOR): starts orvane under
# Xvfb and a private PulseAudio server in an empty folder with the demo sounds loaded from a
# preset and the bundled engine; clicks Record, then Play, opens the sound window with F2 while
# the preview plays, and takes screenshots of the whole screen:
#   sound-window-1x.png, sound-window-2x.png
# and, at 1x, once the panel is made 2x (Ctrl++ twice) while the sound window shows: it grows
# with the panel and stays beside it:
#   sound-window-panel-2x.png
#
#   tests/panel/sound_window_screenshots.sh [BUILD_DIR] [OUT_DIR]
#
# Not part of the test suite: it shows, the reader judges. Needs xvfb, imagemagick, xdotool,
# pulseaudio.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=$(mkdir -p "${2:-$PWD/screenshots}" && cd "${2:-$PWD/screenshots}" && pwd)

if [[ -z "${PULSE_SERVER:-}" ]]; then
  exec sh "$root/tests/platform/with-pulse.sh" true "$0" "$build" "$out"
fi
if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1400x1000x24" "$0" "$build" "$out"
fi

work=$(mktemp -d)
pid=
trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/orvane"
cd "$work"
printf '%s\r\n' "$build/bin/vocoder" > orvane.cfg
printf '%s\r\n' "$root/assets/samples/voice.wav" "$root/assets/samples/synth.wav" \
  ' 1024 ' ' 124 ' ' 32 ' ' 800 ' ' 384 ' ' 384 ' ' 405 ' ' 195 ' ' 195 ' ' 1 ' '1024' > demo.ovp

for scale in 1 2; do
  QT_SCALE_FACTOR=$scale "$build/bin/orvane" demo.ovp &
  pid=$!
  dialog=$(xdotool search --sync --onlyvisible --name '^Orvane v1\.1$' | head -1)
  sleep 0.5
  xdotool windowfocus --sync "$dialog" key Return
  panel=$(xdotool search --sync --onlyvisible --name '^Orvane$' | head -1)
  sleep 0.7
  # Record (the layout's 24,208 49x25) and, once rendered, Play (168,208 49x25).
  xdotool mousemove --window "$panel" $((48 * scale)) $((220 * scale)) click 1
  sleep 1.5
  xdotool mousemove --window "$panel" $((192 * scale)) $((220 * scale)) click 1
  sleep 0.3
  xdotool windowfocus --sync "$panel" key F2
  xdotool search --sync --onlyvisible --name '^Orvane: Sound$' >/dev/null
  sleep 1.2
  import -window root "$out/sound-window-${scale}x.png"
  if [[ $scale == 1 ]]; then
    xdotool windowfocus --sync "$panel" key ctrl+plus ctrl+plus
    sleep 1.2
    import -window root "$out/sound-window-panel-2x.png"
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
done
echo "Screenshots in $out"
