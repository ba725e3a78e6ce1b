#!/bin/sh
# The plugin in Ardour, which CI does not install, tried headless as a musician would use it, on
# a spoken sentence (espeak-ng) over a sawtooth chord at 48 kHz:
#
# Ardour 7 (ardour7-lua builds the session: a mono Voice track and a stereo Synth track, the
#   plugin on one of them, a send from the other to its sidechain; the regions are written into
#   the session file, as an import would; ardour7-export renders the session range): the voice
#   on the main input (urn:orvane:lv2:vocoder-voice on the Voice track, the synthesiser on its
#   sidechain), and for comparison the voice on the sidechain (urn:orvane:lv2:vocoder on the
#   Synth track), where Ardour does not delay the sidechain by the latency it compensates.
#
# Audacity 3.2.4 under Xvfb through mod-script-pipe (two starts, see below): the stereo file of
# the voice (left) and the chord (right), "Orvane Vocoder (voice left, carrier right)", exported,
# against lv2apply's render advanced by the latency. Only with ORVANE_BENCH_AUDACITY=1: from
# this script the first start has so far left an empty plugin registry, and the second start's
# pipe then answers nothing (it says so); the same steps typed in a shell one by one have run it
# (the README gives them).
#
# It also lists the presets as Ardour finds them. For each session it prints the clarity
# (bench/quality's band-envelope correlation with the voice), where the vocoded onsets fall
# against the voice's (the shift at which 1 ms band envelopes agree best), and, sample for
# sample, the shift in frames at which the export agrees best with lv2apply's render of the same
# voice and carrier through the plain-input plugin advanced by its latency, with what is left
# of the difference there: 0 frames where Ardour lines the voice up, the latency (1152 frames
# at the defaults) where it does not. The carrier is steady, a chord whose period is the
# latency, because Ardour delays whichever input it does not compensate (the sidechain's
# carrier where the voice is on the main input). Usage:
#
#   bench/lv2/hosts.sh [BUILD_DIR]     (default: build)
#
# Needs ardour, espeak-ng, sox, lilv-utils, python3 and python3-numpy (apt-get install ardour); skipped, saying
# so, where Ardour 7 is not installed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
export LV2_PATH="$build/lib/lv2"
clarity="$build/bin/lv2_clarity"
work=$(mktemp -d)
trap '[ -n "${ORVANE_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"' EXIT

espeak-ng -v en -w "$work/v22.wav" "The quick brown fox jumps over the lazy dog, while seven singers hum across the quiet harbour."
sox "$work/v22.wav" -b 16 "$work/voice.wav" gain -6 rate 48000 gain -n -1 pad 0.5 0.5
seconds=$(soxi -D "$work/voice.wav")
# The carrier: a steady chord of sawtooths at 125 and 166.67 Hz (periods of 384 and 288 frames,
# together 1152, the plugin's latency at the defaults), the same on both channels, in floats
# without dither, so that the carrier delayed by the latency is the same carrier but for its
# first 1152 frames: Ardour delays the sidechain's carrier in the voice-main layout, and the
# voice in the other, and a steady carrier lets one offline render stand for both.
sox -n -r 48000 -e float -b 32 -c 1 "$work/saw1.wav" synth "$seconds" sawtooth 125
sox -n -r 48000 -e float -b 32 -c 1 "$work/saw2.wav" synth "$seconds" sawtooth 166.6666666667
sox -D -m "$work/saw1.wav" "$work/saw2.wav" -e float -b 32 "$work/chord.wav" gain -n -6
sox -D "$work/chord.wav" "$work/synth.wav" remix 1 1
# The offline render of the same voice and carrier: the plain-input plugin (the same sound as the
# others) through lv2apply. The plugin's chunks fall where its stream began: Ardour runs it
# from the engine's start, so the session's first frame falls at some frame of a chunk, which
# an offline render with that many frames of silence before the sound repeats.
# render.sh PHASE: the offline render's left channel (raw floats) with PHASE frames of silence
# before the sound, those frames and the latency taken off.
latency=1152
sox -D -M "$work/voice.wav" "$work/chord.wav" -e float -b 32 "$work/pair.wav"
mkdir "$work/phase"
cat >"$work/render.sh" <<EOF
# (sox's pad takes no length of 0.)
sox -D "$work/pair.wav" "$work/phase/in\$1.wav" \$([ "\$1" -gt 0 ] && echo pad "\$1s" 0) &&
  lv2apply -i "$work/phase/in\$1.wav" -o "$work/phase/out\$1.wav" urn:orvane:lv2:vocoder-pair >/dev/null 2>&1 &&
  sox -D "$work/phase/out\$1.wav" -t f32 "$work/phase/\$1.f32" remix 1 trim "\$((\$1 + $latency))s"
