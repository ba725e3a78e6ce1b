#!/bin/sh
# Installs what is missing, builds, and starts Orvane from the project folder.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" default
cd "$root"
exec "$root/build/bin/orvane"
