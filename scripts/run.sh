#!/bin/sh
# Installs what building and running need, builds orvane and its engine (Release, in
# build-release/), and starts Orvane from the project folder. Arguments go to orvane.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" run
"$root/scripts/build.sh" release orvane vocoder
cd "$root"
exec "$root/build-release/bin/orvane" "$@"
