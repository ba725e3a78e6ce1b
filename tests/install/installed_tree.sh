#!/bin/sh
# The installed tree: `cmake --install` of the build folder into a temporary prefix, then what a
# packager and a user meet there.
#
#   installed_tree.sh BUILD_DIR
#
# - every file in its place: the programs (stripped), the engine as a helper with its name on
#   the PATH, the LV2 bundle (its description valid, its plugins found by lilv), the desktop
#   entry, the metainfo, the MIME type, the icons at their sizes, the man pages, the documents
#   and licences;
# - the desktop entry, the metainfo and the MIME type pass their validators; the man pages
#   render without a warning;
# - `orvane --help` and `--version` answer without a display;
# - the installed orvane, started in an empty folder under Xvfb, finds the installed engine: its
#   setup dialog's OK (pressed with xdotool) writes the engine's installed path; started by the
#   desktop entry's command it keeps its files in the per-user folder; the player module is
#   loaded by the first Play and not before.
# Prints "FAIL: ..." for each fault and exits 1 if there was one.
set -u
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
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
  share/man/man1/orvane-vocoder.1.gz share/orvane/voice.wav share/orvane/synth.wav; do
  [ -f "$prefix/$f" ] || fail "$f is missing"
done
# The demo sounds are the project's own, whole.
for f in voice.wav synth.wav; do
  cmp -s "$prefix/share/orvane/$f" "$source/assets/samples/$f" ||
    fail "share/orvane/$f is not assets/samples/$f"
done
# No address the project does not have: the metainfo names no web site or screenshot.
grep -Eq '<url|<screenshot|example\.org' "$prefix/share/metainfo/org.example.orvane.metainfo.xml" &&
  fail "the metainfo points at a web site: $(grep -E '<url|<image' "$prefix/share/metainfo/org.example.orvane.metainfo.xml")"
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

# The LV2 bundle, in lib/lv2/ where hosts look (not the multiarch library folder), its shared
# object stripped; its description validates, lilv finds its four plugins there, and a plain host
# without a worker or sidechains (lv2apply) loads the one made for such hosts and vocodes with it.
bundle=$prefix/lib/lv2/orvane.lv2
# A sanitizer build installs no bundle (its plugin loads only into a host started with the
# sanitizers' runtime): there, nothing of it may be installed at all.
if grep -q '^ORVANE_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  [ ! -e "$bundle" ] || fail "a sanitizer build installed lib/lv2/orvane.lv2"
else
  for f in manifest.ttl orvane.ttl presets.ttl orvane.so; do
    [ -f "$bundle/$f" ] || fail "lib/lv2/orvane.lv2/$f is missing"
  done
  if readelf -S "$bundle/orvane.so" 2>/dev/null | grep -Eq '\.symtab|\.debug_'; then
    fail "lib/lv2/orvane.lv2/orvane.so is not stripped"
  fi
  lv2_validate "$bundle/manifest.ttl" "$bundle/orvane.ttl" "$bundle/presets.ttl" >"$work/out" 2>&1 &&
    grep -q "^Found 0 errors" "$work/out" || fail "lv2_validate of the installed bundle: $(cat "$work/out")"
  LV2_PATH="$prefix/lib/lv2" lv2ls >"$work/out" 2>&1
  for uri in urn:orvane:lv2:vocoder urn:orvane:lv2:vocoder-mono urn:orvane:lv2:vocoder-voice \
    urn:orvane:lv2:vocoder-pair; do
    grep -qx "$uri" "$work/out" || fail "lv2ls does not find $uri in the installed bundle: $(cat "$work/out")"
  done
  sox -n -r 48000 -c 2 -b 16 -t wavpcm "$work/pair.wav" synth 1 pinknoise sawtooth 110 vol 0.5
  if LV2_PATH="$prefix/lib/lv2" lv2apply -i "$work/pair.wav" -o "$work/vocoded.wav" \
    urn:orvane:lv2:vocoder-pair >"$work/out" 2>&1; then
    rms=$(sox "$work/vocoded.wav" -n stat 2>&1 | awk '/^RMS +amplitude/ { print $3 }')
    awk -v r="$rms" 'BEGIN { exit !(r > 0.01) }' || fail "lv2apply with the installed bundle: silence ($rms)"
  else
    fail "lv2apply with the installed bundle: $(cat "$work/out")"
  fi
