#!/bin/bash
# Looks at the setup dialog and the help window as a user would: starts orvane under Xvfb in an
# empty folder (a first start, finding the bundled engine), and takes screenshots of the whole screen with ImageMagick:
#   1-setup.png   the setup dialog alone
#   2-help.png    the help window over it, after Help
#   3-panel.png   the panel, after the help window's OK and the dialog's OK
# Keys only, through the focus order: the dialog opens with the focus on OK (OK, Exit, Help,
# path box, "..."), the help window with it on its text (text, OK).
#
#   tests/setup/screenshots.sh [BUILD_DIR] [OUT_DIR]
#
# Not part of the test suite: it shows, the reader judges. Needs xvfb, imagemagick, xdotool.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=$(mkdir -p "${2:-$PWD/screenshots}" && cd "${2:-$PWD/screenshots}" && pwd)

if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 800x600x24" "$0" "$build" "$out"
fi

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cd "$work"
if [[ ! -x "$build/bin/vocoder" ]]; then
  # No bundled engine built: name one in the configuration file, so that OK goes through.
  printf '/usr/local/bin/vocoder\r\n' > orvane.cfg
  echo "No $build/bin/vocoder: starting with a configuration file instead."
fi
"$build/bin/orvane" &
pid=$!

dialog=$(xdotool search --sync --onlyvisible --name '^Orvane v1\.1$' | head -1)
sleep 0.5
import -window root "$out/1-setup.png"

xdotool windowfocus --sync "$dialog" key Tab Tab space  # Exit, Help; press Help
help=$(xdotool search --sync --onlyvisible --name '^Orvane: Readme\.txt$' | head -1)
sleep 0.5
import -window root "$out/2-help.png"

xdotool windowfocus --sync "$help" key Tab space  # the help window's OK
sleep 0.3
xdotool windowfocus --sync "$dialog" key Tab Tab Tab space  # path box, "...", OK; press OK
sleep 0.7
import -window root "$out/3-panel.png"

echo "Screenshots in $out; configuration file written on OK:"
od -c "$work/orvane.cfg" | head -3
