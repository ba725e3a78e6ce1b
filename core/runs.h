// The engine's command line and the three operations on the engine's output: Record, Wav Out, Play.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/platform.h"
#include "core/state.h"

namespace orvane {

// What the engine receives: program, modulator, carrier, the three numbers, output.
std::vector<std::string> BuildArgv(const PanelState& s, const std::string& engine,
                                   const std::string& output);

// Called on the event loop when what an operation started has ended and the state changed with
// it (rendering, previewSound, recorded): the panel redraws. May be empty.
using Changed = std::function<void()>;

// Renders the current settings into previewPath. Returns whether a run was started. The latest run
// into a file wins: an earlier run still writing the same file is stopped first (the engine,
// told to end, removes its unfinished file), so its result does not land over the newer one's.
bool Record(PanelState& s, const SetupState& setup, Platform& p, Changed changed = {});

// Asks for an output file (the dialog "Render to File", suggesting SuggestedRenderName) and
// renders the current settings into it. Returns whether a run was started.
bool WavOut(PanelState& s, const SetupState& setup, Platform& p, Changed changed = {});

// The name Wav Out's dialog suggests: the modulator's with "-vocoded", as a WAV
// ("voice-vocoded.wav"); "" without a modulator.
std::string SuggestedRenderName(const PanelState& s);

// Whether a Record's render into the preview, or a Wav Out's render into another file, is still
// going: the Record key and the socket stay lit meanwhile.
bool RecordRendering(const PanelState& s);
bool WavOutRendering(const PanelState& s);

// Plays the preview file if the settings have been recorded. While the preview is still being
// rendered, it is played the moment the render is complete (unless the render fails or a knob
// is touched first). Returns whether Play was taken: playback started or waiting for the render.
// PreviewSound names the preview's sound while it plays.
bool Play(PanelState& s, Platform& p, Changed changed = {});

// Plays the preview from `seconds` into it (the sound window's click), as Play plays it.
bool PlayFrom(PanelState& s, Platform& p, double seconds, Changed changed = {});

// Following the knobs: while the preview plays (and followKnobs is on), a change of a knob or a
// source calls this. It renders the current settings into the preview as Record does (the
// configured engine, the same command line, the latest run wins) and sets `recorded`, but
// leaves the lit lamp and the display alone; when the render is complete and the preview still
// plays, the sound switches to it where it is. Nothing while the preview does not play, or
// while a source is missing. Returns whether a render was started.
bool FollowKnobs(PanelState& s, const SetupState& setup, Platform& p, Changed changed = {});

// The right-click menu's Follow the Knobs and Loop the Preview, kept in the user's settings;
// LoadPreviewChoices reads them back at start-up. Looping applies at once to a preview playing.
void SetFollowKnobs(PanelState& s, Platform& p, bool follow);
void SetLoopPreview(PanelState& s, Platform& p, bool loop);
void LoadPreviewChoices(PanelState& s, Platform& p);

// Stops the sound that plays, and a Play still waiting for the preview's render: that Play
// will not start the sound when the render ends. The render itself goes on.
void StopSound(PanelState& s, Platform& p);

// Plays a sound file; a sound that does not play, or stops before its end, is reported by
// message. `ended` is called once when the sound is over (as Platform::PlaySound's), before
// that message.
void PlayFile(Platform& p, const std::string& path, std::function<void()> ended = {});

// The program is ending: the renders into the preview are stopped (nobody can play them any
// more, and one waiting on a source that never ends would run for ever); a Wav Out's render is
// the user's file and goes on to its end.
void StopPreviewRuns(PanelState& s, Platform& p);

// Called when engine run `run` has ended (wired up by Record and Wav Out, with their `changed`).
// A preview render switches the preview playing to it (while following the knobs); a Wav Out
// render is told of (Platform::TellRenderDone); a failure is reported by message.
void RunEnded(PanelState& s, Platform& p, int run, const RunEnd& end, const Changed& changed = {});

}  // namespace orvane
