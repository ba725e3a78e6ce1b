#!/bin/sh
# Installs the Debian packages of the named groups of debian-packages.txt that are not yet
# installed, e.g. `install-deps.sh run test`. Runs apt-get as root, or through sudo for a normal
# user.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ $# -gt 0 ] || { echo "usage: install-deps.sh GROUP... (run, test, package, tools)" >&2; exit 2; }
wanted=" $* "
for group in "$@"; do
  grep -qx "\[$group\]" "$here/debian-packages.txt" || { echo "install-deps.sh: no group [$group]" >&2; exit 2; }
done
missing=""
group=""
# shellcheck disable=SC2013
for word in $(sed -e 's/#.*//' "$here/debian-packages.txt"); do
  case $word in
    \[*\]) group=${word#[}; group=${group%]}; continue ;;
  esac
  case $wanted in *" $group "*) ;; *) continue ;; esac
  if ! dpkg-query -W -f='${Status}' "$word" 2>/dev/null | grep -q 'install ok installed'; then
    missing="$missing $word"
  fi
done
[ -z "$missing" ] && exit 0
echo "Installing Debian packages:$missing"
if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$as_root apt-get update -q
# shellcheck disable=SC2086
$as_root apt-get install -y -q --no-install-recommends $missing