rm -f "$work/phase/in\$1.wav" "$work/phase/out\$1.wav"
EOF
# aligned EXPORT: the shift in frames at which EXPORT's left channel agrees best with the offline
# render (positive: the export is later), and what is left of it there against its energy, at
# the chunks' phase that agrees best (found on every 8th frame, then each frame around it).
aligned() {
  sox -D "$1" -t f32 "$work/export.f32" remix 1
  for phase in $(seq 0 8 1016); do echo "$phase"; done >"$work/phases"
  best=$(align "$work/phases")
  for phase in $(seq $((${best%% *} - 7)) $((${best%% *} + 7))); do
    echo $(((phase + 1024) % 1024))
  done >"$work/phases"
  align "$work/phases"
}
# align PHASES: "PHASE SHIFT RESIDUAL ..." of the best of the listed phases.
align() {
  while read -r phase; do [ -s "$work/phase/$phase.f32" ] || echo "$phase"; done <"$1" |
    xargs -P 8 -n 1 sh "$work/render.sh"
  /usr/bin/python3 - "$work/export.f32" "$work/phase" "$1" <<'PY'
import sys
import numpy as np
a = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)
results = []
for phase in open(sys.argv[3]).read().split():
    b = np.fromfile("%s/%s.f32" % (sys.argv[2], phase), dtype=np.float32).astype(np.float64)
    n = min(len(a), len(b))
    x0, y0 = a[:n], b[:n]
    size = 1 << int(np.ceil(np.log2(2 * n)))
    xc = np.fft.irfft(np.fft.rfft(x0, size) * np.conj(np.fft.rfft(y0, size)), size)
    reach = 8000
    lags = np.r_[np.arange(0, reach), np.arange(-reach, 0)]
    shift = int(lags[np.argmax(np.r_[xc[:reach], xc[-reach:]])])
    # a[t] against b[t - shift], leaving out the ends, where one carrier starts or stops
    # 1152 frames before the other.
    edge = 6000
    t = np.arange(edge + max(shift, 0), n - edge + min(shift, 0))
    x, y = x0[t], y0[t - shift]
    results.append((np.sum((x - y) ** 2) / np.sum(x ** 2), int(phase), shift, np.max(np.abs(x - y))))
r, phase, shift, largest = min(results)
print("%d shift %d frames, residual/energy %.2g (%.1f dB), largest difference %.2g (chunk phase %d)" %
      (phase, shift, r, 10 * np.log10(max(r, 1e-30)), largest, phase))
PY
}

