#!/bin/sh
# Orvane as a screen reader meets it: through AT-SPI, the accessibility bus of the Linux
# desktop, on a private D-Bus session under Xvfb, with a private PulseAudio server (a null
# sink) for Play.
#
#   accessibility.sh ORVANE SOURCE_DIR
#
# accessibility_check.py (beside this script) starts ORVANE and checks what the bus shows: the
# windows' roles, the lamps', the knobs' values and their Increase and Decrease actions, and
# that a render and a sound playing are told. Everything lives in a temporary folder of this
# run's own; the sound server is stopped by its pid. Needs xvfb-run, dbus-run-session,
# python3-pyatspi and pulseaudio (scripts/debian-packages.txt).
set -u
orvane=$1
source=$2
here=$(cd "$(dirname "$0")" && pwd)
for tool in xvfb-run dbus-run-session pulseaudio pactl /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "FAIL: python3-pyatspi is missing"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-atspi.XXXXXX") || exit 1
chmod 700 "$work"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

mkdir "$work/home" "$work/runtime" "$work/panel"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
export XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$work/home/.local/state"
export PULSE_SERVER="unix:$work/runtime/native"
cat >"$work/server.pa" <<EOF
load-module module-native-protocol-unix socket=$work/runtime/native auth-anonymous=1
load-module module-null-sink sink_name=orvane_test rate=48000 channels=2
set-default-sink orvane_test
EOF
pulseaudio -n -F "$work/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  --disable-shm=yes --realtime=no --high-priority=no --log-target=stderr \
  >"$work/server.log" 2>&1 &
server_pid=$!
# Up to a minute for the server to answer: a loaded machine can take that long.
tries=0
until pactl info >/dev/null 2>&1; do
  tries=$((tries + 1))
  [ "$tries" -le 600 ] && kill -0 "$server_pid" 2>/dev/null || {
    echo "FAIL: the sound server did not start: $(tail -5 "$work/server.log")"
    exit 1
  }
  sleep 0.1
done

# The D-Bus session's own daemon and the accessibility bus it starts on demand say a word or two
# about file limits on standard error: only the check's lines are of interest.
# The display number is looked for from one of this run's own (xvfb-run -a alone starts at 99 for
# every run on the machine, and runs that start at once can meet on one number).
xvfb-run -n $((100 + $$ % 800)) -a -s "-screen 0 800x600x24" dbus-run-session -- \
  /usr/bin/python3 "$here/accessibility_check.py" "$orvane" "$source" "$work/panel" \
  2>"$work/bus.log"
status=$?
[ "$status" = 0 ] || grep -v 'dbus-daemon\|SpiRegistry' "$work/bus.log" | tail -20
exit "$status"
