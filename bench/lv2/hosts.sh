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
# (Audacity was tried by hand, under Xvfb through mod-script-pipe, as the README says: scripted from
# a fresh profile in a scratch folder, Audacity 3.2.4 crashed at its start here, six times in six.)
#
# It also lists the presets as Ardour finds them. For each session it prints the clarity (bench/quality's band-envelope correlation with the voice) and
# where the vocoded onsets fall against the voice's (the shift at which 1 ms band envelopes agree
# best). Usage:
#
#   bench/lv2/hosts.sh [BUILD_DIR]     (default: build)
#
# Needs ardour, espeak-ng, sox, lilv-utils and python3 (apt-get install ardour); skipped, saying
# so, where Ardour 7 is not installed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
export LV2_PATH="$build/lib/lv2"
clarity="$build/bin/lv2_clarity"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

espeak-ng -v en -w "$work/v22.wav" "The quick brown fox jumps over the lazy dog, while seven singers hum across the quiet harbour."
sox "$work/v22.wav" -b 16 "$work/voice.wav" gain -6 rate 48000 gain -n -1 pad 0.5 0.5
seconds=$(soxi -D "$work/voice.wav")
sox -n -r 48000 -b 16 -c 2 "$work/synth.wav" synth "$seconds" sawtooth 110 sawtooth 165 gain -n -6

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
    timeout 120 ardour7-export -o "$work/$1.wav" "$work/$1" "$1" >"$work/$1.log" 2>&1 && break
  done
  [ -s "$work/$1.wav" ] || { echo "ardour7-export failed: $(tail -3 "$work/$1.log")"; return; }
  sox "$work/$1.wav" "$work/$1-left.wav" remix 1
  echo "Ardour, $5: $("$clarity" "$work/voice.wav" "$work/$1-left.wav")"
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
