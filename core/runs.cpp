#include "core/runs.h"

#include <algorithm>

#include "core/texts.h"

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

bool StartRun(PanelState& s, const SetupState& setup, Platform& p, const std::string& output,
              Changed changed) {
  // Whatever an earlier run would still write there is stale from now on.
  std::erase_if(s.rendering, [&](const EngineRun& r) {
    if (r.output != output) return false;
    p.StopRun(r.handle);
    return true;
  });
  s.playWhenRendered = 0;
  s.litKnob = 0;
  const int run = ++s.latestRun;
  PanelState* state = &s;
  Platform* platform = &p;
  const Result<int> launched = p.Launch(BuildArgv(s, setup.enginePath, output),
                                        [state, platform, run, changed](const RunEnd& end) {
                                          RunEnded(*state, *platform, run, end, changed);
                                          if (changed) changed();
                                        });
  if (!launched.ok()) {
    s.recorded = false;
    p.MessageBox(texts::kEngineNotStarted + launched.reason());
    return false;
  }
  s.rendering.push_back({run, *launched, output});
  s.recorded = true;
  return true;
}

// Plays the preview, named in PreviewSound until it is over.
void PlayPreview(PanelState& s, Platform& p, const Changed& changed) {
  // Named before it starts: a sound that cannot be played is over within PlaySound.
  const int sound = ++s.latestSound;
  s.previewSound = sound;
  PanelState* state = &s;
  PlayFile(p, s.previewPath, [state, sound, changed] {
    if (state->previewSound != sound) return;
    state->previewSound = 0;
    if (changed) changed();
  });
}

}  // namespace

bool Record(PanelState& s, const SetupState& setup, Platform& p, Changed changed) {
  if (!SourcesGiven(s, p)) return false;
  return StartRun(s, setup, p, s.previewPath, std::move(changed));
}

bool WavOut(PanelState& s, const SetupState& setup, Platform& p, Changed changed) {
  if (!SourcesGiven(s, p)) return false;
  const std::string out =
      p.SaveDialog(FileKind::Render, texts::kWavOutFilter, texts::kWavDefaultSuffix);
  if (out.empty()) return false;
  return StartRun(s, setup, p, out, std::move(changed));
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
  const Status played = p.PlaySound(path, std::move(ended));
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

void StopSound(PanelState& s, Platform& p) {
  s.playWhenRendered = 0;
  p.StopSound();
}

void RunEnded(PanelState& s, Platform& p, int run, const RunEnd& end, const Changed& changed) {
  std::erase_if(s.rendering, [run](const EngineRun& r) { return r.serial == run; });
  const bool playNow = s.playWhenRendered == run;
  if (playNow) s.playWhenRendered = 0;
  if (!end.failed()) {
    // A knob touched since Play cleared `recorded`: the preview no longer answers that Play.
    if (playNow && s.recorded) PlayPreview(s, p, changed);
    return;
  }
  // Only the latest run speaks for the current settings; a newer run already replaced an
  // older one's result.
  if (run == s.latestRun) s.recorded = false;
  std::string why = end.lastErrorLine;
  if (why.empty()) {
    why = (end.exited ? texts::kEngineExitStatus : texts::kEngineKilledBySignal) +
          std::to_string(end.status);
  }
  p.MessageBox(texts::kEngineFailed + why);
}

}  // namespace orvane