# ---- Ardour
# session NAME URI PLUGIN_TRACK SEND_TRACK: a session with the plugin on one track and a
# pre-fader send from the other to its sidechain; only the plugin's track is heard.
session() {
  cat >"$work/$1.lua" <<EOF
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start(false)
assert(create_session("$work/$1", "$1", 48000))
local tracks = {}
tracks.Voice = Session:new_audio_track(1, 2, nil, 1, "Voice", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front()
tracks.Synth = Session:new_audio_track(2, 2, nil, 1, "Synth", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front()
local host, other = tracks["$3"], tracks["$4"]
local p = ARDOUR.LuaAPI.new_plugin(Session, "$2", ARDOUR.PluginType.LV2, "")
assert(not p:isnil(), "no plugin $2")
host:add_processor_by_index(p, 0, nil, true)
assert(host:add_sidechain(p))
local send = ARDOUR.LuaAPI.new_send(Session, other, other:amp())
local from, to = send:to_send():output(), p:to_plugininsert():sidechain_input()
for i = 0, to:n_ports():n_audio() - 1 do from:nth(i % from:n_ports():n_audio()):connect(to:nth(i):name()) end
other:output():disconnect_all(nil)
print("plugin latency", p:signal_latency())
Session:save_state("", false, false, false, false, false)
close_session()
EOF
  timeout 120 ardour7-lua "$work/$1.lua" 2>&1 | grep "plugin latency"
  # The regions, as an import would write them: one mono source per channel in the session's
  # audio folder, a region per track over the whole file, and the session range.
  python3 - "$work/$1" "$1" "$work" <<'EOF'
import os, re, subprocess, sys
sess, name, work = sys.argv[1:4]
ticks = 282240000 // 48000  # Ardour's superclock ticks per sample at 48 kHz
folder = os.path.join(sess, "interchange", name, "audiofiles")
os.makedirs(folder, exist_ok=True)
path = os.path.join(sess, name + ".ardour")
x = open(path).read()
sources, regions, ident, longest = [], {}, 90000, 0
for track, (f, channels) in {"Voice": ("voice.wav", 1), "Synth": ("synth.wav", 2)}.items():
    f = os.path.join(work, f)
    frames = int(subprocess.check_output(["soxi", "-s", f]).decode())
    longest = max(longest, frames)
    ids = []
    for c in range(channels):
        mono = "%s-%d.wav" % (track, c)
        subprocess.check_call(["sox", f, os.path.join(folder, mono), "remix", str(c + 1)])
        sources.append('    <Source name="%s" type="audio" flags="" id="%d" captured-for="" take-id="" channel="0" origin="" gain="1"/>' % (mono, ident))
        ids.append(ident)
        ident += 1
    links = " ".join('source-%d="%d" master-source-%d="%d"' % (i, s, i, s) for i, s in enumerate(ids))
    regions[track] = ('      <Region name="%s" muted="0" opaque="1" locked="0" whole-file="0" start="a0" length="a%d@a0" position="a0" sync-position="a0" ancestral-start="a0" ancestral-length="a0@a0" stretch="1" shift="1" layering-index="0" type="audio" envelope-active="0" default-fade-in="0" default-fade-out="0" fade-in-active="0" fade-out-active="0" scale-amplitude="1" id="%d" %s channels="%d"/>' % (track, frames * ticks, ident, links, channels))
    ident += 1
x = x.replace("  <Sources/>", "  <Sources>\n" + "\n".join(sources) + "\n  </Sources>")
for track, r in regions.items():
    x = re.sub(r'(<Playlist [^>]*name="%s"[^>]*)/>' % track, lambda m: m.group(1) + ">\n" + r + "\n    </Playlist>", x)
x = x.replace("  <Locations/>", '  <Locations>\n    <Location id="%d" name="session" start="a0" end="a%d" flags="IsSessionRange" locked="0" timestamp="1" cue="0"/>\n  </Locations>' % (ident, longest * ticks))
open(path, "w").write(x)
EOF
  # ardour7-export 7.3 aborts now and then here ("munmap_chunk(): invalid pointer"), a session
  # without any plugin too (4 runs in 8 of an empty session): up to three tries.
  for try in 1 2 3; do
    timeout 120 ardour7-export -b float -o "$work/$1.wav" "$work/$1" "$1" >"$work/$1.log" 2>&1 && break
  done
  [ -s "$work/$1.wav" ] || { echo "ardour7-export failed: $(tail -3 "$work/$1.log")"; return; }
  sox "$work/$1.wav" "$work/$1-left.wav" remix 1
  echo "Ardour, $5: $("$clarity" "$work/voice.wav" "$work/$1-left.wav")"
  echo "Ardour, $5, against lv2apply's render advanced by the latency: $(aligned "$work/$1.wav" | cut -d" " -f2-)"
}
if command -v ardour7-lua >/dev/null && command -v ardour7-export >/dev/null; then
  # The presets, as Ardour's preset menu lists them.
  cat >"$work/presets.lua" <<EOF
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start(false)
assert(create_session("$work/presets", "presets", 48000))
local track = Session:new_audio_track(1, 2, nil, 1, "Voice", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front()
local p = ARDOUR.LuaAPI.new_plugin(Session, "urn:orvane:lv2:vocoder-voice", ARDOUR.PluginType.LV2, "")
track:add_processor_by_index(p, 0, nil, true)
local plugin = p:to_insert():plugin(0)
for _, name in ipairs({"Classic", "Robot", "Choir", "Whisper", "Fine", "Blend", "Low Latency"}) do
  local preset = plugin:preset_by_label(name)
  print("Ardour's preset " .. name .. ": " .. (preset and preset.uri or "missing") ..
        (preset and plugin:load_preset(preset) and ", loads" or ""))
end
close_session()
EOF
  timeout 120 ardour7-lua "$work/presets.lua" 2>&1 | grep "^Ardour's preset"
  session voicemain urn:orvane:lv2:vocoder-voice Voice Synth \
    "the voice on the main input, the synthesiser on the sidechain"
  session voiceside urn:orvane:lv2:vocoder Synth Voice \
    "the synthesiser on the main input, the voice on the sidechain"
else
  echo "Ardour 7 is not installed (apt-get install ardour): skipped"
fi

# ---- Audacity, through mod-script-pipe under Xvfb
# Two starts with a profile of this run's own (HOME). The first, from no settings at all,
# registers the plugins without asking (with a settings file written beforehand, Audacity asks
# about the new plugins in a dialog that holds the pipe, and registers nothing if it is not
# answered) and finds mod-script-pipe new, which it leaves off; it keeps its project in the
# shared /var/tmp/audacity-$USER, where a killed run's project makes the next first start show a
# recovery dialog (harmless here: it is killed once the plugins are registered). The second,
# with the module enabled, the projects in this run's folder and the first start's project
# forgotten, opens the pipe and takes the commands.
if [ "${ORVANE_BENCH_AUDACITY:-0}" != 1 ]; then
  echo "Audacity: not tried (ORVANE_BENCH_AUDACITY=1 tries the scripted run, not reliable yet)"
elif command -v audacity >/dev/null && command -v Xvfb >/dev/null && command -v xvfb-run >/dev/null; then
  profile=$work/home/.config/audacity
  mkdir -p "$work/home" "$work/audacity-tmp"
  start_audacity() {
    HOME="$work/home" xvfb-run -a -s "-screen 0 1280x1024x24" audacity >"$work/audacity-$1.log" 2>&1 &
    audacity_pid=$!
  }
  # Ends xvfb-run's Audacity and waits until it has gone (xvfb-run ends before it).
  stop_audacity() {
    child=$(pgrep -P "$audacity_pid" -x audacity)
    [ -n "$child" ] && kill "$child"
    for i in $(seq 100); do [ -n "$child" ] && kill -0 "$child" 2>/dev/null || break; sleep 0.1; done
    wait "$audacity_pid" 2>/dev/null
  }
  start_audacity first
  for i in $(seq 600); do
    grep -qs "urn:orvane:lv2:vocoder-pair" "$profile/pluginregistry.cfg" && [ -s "$profile/audacity.cfg" ] && break
    sleep 0.1
  done
  # (It writes the registry more than once while it starts: given time to finish.)
  sleep 15
  stop_audacity
  sed -i -e 's/^mod-script-pipe=4$/mod-script-pipe=1/' -e "s#^TempDir=.*#TempDir=$work/audacity-tmp#" \
    -e '/^\[ActiveProjects\]/,/^\[/{/^[0-9][0-9]*=/d}' "$profile/audacity.cfg"
  pipe=/tmp/audacity_script_pipe
  if [ -e "$pipe.to.$(id -u)" ] && pgrep -u "$(id -u)" -x audacity >/dev/null; then
    echo "Audacity: another Audacity holds $pipe.to.$(id -u): skipped"
  else
    rm -f "$pipe.to.$(id -u)" "$pipe.from.$(id -u)"
    start_audacity second
    for i in $(seq 300); do [ -p "$pipe.from.$(id -u)" ] && break; sleep 0.1; done
    timeout 60 /usr/bin/python3 - "$pipe" "$work" <<'PY'
import os, sys, time
pipe, work = sys.argv[1:3]
to = open("%s.to.%d" % (pipe, os.getuid()), "w")
answers = open("%s.from.%d" % (pipe, os.getuid()))
def command(c):
    to.write(c + "\n")
    to.flush()
    lines = []
    while True:
        line = answers.readline()
        if line == "":
            time.sleep(0.05)
            continue
        if line == "\n" and lines and lines[-1].startswith("BatchCommand finished"):
            return lines
        lines.append(line.rstrip("\n"))
for c in ["Import2: Filename=%s/pair.wav" % work, "SelectAll:",
          "OrvaneVocoder(voiceLeft,CarrierRight):",
          "Export2: Filename=%s/audacity.wav NumChannels=2" % work]:
    print("Audacity:", c, "->", command(c)[-1])
PY
    stop_audacity
    if [ -s "$work/audacity.wav" ]; then
      sox -D "$work/audacity.wav" -t f32 "$work/export.f32" remix 1
      echo 0 >"$work/phases"
      echo "Audacity, the voice left and the steady chord right, \"Orvane Vocoder (voice left, carrier right)\" at its defaults, exported in 16 bits, against lv2apply's render advanced by the latency: $(align "$work/phases" | cut -d" " -f2-)"
    else
      echo "Audacity exported nothing: $(tail -3 "$work/audacity-second.log")"
    fi
  fi
else
  echo "Audacity is not installed (apt-get install audacity xvfb): skipped"
fi
