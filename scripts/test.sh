#!/bin/sh
# Installs what building, running and testing need, builds, and runs the whole test suite of one
# preset ("default", or "asan" for AddressSanitizer + UndefinedBehaviorSanitizer).
# CTEST_PARALLEL_LEVEL sets the number of tests run at once (default: one per processor).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-default}
"$root/scripts/install-deps.sh" run test
"$root/scripts/build.sh" "$preset"
cd "$root"
ctest --preset "$preset" --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}"
