#!/bin/sh
# Rebuilds orvane-artwork, redraws every bitmap of the panel into assets/panel/ (at 1x and 2x) and
# checks that none carries a colour profile. With a folder argument it also composes a preview of
# the whole panel there (panel-preview.png and panel-preview@2x.png).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default --target orvane-artwork
tool="$root/build/bin/orvane-artwork"
if [ $# -gt 0 ]; then
  QT_QPA_PLATFORM=offscreen "$tool" "$root/assets/panel" --preview "$1"
else
  QT_QPA_PLATFORM=offscreen "$tool" "$root/assets/panel"
fi
python3 "$root/tools/check-png-chunks.py" "$root"/assets/panel/*.png >/dev/null
