#!/bin/sh
# Runs a test program against a private PulseAudio server that has a null sink, records the
# sink's monitor while the program plays, and checks the recording against the tones the
# program planned.
#
#   with-pulse.sh TONE_CHECK PROGRAM [ARGUMENTS...]
#
# The program finds the server through PULSE_SERVER, is told to expect an audio output by
# ORVANE_EXPECT_AUDIO=1, and writes its plan of tones to the file named by ORVANE_TONE_PLAN.
# Everything lives in a temporary folder of this run's own (socket, HOME, XDG_RUNTIME_DIR,
# recording), so runs in parallel never meet. The server and the recorder are always stopped
# by their pids. Works as root and as a normal user.
set -u

check=$1
shift

dir=$(mktemp -d "${TMPDIR:-/tmp}/orvane-pulse.XXXXXX") || exit 1
chmod 700 "$dir"
server_pid=""
recorder_pid=""
silence_pid=""
program_pid=""

stop() {
  if [ -n "$program_pid" ]; then
    kill "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
    program_pid=""
  fi
  if [ -n "$silence_pid" ]; then
    kill "$silence_pid" 2>/dev/null
    wait "$silence_pid" 2>/dev/null
    silence_pid=""
  fi
  if [ -n "$recorder_pid" ]; then
    kill "$recorder_pid" 2>/dev/null
    wait "$recorder_pid" 2>/dev/null
    recorder_pid=""
  fi
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
    server_pid=""
  fi
}
cleanup() {
  stop
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP PIPE

fail() {
  echo "with-pulse: $*" >&2
  if [ -s "$dir/server.log" ]; then
    echo "--- server log" >&2
    tail -n 30 "$dir/server.log" >&2
  fi
  exit 1
}

cat >"$dir/server.pa" <<EOF
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
load-module module-null-sink sink_name=orvane_test rate=48000 channels=2
set-default-sink orvane_test
EOF

export HOME="$dir"
export XDG_RUNTIME_DIR="$dir"
export PULSE_SERVER="unix:$dir/native"

pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  --disable-shm=yes --realtime=no --high-priority=no --log-target=stderr \
  >"$dir/server.log" 2>&1 &
server_pid=$!

# Up to ten seconds for the server to answer.
tries=0
until pactl info >/dev/null 2>&1; do
  kill -0 "$server_pid" 2>/dev/null || { server_pid=""; fail "the server did not start"; }
  tries=$((tries + 1))
  [ "$tries" -le 100 ] || fail "the server does not answer"
  sleep 0.1
done

parec --latency-msec=20 --device=orvane_test.monitor --format=s16le --rate=48000 --channels=1 --raw \
  >"$dir/monitor.raw" 2>"$dir/recorder.log" &
recorder_pid=$!
tries=0
until [ -n "$(pactl list short source-outputs 2>/dev/null)" ]; do
  kill -0 "$recorder_pid" 2>/dev/null || { recorder_pid=""; fail "parec did not start: $(cat "$dir/recorder.log")"; }
  tries=$((tries + 1))
  [ "$tries" -le 100 ] || fail "parec does not record"
  sleep 0.1
done

# Silence played into the sink all along, at a short latency, and the sink suspended and
# resumed under it: a null sink with nothing playing runs on its longest latency (2 s) and stays
# that far ahead of the sounds played into it, which a sound card would start at once.
pacat --playback --latency-msec=20 --device=orvane_test --format=s16le --rate=48000 --channels=1 \
  --raw </dev/zero >"$dir/silence.log" 2>&1 &
silence_pid=$!
tries=0
until [ -n "$(pactl list short sink-inputs 2>/dev/null)" ]; do
  kill -0 "$silence_pid" 2>/dev/null || { silence_pid=""; fail "pacat did not start: $(cat "$dir/silence.log")"; }
  tries=$((tries + 1))
  [ "$tries" -le 100 ] || fail "pacat does not play"
  sleep 0.1
done
pactl suspend-sink orvane_test 1 && pactl suspend-sink orvane_test 0 ||
  fail "the sink could not be restarted"

# In the background, so that a signal to this script is handled at once (the shell runs its
# traps only between commands, but wait gives way to them).
ORVANE_EXPECT_AUDIO=1 ORVANE_TONE_PLAN="$dir/plan" "$@" &
program_pid=$!
wait "$program_pid"
status=$?
program_pid=""
# Let the last samples reach the recording.
sleep 0.5
stop

[ "$status" -eq 0 ] || fail "the test program failed (status $status)"
"$check" "$dir/monitor.raw" "$dir/plan" || fail "the recording does not hold the planned tones"
