#!/bin/sh
# Installs what is missing, builds, and runs the whole test suite of one preset
# ("default", or "asan" for AddressSanitizer + UndefinedBehaviorSanitizer).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-default}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$preset"
cd "$root"
ctest --preset "$preset" --parallel "$(nproc)"