fi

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
# The engine's page shows the name on the PATH; orvane's tells how the panel is used.
grep -q "orvane-vocoder --help | --version" "$work/orvane-vocoder.txt" ||
  fail "orvane-vocoder.1's synopsis does not name orvane-vocoder"
grep -q "^THE PANEL" "$work/orvane.txt" && grep -q "Chunk Length" "$work/orvane.txt" ||
  fail "orvane.1 says nothing of the panel"
for k in Ctrl+Z Ctrl+Shift+Z Ctrl+O Ctrl+S Ctrl+R Ctrl+Q F1 F2 Escape; do
  grep -q "$k" "$work/orvane.txt" || fail "orvane.1 does not name the key $k"
done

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
grep -q "^orvane-vocoder (Orvane) [0-9]" "$work/out" || fail "orvane-vocoder --version printed: $(cat "$work/out")"
PATH="$prefix/bin:$PATH" orvane-vocoder --help >"$work/out" 2>&1
grep -q "^Usage: orvane-vocoder MODULATOR" "$work/out" ||
  fail "orvane-vocoder --help does not name itself: $(head -2 "$work/out")"

# ---- Starts of the installed orvane under Xvfb
# A shell start in an empty folder finds the installed engine: the setup dialog's OK writes its
# installed path into orvane.cfg there. A start by the desktop entry's command (its %f naming a
# preset that is missing) keeps orvane.cfg in the per-user folder, leaves the current folder
# alone, and the panel opens with Preset Load's message about the preset.
# xvfb-run looks for a free display number from one of this run's own (with -a alone it starts
# at 99 for every run on the machine, and runs that start at once can meet on one number).
display_from=$((100 + $$ % 800))
if ! command -v xvfb-run >/dev/null || ! command -v xdotool >/dev/null; then
  fail "xvfb-run and xdotool are needed to start the installed orvane"
  exit 1
fi
mkdir "$work/shell" "$work/menu" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
engine=$(readlink -f "$prefix/libexec/orvane/vocoder")
# start.sh FOLDER COMMAND...: starts the command in FOLDER, presses OK in the setup dialog,
# waits for orvane.cfg in $FILES_FOLDER, counts the visible windows named "Orvane" (the panel,
# and a message box over it) into FOLDER/windows, and ends the program.
cat >"$work/start.sh" <<'END'
cd "$1" || exit 1
shift
"$@" &
pid=$!
dialog=$(timeout 120 xdotool search --sync --onlyvisible --name '^Orvane v1\.1$' | head -1)
[ -n "$dialog" ] || { kill $pid; exit 1; }
sleep 0.3
# The dialog opens with the focus on OK.
xdotool windowfocus --sync "$dialog" key space
for i in $(seq 600); do [ -s "$FILES_FOLDER/orvane.cfg" ] && break; sleep 0.1; done
sleep 0.5
# Up to a minute for the $WINDOWS_AWAITED windows a start should show (a loaded machine is slow).
for i in $(seq 300); do
  xdotool search --onlyvisible --name '^Orvane$' | wc -l > windows
  [ "$(cat windows)" -ge "$WINDOWS_AWAITED" ] && break
  sleep 0.2
done
kill $pid
END
# start WINDOWS_AWAITED FILES_FOLDER FOLDER COMMAND...
start() {
  awaited=$1
  shift
  WINDOWS_AWAITED=$awaited FILES_FOLDER=$1 HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
    QT_QPA_PLATFORM=xcb \
    xvfb-run -n "$display_from" -a -s "-screen 0 800x600x24" \
    sh "$work/start.sh" "$2" "$3" ${4+"$4"} ${5+"$5"} >"$work/out" 2>&1
}
printf '%s\r\n' "$engine" >"$work/expected.cfg"

start 1 "$work/shell" "$work/shell" "$prefix/bin/orvane" ||
  fail "the installed orvane's setup dialog did not open: $(cat "$work/out")"
cmp -s "$work/shell/orvane.cfg" "$work/expected.cfg" ||
  fail "OK on a first start wrote $(od -c "$work/shell/orvane.cfg" 2>&1 | head -3), not $engine"
[ "$(cat "$work/shell/windows" 2>/dev/null)" = 1 ] || fail "a shell start showed a message box"

