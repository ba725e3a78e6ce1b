#!/bin/sh
# Configures and builds one CMake preset (default: "default"), all of it or the named targets:
#   build.sh [PRESET [TARGET...]]
# CMAKE_BUILD_PARALLEL_LEVEL sets the number of jobs (default: one per processor).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-default}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && set -- --target "$@"
cd "$root"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "$@"
