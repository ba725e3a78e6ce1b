#!/bin/sh
# The real program under Xvfb, as a desktop session meets it:
#
#   program_ends.sh ORVANE SOURCE_DIR signals      SIGTERM, SIGINT and SIGHUP during a Record end
#                                                  orvane as its close button does: exit status
#                                                  0, the Record's engine stopped, no preview
#   program_ends.sh ORVANE SOURCE_DIR silent-bus   with a session bus that takes connections and
#                                                  never answers, the setup dialog and the panel
#                                                  still come
#
# The engine is a stand-in that says it has started and writes its output four seconds later,
# unless it is stopped first. Everything lives in a temporary folder of this run's own. Needs
# xvfb-run and xdotool (scripts/debian-packages.txt).
set -u
orvane=$1
source=$2
mode=$3
for tool in xvfb-run xdotool /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-ends.XXXXXX") || exit 1
chmod 700 "$work"
bus_pid=""
cleanup() {
  if [ -n "$bus_pid" ]; then
    kill "$bus_pid" 2>/dev/null
    wait "$bus_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

mkdir "$work/home" "$work/runtime" "$work/panel"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
export XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$work/home/.local/state"
# No session bus to wait for (the silent one below aside): every connection refused at once.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null

cat >"$work/slow-engine" <<'END'
#!/bin/sh
echo $$ >"$(dirname "$6")/engine.pid"
sleep 4
echo rendered >"$6"
END
chmod 755 "$work/slow-engine"
printf '%s\r\n' "$work/slow-engine" >"$work/panel/orvane.cfg"
printf '%s\r\n%s\r\n 1024 \r\n 124 \r\n 32 \r\n 800 \r\n 384 \r\n 384 \r\n 405 \r\n 195 \r\n 195 \r\n 1 \r\n1024\r\n' \
  "$source/assets/samples/voice.wav" "$source/assets/samples/synth.wav" >"$work/panel/voice.ovp"

# Starts orvane in the panel's folder, presses the setup dialog's OK, and waits for the panel:
# up to `$1` seconds for each window. Sets pid.
cat >"$work/start.sh" <<'END'
pid=""
start() {
  # Started with SIGINT as a terminal's foreground program has it: a shell without job control
  # starts a background program with SIGINT ignored, which orvane then leaves ignored.
  /usr/bin/python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$orvane" voice.ovp 2>>orvane.err &
  pid=$!
  dialog=$(timeout "$1" xdotool search --sync --onlyvisible --name '^Orvane v1\.1$' | head -1)
  [ -n "$dialog" ] || { echo "FAIL: no setup dialog in $1 s: $(cat orvane.err)"; return 1; }
  sleep 0.3
  xdotool windowfocus --sync "$dialog" key space
  panel=$(timeout "$1" xdotool search --sync --onlyvisible --name '^Orvane$' | head -1)
  [ -n "$panel" ] || { echo "FAIL: no panel in $1 s: $(cat orvane.err)"; return 1; }
  sleep 1  # the preset of the command line is loaded once the panel is up
}
END

cat >"$work/signals.sh" <<'END'
cd "$1" || exit 1
orvane=$2
. "$3"
status=0
for sig in TERM INT HUP; do
  rm -f engine.pid vocoder.tmp
  start 120 || { kill "$pid"; exit 1; }
  # Record (recordButton in the layout table, at 24,208 49x25).
  xdotool mousemove --window "$panel" 48 220 click 1
  for i in $(seq 600); do [ -s engine.pid ] && break; sleep 0.1; done
  [ -s engine.pid ] || { echo "FAIL: Record started no engine: $(cat orvane.err)"; kill "$pid"; exit 1; }
  engine=$(cat engine.pid)
  kill -"$sig" "$pid"
  for i in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: SIG$sig did not end orvane in 30 s"
    kill -9 "$pid"
    status=1
  fi
  wait "$pid"
  ended=$?
  [ "$ended" = 0 ] || { echo "FAIL: SIG$sig ended orvane with status $ended, not as its close button"; status=1; }
  sleep 1
  # Running, and not a zombie nobody has reaped yet.
  if [ -r "/proc/$engine/stat" ] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$engine/stat"; then
    echo "FAIL: SIG$sig to orvane left its Record's engine running"
    status=1
  fi
  sleep 4  # past the engine's four seconds
  [ -e vocoder.tmp ] && { echo "FAIL: SIG$sig to orvane: the engine went on and wrote the preview"; status=1; }
done
exit "$status"
END

cat >"$work/silent-bus.sh" <<'END'
cd "$1" || exit 1
orvane=$2
. "$3"
# Each window within 30 s (without the bus the program starts in a second or two; a frozen bus
# held it up for minutes).
start 30 || { kill "$pid"; exit 1; }
grep -q 'does not answer' orvane.err || { echo "FAIL: nothing said of the silent bus: $(cat orvane.err)"; kill "$pid"; exit 1; }
kill "$pid"
wait "$pid"
exit 0
END

case $mode in
  signals) ;;
  silent-bus)
    # A bus that takes every connection and answers nothing, as a frozen bus daemon does.
    /usr/bin/python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1])
s.listen(64)
held = []
while True:
    held.append(s.accept()[0])
' "$work/runtime/silent-bus" &
    bus_pid=$!
    for i in $(seq 100); do [ -S "$work/runtime/silent-bus" ] && break; sleep 0.1; done
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/runtime/silent-bus"
    ;;
  *) echo "FAIL: no mode $mode"; exit 1 ;;
esac
# The display number is looked for from one of this run's own (xvfb-run -a alone starts at 99).
xvfb-run -n $((100 + $$ % 800)) -a -s "-screen 0 800x600x24" \
  sh "$work/$mode.sh" "$work/panel" "$orvane" "$work/start.sh"
