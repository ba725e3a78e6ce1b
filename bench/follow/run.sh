#!/bin/sh
# The preview following the knobs, heard at a private PulseAudio server's null sink.
# Usage: bench/follow/run.sh [BUILD_DIR] [TURNS] [OPTIONS...]   (default: build, 20; the
# options are follow_bench's: --busy --loop --pair SECONDS --hold MS)
# The stress run: bench/follow/run.sh build 50 --busy --loop --pair 10 --hold 300
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
turns=${2:-20}
[ $# -gt 2 ] && shift 2 || set --
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
bench=$build/bin/follow_bench
[ -x "$bench" ] || {
  echo "run.sh: build the follow_bench target in $build first" >&2
  exit 1
}
# The bench records the sink itself: "true" stands in for the tone checker.
QT_QPA_PLATFORM=offscreen exec sh "$root/tests/platform/with-pulse.sh" true "$bench" "$turns" "$@"
