#include "core/runs.h"

#include <algorithm>

#include "core/texts.h"

namespace orvane {

std::string NumberText(Int16 v) { return v >= 0 ? " " + std::to_string(v) : std::to_string(v); }

std::string BuildCmdLine(const PanelState& s, const std::string& voc, const std::string& output) {
  const std::string q = "\"";
  return voc + " " + q + s.Modulator + q + " " + q + s.Carrier + q + NumberText(s.ChunkLength) +
         NumberText(s.ChunkOverlap) + NumberText(s.BandCount) + " " + q + output + q;
}

std::vector<std::string> BuildArgv(const PanelState& s, const std::string& voc,
                                   const std::string& output) {
  return {voc,
          s.Modulator,
          s.Carrier,
          std::to_string(s.ChunkLength),
          std::to_string(s.ChunkOverlap),
          std::to_string(s.BandCount),
          output};
}

namespace {

// Both runs need both sources; the modulator is reported first.
bool SourcesGiven(const PanelState& s, Platform& p) {
  if (s.Modulator.empty()) {
    p.MessageBox(texts::kNoModulator);
    return false;
  }
  if (s.Carrier.empty()) {
    p.MessageBox(texts::kNoCarrier);
    return false;
  }
  return true;
}

bool StartRun(PanelState& s, const SetupState& setup, Platform& p, const std::string& output,
              Changed changed) {
  // Whatever an earlier run would still write there is stale from now on.
  std::erase_if(s.Rendering, [&](const EngineRun& r) {
    if (r.output != output) return false;
    p.StopRun(r.handle);
    return true;
  });
  s.PlayWhenRendered = 0;
  s.LitKnob = 0;
  s.CmdLine = BuildCmdLine(s, setup.VOC, output);
  const int run = ++s.LatestRun;
  PanelState* state = &s;
  Platform* platform = &p;
  const Result<int> launched =
      p.Launch(BuildArgv(s, setup.VOC, output), [state, platform, run, changed](const RunEnd& end) {
        RunEnded(*state, *platform, run, end, changed);
        if (changed) changed();
      });
  if (!launched.ok()) {
    s.Recorded = kFalse;
    p.MessageBox(texts::kEngineNotStarted + launched.reason());
    return false;
  }
  s.Rendering.push_back({run, *launched, output});
  s.Recorded = kTrue;
  return true;
}

// Plays the preview, named in PreviewSound until it is over.
void PlayPreview(PanelState& s, Platform& p, const Changed& changed) {
  // Named before it starts: a sound that cannot be played is over within PlaySound.
  const int sound = ++s.LatestSound;
  s.PreviewSound = sound;
  PanelState* state = &s;
  PlayFile(p, s.TempWav, [state, sound, changed] {
    if (state->PreviewSound != sound) return;
    state->PreviewSound = 0;
    if (changed) changed();
  });
}

}  // namespace

bool Record(PanelState& s, const SetupState& setup, Platform& p, Changed changed) {
  if (!SourcesGiven(s, p)) return false;
  return StartRun(s, setup, p, s.TempWav, std::move(changed));
}

bool WavOut(PanelState& s, const SetupState& setup, Platform& p, Changed changed) {
  if (!SourcesGiven(s, p)) return false;
  const std::string out =
      p.SaveDialog(FileKind::Render, texts::kWavOutFilter, texts::kWavDefaultSuffix);
  if (out.empty()) return false;
  return StartRun(s, setup, p, out, std::move(changed));
}

bool RecordRendering(const PanelState& s) {
  return std::any_of(s.Rendering.begin(), s.Rendering.end(),
                     [&](const EngineRun& r) { return r.output == s.TempWav; });
}

bool WavOutRendering(const PanelState& s) {
  return std::any_of(s.Rendering.begin(), s.Rendering.end(),
                     [&](const EngineRun& r) { return r.output != s.TempWav; });
}

void PlayFile(Platform& p, const std::string& path, std::function<void()> ended) {
  const Status played = p.PlaySound(path, std::move(ended));
  if (!played.ok()) p.MessageBox(texts::kSoundNotPlayed + played.reason());
}

bool Play(PanelState& s, Platform& p, Changed changed) {
  if (s.Recorded == kFalse) {
    p.MessageBox(texts::kNotRecorded);
    return false;
  }
  // At most one run writes the preview: StartRun stopped the others.
  const auto rendering = std::find_if(s.Rendering.begin(), s.Rendering.end(),
                                      [&](const EngineRun& r) { return r.output == s.TempWav; });
  if (rendering != s.Rendering.end()) {
    s.PlayWhenRendered = rendering->serial;
    return true;
  }
  PlayPreview(s, p, changed);
  return true;
}

void StopSound(PanelState& s, Platform& p) {
  s.PlayWhenRendered = 0;
  p.StopSound();
}

void RunEnded(PanelState& s, Platform& p, int run, const RunEnd& end, const Changed& changed) {
  std::erase_if(s.Rendering, [run](const EngineRun& r) { return r.serial == run; });
  const bool playNow = s.PlayWhenRendered == run;
  if (playNow) s.PlayWhenRendered = 0;
  if (!end.failed()) {
    // A knob touched since Play cleared Recorded: the preview no longer answers that Play.
    if (playNow && s.Recorded == kTrue) PlayPreview(s, p, changed);
    return;
  }
  // Only the latest run speaks for the current settings; a newer run already replaced an
  // older one's result.
  if (run == s.LatestRun) s.Recorded = kFalse;
  std::string why = end.lastErrorLine;
  if (why.empty()) {
    why = (end.exited ? texts::kEngineExitStatus : texts::kEngineKilledBySignal) +
          std::to_string(end.status);
  }
  p.MessageBox(texts::kEngineFailed + why);
}

}  // namespace orvane
