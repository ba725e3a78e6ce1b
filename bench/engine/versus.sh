#!/bin/sh
# This engine against an earlier commit's, side by side in one run: processor time of whole
# processes run in turn (old, new, old, new ...) and, where valgrind is installed, callgrind's
# instruction counts, which the machine's load does not move. Also this engine with a 48 kHz
# voice over the 44.1 kHz carrier against the same voice at 44.1 kHz (the rate converter's cost).
# Usage: bench/engine/versus.sh [BUILD_DIR] [COMMIT]   (defaults: build, eaef291)
#
# The earlier engine is built from `git archive COMMIT` in a scratch folder outside the checkout,
# $ORVANE_BENCH_SCRATCH/orvane-engine-COMMIT (default under $TMPDIR or /tmp), kept for the next
# run. ORVANE_BENCH_CPUS=0,1 runs everything on those processors only; ORVANE_BENCH_CALLGRIND=0
# leaves the instruction counts out.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
commit=${2:-eaef291}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
id=$(git -C "$root" rev-parse --short=12 "$commit^{commit}")
scratch=${ORVANE_BENCH_SCRATCH:-${TMPDIR:-/tmp}}/orvane-engine-$id
old=$scratch/build/bin/vocoder
if [ ! -x "$old" ]; then
  echo "versus.sh: building the engine of $commit ($id) in $scratch" >&2
  rm -rf "$scratch"
  mkdir -p "$scratch/src"
  git -C "$root" archive "$id" | tar -x -C "$scratch/src"
  cmake -S "$scratch/src" -B "$scratch/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF >"$scratch/configure.log" 2>&1 || {
    cat "$scratch/configure.log" >&2
    exit 1
  }
  cmake --build "$scratch/build" --target vocoder >"$scratch/build.log" 2>&1 || {
    tail -40 "$scratch/build.log" >&2
    exit 1
  }
fi
ORVANE_BENCH_REFERENCE=$old ORVANE_BENCH_REFERENCE_NAME=$commit ORVANE_BENCH_VERSUS=1 \
  exec "$here/run.sh" "$build"
