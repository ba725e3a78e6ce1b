#!/bin/sh
# The installed tree: `cmake --install` of the build folder into a temporary prefix, then what a
# packager and a user meet there.
#
#   installed_tree.sh BUILD_DIR
#
# - every file in its place: the programs (stripped), the engine as a helper with its name on
#   the PATH, the desktop entry, the metainfo, the MIME type, the icons at their sizes, the man
#   pages, the documents and licences;
# - the desktop entry, the metainfo and the MIME type pass their validators; the man pages
#   render without a warning;
# - `orvane --help` and `--version` answer without a display;
# - the installed orvane, started in an empty folder under Xvfb, finds the installed engine: its
#   setup dialog's OK (pressed with xdotool) writes the engine's installed path.
# Prints "FAIL: ..." for each fault and exits 1 if there was one.
set -u
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-install.XXXXXX") || exit 1
prefix=$work/prefix
orvane_pid=""
cleanup() {
  if [ -n "$orvane_pid" ]; then kill "$orvane_pid" 2>/dev/null; wait "$orvane_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi

# ---- Files and places
for f in bin/orvane libexec/orvane/vocoder; do
  [ -f "$prefix/$f" ] && [ -x "$prefix/$f" ] || fail "$f is not an installed program"
  # Stripped: no symbol table, no debug information.
  if readelf -S "$prefix/$f" 2>/dev/null | grep -Eq '\.symtab|\.debug_'; then
    fail "$f is not stripped"
  fi
done
[ -e "$prefix/bin/vocoder" ] && fail "the engine is installed as bin/vocoder"
[ -L "$prefix/bin/orvane-vocoder" ] || fail "bin/orvane-vocoder is not a link to the engine"
[ "$(cd "$prefix/bin" && readlink -f orvane-vocoder)" = "$(readlink -f "$prefix/libexec/orvane/vocoder")" ] ||
  fail "bin/orvane-vocoder does not lead to libexec/orvane/vocoder"
for f in share/applications/orvane.desktop share/metainfo/org.example.orvane.metainfo.xml \
  share/mime/packages/orvane.xml share/doc/orvane/README.md share/doc/orvane/LICENSE \
  share/doc/orvane/copyright share/doc/orvane/changelog.gz share/doc/orvane/OFL.txt \
  share/doc/orvane/DejaVu-LICENSE.txt share/man/man1/orvane.1.gz share/man/man1/vocoder.1.gz \
  share/man/man1/orvane-vocoder.1.gz; do
  [ -f "$prefix/$f" ] || fail "$f is missing"
done
grep -q "GNU GENERAL PUBLIC LICENSE" "$prefix/share/doc/orvane/LICENSE" &&
  grep -q "Version 3, 29 June 2007" "$prefix/share/doc/orvane/LICENSE" ||
  fail "share/doc/orvane/LICENSE is not the GPL version 3"

# Every hicolor size launchers ask for, each a PNG of that many pixels square.
for size in 16 22 24 32 48 64 128 256 512; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/orvane.png
  if [ ! -f "$icon" ]; then
    fail "no ${size}x${size} icon"
    continue
  fi
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  set -- $(od -An -tu1 -j16 -N8 "$icon")
  width=$(($1 * 16777216 + $2 * 65536 + $3 * 256 + $4))
  height=$(($5 * 16777216 + $6 * 65536 + $7 * 256 + $8))
  [ "$width" = "$size" ] && [ "$height" = "$size" ] ||
    fail "the ${size}x${size} icon is ${width}x${height}"
done

# ---- Validators
desktop-file-validate "$prefix/share/applications/orvane.desktop" >"$work/out" 2>&1 ||
  fail "desktop-file-validate: $(cat "$work/out")"
[ -s "$work/out" ] && fail "desktop-file-validate: $(cat "$work/out")"
appstreamcli validate --no-net "$prefix/share/metainfo/org.example.orvane.metainfo.xml" \
  >"$work/out" 2>&1 || fail "appstreamcli validate: $(cat "$work/out")"
# The MIME type gives .ovp files their type once the database is built from it.
cp -r "$prefix/share/mime" "$work/mime"
update-mime-database "$work/mime" >"$work/out" 2>&1 || fail "update-mime-database: $(cat "$work/out")"
grep -q 'application/x-orvane-preset:\*\.ovp' "$work/mime/globs2" ||
  fail "no MIME type for *.ovp in the built database"
grep -q '^MimeType=application/x-orvane-preset;$' "$prefix/share/applications/orvane.desktop" ||
  fail "the desktop entry does not open presets"

# The man pages render without a warning (groff's warnings on), and say what --help says.
for page in orvane vocoder orvane-vocoder; do
  man --warnings -E UTF-8 -l "$prefix/share/man/man1/$page.1.gz" >"$work/$page.txt" 2>"$work/err"
  [ -s "$work/err" ] && fail "man -l $page.1.gz: $(cat "$work/err")"
  [ -s "$work/$page.txt" ] || fail "man -l $page.1.gz rendered nothing"
done
grep -q "orvane --help | --version" "$work/orvane.txt" || fail "orvane.1 lacks the synopsis"
grep -q "CHUNK_OVERLAP" "$work/vocoder.txt" || fail "vocoder.1 lacks the arguments"

# ---- Without a display
for option in --help --version; do
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/orvane" "$option" \
    >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" = 0 ] || fail "orvane $option without a display: exit $status: $(cat "$work/err")"
done
grep -q "^orvane (Orvane) [0-9]" "$work/out" || fail "orvane --version printed: $(cat "$work/out")"
PATH="$prefix/bin:$PATH" orvane-vocoder --version >"$work/out" 2>&1 ||
  fail "orvane-vocoder --version: $(cat "$work/out")"

# ---- The installed orvane finds the installed engine
if ! command -v xvfb-run >/dev/null || ! command -v xdotool >/dev/null; then
  fail "xvfb-run and xdotool are needed to start the installed orvane"
  exit 1
fi
mkdir "$work/start" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
engine=$(readlink -f "$prefix/libexec/orvane/vocoder")
cat >"$work/first-start.sh" <<EOF
cd "$work/start" || exit 1
HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb "$prefix/bin/orvane" &
echo \$! > "$work/orvane.pid"
dialog=\$(timeout 30 xdotool search --sync --onlyvisible --name '^Orvane v1\\.1\$' | head -1)
[ -n "\$dialog" ] || exit 1
sleep 0.3
# The dialog opens with the focus on OK.
xdotool windowfocus --sync "\$dialog" key space
for i in \$(seq 100); do [ -s orvane.cfg ] && break; sleep 0.1; done
kill \$(cat "$work/orvane.pid")
EOF
xvfb-run -a -s "-screen 0 800x600x24" sh "$work/first-start.sh" >"$work/out" 2>&1 ||
  fail "the installed orvane's setup dialog did not open: $(cat "$work/out")"
printf '%s\r\n' "$engine" >"$work/expected.cfg"
if ! cmp -s "$work/start/orvane.cfg" "$work/expected.cfg"; then
  fail "OK on a first start wrote $(od -c "$work/start/orvane.cfg" 2>&1 | head -3), not $engine"
fi

[ "$failures" = 0 ] || exit 1
echo "The installed tree under $prefix is complete."
