#!/bin/sh
# Two clean builds of the Debian package give the same bytes.
#
#   reproducible_package.sh [COMMIT]
#
# Clones COMMIT (default HEAD) of this checkout twice into a scratch folder, at different paths
# and with different file times (the first clone's files dated two days back, the second's one
# day, as checkouts made on other days would be), builds the package in each with scripts/package.sh, and compares
# the two .debs. On a difference it names the files of the package that differ. Exits 0 when the
# packages are the same, 1 when not.
#
# Run by .ci/run (a package build takes a minute or two, too long for the test suite).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
commit=${1:-HEAD}
work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

for clone in first second-clone; do
  git clone --quiet --no-hardlinks "$root" "$work/$clone"
  git -C "$work/$clone" checkout --quiet --detach "$(git -C "$root" rev-parse "$commit")"
done
# File times in the past (a build tool takes a file from the future for one always changing).
find "$work/first" -path "$work/first/.git" -prune -o -exec touch -h -d '2 days ago' {} +
find "$work/second-clone" -path "$work/second-clone/.git" -prune -o -exec touch -h -d '1 day ago' {} +

for clone in first second-clone; do
  if ! (cd "$work/$clone" && unset SOURCE_DATE_EPOCH && ./scripts/package.sh) >"$work/$clone.log" 2>&1; then
    tail -30 "$work/$clone.log"
    echo "FAIL: the package did not build in the $clone clone"
    exit 1
  fi
done
first=$(ls "$work"/first/build-package/orvane_*.deb)
second=$(ls "$work"/second-clone/build-package/orvane_*.deb)
if cmp -s "$first" "$second"; then
  echo "The two builds gave the same package: $(sha256sum "$first" | cut -d' ' -f1)"
  exit 0
fi
echo "FAIL: two clean builds gave different packages"
for deb in "$first" "$second"; do
  mkdir -p "$deb.tree"
  dpkg-deb -R "$deb" "$deb.tree"
  dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time >"$deb.list"
done
diff "$first.list" "$second.list" | head -20
diff -rq "$first.tree" "$second.tree" | sed "s|$work/||g" | head -20
exit 1
