#include "core/runs.h"

#include <algorithm>
#include <utility>

#include "core/run_failure.h"
#include "core/texts.h"
#include "files/paths.h"

namespace orvane {

std::vector<std::string> BuildArgv(const PanelState& s, const std::string& engine,
                                   const std::string& output) {
  return {engine,
          s.modulatorPath,
          s.carrierPath,
          std::to_string(KnobOf(s, kChunkLengthKnob).value),
          std::to_string(KnobOf(s, kChunkOverlapKnob).value),
          std::to_string(KnobOf(s, kBandCountKnob).value),
          output};
}

namespace {

// Both runs need both sources; the modulator is reported first.
bool SourcesGiven(const PanelState& s, Platform& p) {
  if (s.modulatorPath.empty()) {
    p.MessageBox(texts::kNoModulator);
    return false;
  }
  if (s.carrierPath.empty()) {
    p.MessageBox(texts::kNoCarrier);
    return false;
  }
  return true;
}

// Whether a run darkens the knobs' lamps (Record and Wav Out) or leaves them as they are (a
// render that follows the knobs: the user is turning the knob whose lamp is lit).
enum class Lamps { Darken, Keep };

bool StartRun(PanelState& s, const SetupState& setup, Platform& p, const std::string& output,
              Changed changed, Lamps lamps = Lamps::Darken) {
  // Whatever an earlier run would still write there is stale from now on.
  std::erase_if(s.rendering, [&](const EngineRun& r) {
    if (r.output != output) return false;
    p.StopRun(r.handle);
    return true;
  });
  const int run = ++s.latestRun;
  // A Play waiting for the preview waits for the newest render of it (no knob has moved); any
  // other run calls it off.
  const bool waiting = s.playWhenRendered != 0 && output == s.previewPath;
  s.playWhenRendered = waiting ? run : 0;
  if (lamps == Lamps::Darken) s.litKnob = 0;
  PanelState* state = &s;
  Platform* platform = &p;
  const std::vector<std::string> argv = BuildArgv(s, setup.enginePath, output);
  const Result<int> launched = p.Launch(argv,
                                        [state, platform, run, changed](const RunEnd& end) {
                                          RunEnded(*state, *platform, run, end, changed);
                                          if (changed) changed();
                                        });
  if (!launched.ok()) {
    if (s.playWhenRendered == run) s.playWhenRendered = 0;
    s.recorded = false;
    p.MessageBox(texts::kEngineNotStarted + launched.reason());
    return false;
  }
  s.rendering.push_back({run, *launched, output, s.modulatorPath, s.carrierPath});
  s.recorded = true;
  if (output == s.previewPath) s.previewArgv = argv;
  return true;
}

// Plays the preview from `seconds`, named in previewSound until it is over.
void PlayPreview(PanelState& s, Platform& p, const Changed& changed, double seconds = 0) {
  // Named before it starts: a sound that cannot be played is over within PlaySound.
  const int sound = ++s.latestSound;
  s.previewSound = sound;
  PanelState* state = &s;
  Platform* platform = &p;
  const Status played =
      p.PlaySoundFrom(s.previewPath, seconds, [state, platform, sound, changed](const Status& why) {
        if (state->previewSound == sound) {
          state->previewSound = 0;
          if (changed) changed();
        }
        if (!why.ok()) platform->MessageBox(why.reason());
      });
  if (!played.ok()) p.MessageBox(texts::kSoundNotPlayed + played.reason());
  if (s.previewSound == sound && s.loopPreview) p.LoopSound(true);
}

// A preview render is complete while the preview plays: the sound goes over to it where it is,
// or, where it cannot (the new render has another rate or channel count), starts it afresh at
// the same second.
void SwitchPreview(PanelState& s, Platform& p, const Changed& changed) {
  const PlayingSound now = p.SoundPlaying();
  if (p.SwitchSound(s.previewPath).ok()) return;
  PlayPreview(s, p, changed, now.path == s.previewPath ? now.seconds : 0);
}

// The settings of the user's choices: "1" on, "0" off.
bool ChoiceOf(Platform& p, const char* key, bool unset) {
  const std::string v = p.Setting(key);
  return v.empty() ? unset : v != texts::kSettingOff;
}

}  // namespace

bool Record(PanelState& s, const SetupState& setup, Platform& p, Changed changed) {
  if (!SourcesGiven(s, p)) return false;
  return StartRun(s, setup, p, s.previewPath, std::move(changed));
}

bool WavOut(PanelState& s, const SetupState& setup, Platform& p, Changed changed) {
  if (!SourcesGiven(s, p)) return false;
  const std::string out = p.SaveDialog(FileKind::Render, texts::kWavOutFilter,
                                       texts::kWavDefaultSuffix, texts::kDialogRenderToFile,
                                       SuggestedRenderName(s));
  if (out.empty()) return false;
  return StartRun(s, setup, p, out, std::move(changed));
}

std::string SuggestedRenderName(const PanelState& s) {
  if (s.modulatorPath.empty()) return "";
  return files::NameWithoutExtension(s.modulatorPath) + texts::kRenderNameEnding + "." +
         texts::kWavDefaultSuffix;
}

bool RecordRendering(const PanelState& s) {
  return std::any_of(s.rendering.begin(), s.rendering.end(),
                     [&](const EngineRun& r) { return r.output == s.previewPath; });
}

bool WavOutRendering(const PanelState& s) {
  return std::any_of(s.rendering.begin(), s.rendering.end(),
                     [&](const EngineRun& r) { return r.output != s.previewPath; });
}

void PlayFile(Platform& p, const std::string& path, std::function<void()> ended) {
  Platform* platform = &p;
  const Status played = p.PlaySound(path, [platform, ended = std::move(ended)](const Status& why) {
    if (ended) ended();
    if (!why.ok()) platform->MessageBox(why.reason());
  });
  if (!played.ok()) p.MessageBox(texts::kSoundNotPlayed + played.reason());
}

bool Play(PanelState& s, Platform& p, Changed changed) {
  if (!s.recorded) {
    p.MessageBox(texts::kNotRecorded);
    return false;
  }
  // At most one run writes the preview: StartRun stopped the others.
  const auto rendering =
      std::find_if(s.rendering.begin(), s.rendering.end(),
                   [&](const EngineRun& r) { return r.output == s.previewPath; });
  if (rendering != s.rendering.end()) {
    s.playWhenRendered = rendering->serial;
    return true;
  }
  PlayPreview(s, p, changed);
  return true;
}

bool PlayFrom(PanelState& s, Platform& p, double seconds, Changed changed) {
  if (!s.recorded) {
    p.MessageBox(texts::kNotRecorded);
    return false;
  }
  s.playWhenRendered = 0;
  PlayPreview(s, p, changed, seconds);
  return true;
}

bool FollowKnobs(PanelState& s, const SetupState& setup, Platform& p, Changed changed) {
  if (!s.followKnobs || s.previewSound == 0) return false;
  if (s.modulatorPath.empty() || s.carrierPath.empty()) return false;
  // A touch that changed nothing (a click, a turn back to where the preview was made): the
  // preview holds these settings already.
  if (BuildArgv(s, setup.enginePath, s.previewPath) == s.previewArgv) {
    s.recorded = true;
    return false;
  }
  return StartRun(s, setup, p, s.previewPath, std::move(changed), Lamps::Keep);
}

void SetFollowKnobs(PanelState& s, Platform& p, bool follow) {
  s.followKnobs = follow;
  p.SetSetting(texts::kSettingFollowKnobs, follow ? texts::kSettingOn : texts::kSettingOff);
}

void SetLoopPreview(PanelState& s, Platform& p, bool loop) {
  s.loopPreview = loop;
  p.SetSetting(texts::kSettingLoopPreview, loop ? texts::kSettingOn : texts::kSettingOff);
  if (s.previewSound != 0) p.LoopSound(loop);
}

void LoadPreviewChoices(PanelState& s, Platform& p) {
  s.followKnobs = ChoiceOf(p, texts::kSettingFollowKnobs, true);
  s.loopPreview = ChoiceOf(p, texts::kSettingLoopPreview, false);
}

void StopPreviewRuns(PanelState& s, Platform& p) {
  std::erase_if(s.rendering, [&](const EngineRun& r) {
    if (r.output != s.previewPath) return false;
    p.StopRun(r.handle);
    return true;
  });
  s.playWhenRendered = 0;
}

void StopSound(PanelState& s, Platform& p) {
  s.playWhenRendered = 0;
  p.StopSound();
}

void RunEnded(PanelState& s, Platform& p, int run, const RunEnd& end, const Changed& changed) {
  EngineRun ended;
  std::erase_if(s.rendering, [&](const EngineRun& r) {
    if (r.serial != run) return false;
    ended = r;
    return true;
  });
  const std::string& output = ended.output;
  const bool playNow = s.playWhenRendered == run;
  if (playNow) s.playWhenRendered = 0;
  if (!end.failed()) {
    // A source that ended before its header said: the render used what it holds, and says so.
    std::string cutFile;
    const std::string cut = SourceCutShort(
        {ended.modulator, ended.carrier, output, output == s.previewPath}, end.lastErrorLine,
        &cutFile);
    if (output != s.previewPath) {
      const SoundPicture facts = p.SoundReader()(output, 0);
      const std::string body = RenderDoneBody(output, facts.Seconds());
      p.TellRenderDone(RenderDoneSummary(output), cut.empty() ? body : body + "\n" + cut, output);
      return;
    }
    if (!cut.empty()) p.ShowNote(cut, texts::kRunCutShortBody, cutFile);
    // A knob touched since Play cleared `recorded`: the preview no longer answers that Play.
    if (playNow && s.recorded) PlayPreview(s, p, changed);
    // A render of the preview while it plays (the latest: a newer one stops an older one) is
    // heard from where the sound is.
    else if (s.followKnobs && s.previewSound != 0) SwitchPreview(s, p, changed);
    return;
  }
  // Only the latest run speaks for the current settings; a newer run already replaced an
  // older one's result.
  if (run == s.latestRun) s.recorded = false;
  if (output == s.previewPath) s.previewArgv.clear();
  // What the user can mend, in the user's words; anything else in the engine's.
  const std::string plain = PlainRunFailure(
      {ended.modulator, ended.carrier, output, output == s.previewPath}, end.lastErrorLine);
  if (!plain.empty()) {
    p.MessageBox(plain);
    return;
  }
  // The engine names the run's files in its line: each is shown set apart from the words
  // around it.
  std::string why = end.lastErrorLine;
  for (const std::string* path : {&std::as_const(ended.modulator), &std::as_const(ended.carrier), &output}) {
    if (path->empty()) continue;
    const std::string shown = files::ShownPath(*path);
    for (size_t at = why.find(*path); at != std::string::npos;
         at = why.find(*path, at + shown.size())) {
      why.replace(at, path->size(), shown);
    }
  }
  if (why.empty()) {
    why = (end.exited ? texts::kEngineExitStatus : texts::kEngineKilledBySignal) +
          std::to_string(end.status);
  }
  p.MessageBox(texts::kEngineFailed + why);
}

}  // namespace orvane
