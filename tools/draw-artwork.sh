#!/bin/sh
# Rebuilds orvane-artwork, redraws every bitmap of the panel into assets/panel/ (at 1x and 2x) and
# the program's icons into assets/icons/hicolor/, and checks that none carries a colour profile.
# With a folder argument it also composes a preview of
# the whole panel there (panel-preview.png and panel-preview@2x.png).
# The tool is built in its own folder (ORVANE_ARTWORK_BUILD, default build-artwork/).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANE_ARTWORK_BUILD:-$root/build-artwork}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target orvane-artwork
tool="$build/bin/orvane-artwork"
if [ $# -gt 0 ]; then
  QT_QPA_PLATFORM=offscreen "$tool" "$root/assets/panel" --icons "$root/assets/icons" --preview "$1"
else
  QT_QPA_PLATFORM=offscreen "$tool" "$root/assets/panel" --icons "$root/assets/icons"
fi
python3 "$root/tools/check-png-chunks.py" "$root"/assets/panel/*.png \
  "$root"/assets/icons/hicolor/*/apps/*.png >/dev/null
