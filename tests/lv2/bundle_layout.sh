#!/bin/sh
# No build folder holds a bundle a host cannot load:
#
#   bundle_layout.sh SOURCE_DIR BUILD_DIR
#
# - a build folder just configured (nothing built yet) holds no plugin description at all: the
#   descriptions go into the bundle with its shared object;
# - in BUILD_DIR, every folder under lib/lv2 with a manifest holds each binary it names, and the
#   descriptions it holds are the sources' own.
# Prints "FAIL: ..." for each fault and exits 1 if there was one.
set -u
source_dir=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-bundle.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if cmake -S "$source_dir" -B "$work/configured" -G Ninja -DORVANE_BUILD_TESTS=OFF \
  -DORVANE_BUILD_BENCH=OFF >"$work/configure.log" 2>&1; then
  found=$(find "$work/configured" -name '*.ttl')
  [ -z "$found" ] || fail "a build folder holds descriptions before its plugin is built: $found"
else
  fail "cmake could not configure a fresh build folder: $(tail -20 "$work/configure.log")"
fi

for manifest in "$build"/lib/lv2/*/manifest.ttl; do
  [ -f "$manifest" ] || continue
  bundle=$(dirname "$manifest")
  for binary in $(sed -n 's/.*lv2:binary <\([^>]*\)>.*/\1/p' "$manifest" | sort -u); do
    [ -f "$bundle/$binary" ] || fail "$bundle holds a description of $binary but not $binary"
  done
  for description in "$bundle"/*.ttl; do
    cmp -s "$description" "$source_dir/lv2/$(basename "$description")" ||
      fail "$description is not lv2/$(basename "$description") as it stands"
  done
done

[ "$failures" -eq 0 ] || exit 1
echo "a fresh build folder holds no description, and every bundle built holds its binary"
