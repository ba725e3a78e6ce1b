#!/bin/bash
# Start-up figure: the time from starting a program to its first window being painted (Qt's
# widget repaint manager flushing the window to the screen), and the program's resident memory
# at that moment; orvane's setup dialog against an empty frameless Qt window, in the same run,
# alternating, under Xvfb.
#
#   bench/startup/startup.sh [BUILD_DIR] [ROUNDS]
#
# BUILD_DIR (default: build) holds bin/orvane and bin/startup_empty_window
# (cmake --build BUILD_DIR --target orvane startup_empty_window). Without a display it starts
# itself again under xvfb-run. Each run starts in a fresh empty folder: orvane's first start, no
# configuration file. Not a test: it prints figures and checks nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-15}

if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 800x600x24" "$0" "$build" "$rounds"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# One start: prints "<milliseconds to the first flush> <resident kB then>".
measure() {
  local program=$1 dir
  dir=$(mktemp -d "$work/run-XXXXXX")
  local t0 t1 line pid rss
  exec 3< <(
    cd "$dir"
    echo "$BASHPID" > "$dir/pid"
    # The start time is taken by the process that then becomes the program.
    echo "$EPOCHREALTIME" > "$dir/t0"
    QT_LOGGING_RULES="qt.widgets.painting=true" QT_MESSAGE_PATTERN="%{message}" \
      exec "$program" 2>&1 >/dev/null
  )
  while IFS= read -r line <&3; do
    if [[ $line == "Flushing QRegion"* ]]; then
      t1=$EPOCHREALTIME
      pid=$(<"$dir/pid")
      rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
      break
    fi
  done
  t0=$(<"$dir/t0")
  kill "$pid" 2>/dev/null || true
  exec 3<&-
  wait "$pid" 2>/dev/null || true
  awk -v a="$t0" -v b="$t1" -v r="$rss" 'BEGIN { printf "%.1f %d\n", (b - a) * 1000, r }'
}

# Median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: > "$work/empty" && : > "$work/orvane"
measure "$build/bin/startup_empty_window" > /dev/null  # warm the file cache
measure "$build/bin/orvane" > /dev/null
for ((i = 0; i < rounds; i++)); do
  measure "$build/bin/startup_empty_window" >> "$work/empty"
  measure "$build/bin/orvane" >> "$work/orvane"
done

report() {
  local name=$1 file=$2
  printf '%-22s painted after %6.1f ms (min %.1f, max %.1f), resident %5.1f MB (max %.1f)\n' \
    "$name" "$(cut -d' ' -f1 "$file" | median)" \
    "$(cut -d' ' -f1 "$file" | sort -n | head -1)" "$(cut -d' ' -f1 "$file" | sort -n | tail -1)" \
    "$(cut -d' ' -f2 "$file" | median | awk '{ print $1 / 1024 }')" \
    "$(cut -d' ' -f2 "$file" | sort -n | tail -1 | awk '{ print $1 / 1024 }')"
}
echo "Start to first paint under Xvfb, median of $rounds alternating starts each:"
report "empty Qt window" "$work/empty"
report "orvane setup dialog" "$work/orvane"
empty_ms=$(cut -d' ' -f1 "$work/empty" | median)
orvane_ms=$(cut -d' ' -f1 "$work/orvane" | median)
awk -v e="$empty_ms" -v o="$orvane_ms" 'BEGIN { printf "ratio (setup dialog / empty window): %.2f\n", o / e }'
