#!/bin/sh
# Builds the Debian package: a Release build (build-package/) with Debian's hardening flags,
# `cpack -G DEB` (its dependencies from dpkg-shlibdeps), then lintian over it. Prints the
# package's path last.
#
# Two builds of one commit give the same package, byte for byte: every time stamp that goes into
# it (the files in the archive, the man pages' dates, the file times Qt's resource compiler
# records for the artwork built into the program) is SOURCE_DATE_EPOCH, the time of the last
# commit (of debian's changelog entry outside a git checkout) unless it is set already.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-package
"$root/scripts/install-deps.sh" run package
cd "$root"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) ||
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$root/packaging/changelog" -S Timestamp)
fi
export SOURCE_DATE_EPOCH
# Debian's compiler and linker flags, every hardening feature on.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS=$(dpkg-buildflags --get CFLAGS) CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  LDFLAGS=$(dpkg-buildflags --get LDFLAGS) cmake --preset release -B "$build" >/dev/null
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/orvane_*.deb)
lintian --info --fail-on error "$deb"
echo "$deb"
