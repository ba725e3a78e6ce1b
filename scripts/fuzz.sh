#!/bin/sh
# Builds the two fuzz targets with clang and libFuzzer (in build-fuzz/) and runs each for a while
# (30 seconds unless told) from its seed corpus, on a scratch copy, so the checkout stays as it
# is. A crash stops the script with the fuzzer's report; the input that caused it is kept in
# build-fuzz/ (crash-*, leak-*, timeout-*).   Usage: scripts/fuzz.sh [SECONDS]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
# The fuzz targets are built beside the tests, whose configuration needs the test libraries.
"$root/scripts/install-deps.sh" run test tools
cd "$root"
cmake -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DORVANE_FUZZ=ON -DORVANE_BUILD_BENCH=OFF >/dev/null
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake --build build-fuzz --parallel "$jobs" --target engine_input_fuzz presets_fuzz
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# target, seed corpus, longest input
for run in engine_input_fuzz:tests/engine/corpus:65536 presets_fuzz:tests/presets/corpus:4096; do
  target=${run%%:*}
  rest=${run#*:}
  seeds=${rest%%:*}
  longest=${rest#*:}
  mkdir "$scratch/$target"
  echo "fuzz: $target for $seconds s"
  (cd "$scratch" && "$root/build-fuzz/bin/$target" -max_total_time="$seconds" -max_len="$longest" \
    -print_final_stats=1 -artifact_prefix="$root/build-fuzz/" "$scratch/$target" "$root/$seeds" \
    2>"$scratch/$target.log") || {
    tail -n 60 "$scratch/$target.log"
    exit 1
  }
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$scratch/$target.log"
done
