#!/bin/sh
# The platform's figures (launch, play), with a private PulseAudio server for the player.
# Usage: bench/platform/run.sh [BUILD_DIR]   (default: build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
bench=$build/bin/platform_bench
[ -x "$bench" ] || {
  echo "run.sh: build the platform_bench target in $build first" >&2
  exit 1
}
# The recording is not checked here: "true" stands in for the tone checker.
exec sh "$root/tests/platform/with-pulse.sh" true "$bench" --benchmark_counters_tabular=true