# The desktop entry's command, "orvane --from-menu %f", with the file manager's file.
set -- $(sed -n 's/^Exec=//p' "$prefix/share/applications/orvane.desktop")
[ "$1" = orvane ] && [ $# = 3 ] && [ "$3" = %f ] || fail "the desktop entry's command is $*"
state=$work/home/.local/state/orvane
start 2 "$state" "$work/menu" "$prefix/bin/orvane" "$2" "$work/missing.ovp" ||
  fail "the desktop entry's command did not open the setup dialog: $(cat "$work/out")"
cmp -s "$state/orvane.cfg" "$work/expected.cfg" || fail "a menu start kept no orvane.cfg in $state"
[ "$(ls -A "$work/menu")" = windows ] || fail "a menu start wrote into its folder: $(ls -A "$work/menu")"
[ "$(cat "$work/menu/windows" 2>/dev/null)" = 2 ] ||
  fail "no message box over the panel for the missing preset"

# The player module comes in on the first Play, not before: orvane links none of its libraries,
# and the running program maps the module only once the modulator's play key is clicked.
[ -f "$prefix/libexec/orvane/orvane-player.so" ] ||
  fail "the player module is not installed in libexec/orvane"
if readelf -d "$prefix/bin/orvane" | grep NEEDED | grep -Eq 'Multimedia|sndfile|pulse'; then
  fail "orvane links the player's libraries: $(readelf -d "$prefix/bin/orvane" | grep NEEDED)"
fi
mkdir "$work/play"
printf '/nonexistent/voice.wav\r\n\r\n 1024 \r\n 124 \r\n 32 \r\n 800 \r\n 384 \r\n 384 \r\n 405 \r\n 195 \r\n 195 \r\n 1 \r\n1024\r\n' \
  >"$work/play/voice.ovp"
cat >"$work/play.sh" <<'END'
cd "$1" || exit 1
"$2" voice.ovp &
pid=$!
dialog=$(timeout 120 xdotool search --sync --onlyvisible --name '^Orvane v1\.1$' | head -1)
[ -n "$dialog" ] || { kill $pid; exit 1; }
sleep 0.3
xdotool windowfocus --sync "$dialog" key space
panel=$(timeout 120 xdotool search --sync --onlyvisible --name '^Orvane$' | head -1)
sleep 0.5
grep -c orvane-player.so /proc/$pid/maps > before
# The modulator's play key (modulatorPlay in the layout table, at 200,54 15x13).
xdotool mousemove --window "$panel" 207 60 click 1
# Up to a minute for the module to come in (a loaded machine is slow).
for i in $(seq 300); do
  grep -c orvane-player.so /proc/$pid/maps > after
  [ "$(cat after)" != 0 ] && break
  sleep 0.2
done
grep -c libQt6Multimedia /proc/$pid/maps > multimedia
kill $pid
END
HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb \
  PULSE_SERVER=unix:/nonexistent/orvane-no-server \
  xvfb-run -n "$display_from" -a -s "-screen 0 800x600x24" \
  sh "$work/play.sh" "$work/play" "$prefix/bin/orvane" >"$work/out" 2>&1 || fail "the installed orvane's panel did not open: $(cat "$work/out")"
[ "$(cat "$work/play/before" 2>/dev/null)" = 0 ] || fail "the player module is loaded before a Play"
[ "$(cat "$work/play/after" 2>/dev/null)" != 0 ] && [ "$(cat "$work/play/multimedia")" != 0 ] ||
  fail "the first Play did not load the installed player module"

# A command line it does not take is refused with the usage and exit status 2, with a display
# and without one (it is judged before the display is reached; it aborted with 134 there).
for display in with without; do
  if [ "$display" = with ]; then
    xvfb-run -n "$display_from" -a "$prefix/bin/orvane" --no-such-option >"$work/out" 2>&1
  else
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/orvane" --no-such-option \
      >"$work/out" 2>&1
  fi
  status=$?
  { [ "$status" = 2 ] && grep -q "^usage: orvane" "$work/out"; } ||
    fail "orvane --no-such-option $display a display: exit $status: $(cat "$work/out")"
done

[ "$failures" = 0 ] || exit 1
echo "The installed tree under $prefix is complete."
